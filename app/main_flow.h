// Main flow: decides between help and a listing, runs the directory search for
// every argument, walks each archive found into the one entry list and shows
// it, in the window on a terminal or as plain lines otherwise. Called once by
// the program entry after runtime_start.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/text.h"

// Each argument is a file specification of its own. Returns the exit status:
// 0 after a listing, 2 when nothing matched. After the help text it does not
// return (runtime_exit with 1).
int main_flow(std::span<const Text> arguments);
