// Main flow: resolves every argument into archives with the directory
// search, walks each one into the window's list or straight to plain output,
// shows the window on a terminal, and reports what could not be listed. The
// program entry calls it once, after runtime_start, with the specifications
// its options left.
#pragma once

#include "runtime/string_list.h"
#include "runtime/text.h"

#include <cstdint>
#include <span>
#include <string>

struct FlowOptions {
    bool long_form; // -l: the long line with the whole name
    bool recover;   // -r: list past damage and prefixes
};

// Each argument is a file specification of its own (of up to 4,095 bytes,
// leading blanks already dropped by the command line); "-" is standard input.
// Returns the exit status: 0 when every argument matched and every file was
// listed whole, 2 otherwise.
int main_flow(std::span<const std::string> arguments, const FlowOptions& options);

// Writes the three help lines to standard output and ends the program with
// exit status 1, or with 2 after "write error: ..." when the write failed.
[[noreturn]] void main_flow_help();

// Saves the screen under the window, draws the frame, blanks its first inner
// row and writes "[" `title` "]" over the top edge; the colours are left set
// for the list. The saved region stays on the stack.
void main_flow_draw_window(const Text& title);

// The whole window: main_flow_draw_window, the list viewer over `list` until
// it closes, then the default colours and the saved screen put back.
void main_flow_show_window(StringList* list, const Text& title);
