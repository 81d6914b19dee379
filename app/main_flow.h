// Main flow: decides between help and a listing, runs the directory search for
// every argument, walks each archive found into the one entry list and shows
// it, in the window on a terminal or as plain lines otherwise. Called once by
// the program entry after runtime_start.
#pragma once

#include "runtime/string_list.h"
#include "runtime/text.h"

#include <cstdint>
#include <span>

// Each argument is a file specification of its own. Returns the exit status:
// 0 after a listing, 2 when nothing matched. After the help text it does not
// return (runtime_exit with 1).
int main_flow(std::span<const Text> arguments);

// Writes the three help lines to standard output and ends the program with
// exit status 1.
[[noreturn]] void main_flow_help();

// Saves the screen under the window, draws the frame, blanks its first inner
// row and writes "[" `title` "]" over the top edge; the colours are left set
// for the list. The saved region stays on the stack.
void main_flow_draw_window(const Text& title);

// The whole window: main_flow_draw_window, the list viewer over `list` until
// Enter or Esc, then the default colours and the saved screen put back.
void main_flow_show_window(StringList* list, const Text& title);
