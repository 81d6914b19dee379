// The terminal under the text screen's cells: its opening, the window mode
// (entered, shown, left) and its closing. platform/terminal*.cpp are the
// real one (ncursesw on /dev/tty); tests link tests/support/test_terminal.cpp
// in their place. The text screen mirrors its cells to it (enter, show,
// leave), beeps, asks for colours and closes it in the exit's put back; the
// main flow opens it to choose the window and closes it after the window;
// the long window asks its size. Nothing else calls it. Its keys are
// platform/terminal_keys.h's.
#pragma once

#include "platform/terminal_cells.h"

#include <cstdint>

// 1 when a window can be shown: standard output is a terminal, the terminal
// opens for keys, it has colours or not, and it is at least 40 x 23. Opens
// the terminal for keys but does not change the screen yet.
std::uint16_t terminal_open();

// 1 when the terminal has colours (colour adapter), 0 for monochrome.
std::uint16_t terminal_has_colours();

// Enters the alternate screen and paints `cells` (idempotent while shown).
void terminal_enter(const TerminalCells& cells);

// Brings the shown screen up to date with `cells` and the cursor: the
// hardware cursor at row/column, hidden when `cursor_visible` is 0. One call
// per operation or key, never per cell. Ignored when not entered.
void terminal_show(const TerminalCells& cells, int cursor_row, int cursor_column,
                   std::uint16_t cursor_visible);

// Leaves the alternate screen; the user's screen is back as it was.
void terminal_leave();

// The next terminal_show clears the screen and sends every cell, from plain
// attributes: what others wrote to the terminal is not kept. Ignored when
// not entered.
void terminal_redraw();

// Puts everything back (alternate screen left, cursor shown, input modes
// restored). Harmless when never opened or already closed. Nothing closes
// the terminal by itself at exit (platform_exit runs no exit handlers): the
// main flow, the exit's put back and the terminal's own signal path do.
void terminal_close();

void terminal_beep();

// The terminal's size in rows and columns as it is now; 25 x 80 when it is not
// open.
void terminal_size(int* row_count, int* column_count);

// 1 when the locale the terminal is used in has UTF-8 characters (known once
// terminal_open has succeeded; 0 before).
std::uint16_t terminal_utf8();

// 1 when the environment's NO_COLOR is set and not empty: the windows then
// use the terminal's default colours and reverse video only.
std::uint16_t terminal_no_colour();

// Milliseconds on a steady clock, for the window's timing.
std::int64_t terminal_clock_ms();
