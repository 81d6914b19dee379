// Start-up, exit and the run-time error report: the frame of the process
// around the main flow. Every way out of the program goes through
// runtime_exit, which puts the terminal and the cursor back first.
#pragma once

#include <cstdint>

// Exit statuses of the process.
constexpr int exit_listed = 0;
constexpr int exit_help = 1;
// Anything not listed whole: nothing matched, a file that could not be
// opened or is no archive, a cut-off or damaged archive, a full list, a
// failed write, a refused argument.
constexpr int exit_failure = 2;
constexpr int exit_no_match = exit_failure;
constexpr int exit_runtime_error = 3;

// Records the cursor shape, sets up the arena (memory_program_units) with its
// reserve and starts the text screen.
void runtime_start();

// Ends an unfinished console line, puts back the start-up cursor shape,
// closes the terminal and ends the process with the low 8 bits of `status`.
[[noreturn]] void runtime_exit(std::uint16_t status);

// Closes the terminal, ends an unfinished console line, writes
// "TALON Run-Time Error # " with `number` as six digits on a line of its own
// to standard error, then exits with exit_runtime_error. A second report
// while one is under way writes nothing and exits at once, with that status.
[[noreturn]] void runtime_error(std::uint16_t number);

// Run-time error numbers.
constexpr std::uint16_t error_no_memory = 273;
constexpr std::uint16_t error_not_a_block = 274;
constexpr std::uint16_t error_chain_damaged = 275;
constexpr std::uint16_t error_nothing_saved = 278;
constexpr std::uint16_t error_block_locked = 288;
constexpr std::uint16_t error_index_range = 292;
constexpr std::uint16_t error_text_too_long = 303;
constexpr std::uint16_t error_not_a_list = 307;
constexpr std::uint16_t error_item_range = 308;
