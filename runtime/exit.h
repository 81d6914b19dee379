// Exit and the run-time error report: how the program ends. Every way out
// goes through runtime_exit or runtime_error, but for a signal that ends the
// program while the window is shown: the terminal then puts itself back and
// ends the process by that signal (platform/terminal.h). What the display
// needs on the way out is handed in once by the program entry
// (runtime_on_exit). The memory service, the string list, the text
// operations and the regions raise run-time errors; the main flow, the
// program entry and plain output exit.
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
// Everything listed whole, and the check found a problem in an archive.
constexpr int exit_check_problems = 4;

// What the display must have done before the process ends: the terminal put
// back, an unfinished console line ended, and `startup_cursor_shape` set.
using RuntimePutBack = void (*)(std::uint16_t startup_cursor_shape);

// Hands in the put back and the cursor shape found at start-up; the program
// entry calls it once, before runtime_start. Until then (and in tests that
// hand in nothing) an exit puts nothing back.
void runtime_on_exit(RuntimePutBack put_back, std::uint16_t startup_cursor_shape);

// Runs the put back (at most once in the process, so that a fault met inside
// it cannot start it again) and ends the process with the low 8 bits of
// `status`.
[[noreturn]] void runtime_exit(std::uint16_t status);
// The exit status runtime_exit hands the platform for `status`: its low 8
// bits, so that 256 ends the process with 0 on any platform, not only where
// the kernel keeps 8 bits itself.
int runtime_exit_code(std::uint16_t status);

// Runs the put back, so that the report is readable on the user's screen
// and stands on a line of its own, writes "TALON Run-Time Error # " with
// `number` as six digits on a line of its own to standard error, then exits
// with exit_runtime_error. A second report while one is under way writes
// nothing and exits at once, with that status.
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
