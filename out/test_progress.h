// Test progress: while -t runs on, one line on standard error when that is
// a terminal (never in a pipe, and no window is open while -t runs): the
// bytes tested of the total when it is known, the rate, the entry being
// tested. Each line replaces the one before; it is erased before anything
// else is written there and before the summary. The data run owns it, on
// the main thread.
#pragma once

#include <cstdint>
#include <string_view>

// Whether progress may be shown: standard error is a terminal.
bool test_progress_wanted();

// Shows the line for `done` of `total` bytes (0: not known) read in
// `seconds`, while `name` (shown safely) is tested.
void test_progress_show(std::uint64_t done, std::uint64_t total, double seconds,
                        std::string_view name);

// Erases the line shown, if any.
void test_progress_erase();
