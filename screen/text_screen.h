// Text screen: the one display of 25 x 80 cells with its cursor. Every text
// the program shows goes through it: console output at the cursor (help,
// messages) and plain writes into the cells (the window). Cells take the
// standard colour at the moment they are written. When the window is in use
// the cells are mirrored to the terminal, once per operation.
#pragma once

#include <cstdint>

#include "platform/terminal.h"
#include "runtime/text.h"

constexpr std::uint16_t cursor_shape_hidden = 0x2020;
constexpr std::uint16_t cursor_shape_colour = 0x0607;
constexpr std::uint16_t cursor_shape_mono = 0x0C0D;

// Where console output is also written as a stream (besides the cells).
enum class ConsoleStream : std::uint8_t { none, standard_output, standard_error };

// Start-up: adapter kind from the terminal, cursor from the hardware cursor.
// The cells are not cleared.
void init_screen();

void set_cursor(std::uint16_t column, std::uint16_t row);

// Console output of `text`; width -1 writes it unchanged, 0 does nothing,
// any other width cuts or pads it first (widths past 255 count as 255).
void write_text(std::int16_t width, const Text& text);
void write_newline();

// Writes the text into the cells from the cursor on; no byte is a control.
void write_field(const Text& text);

void hide_cursor();
void show_cursor();

// The cursor shape (start line in the high byte, end line in the low byte).
std::uint16_t screen_cursor_shape();
void screen_set_cursor_shape(std::uint16_t shape);

// Console output goes to the cells and to this stream too; in a stream a
// carriage return and line feed become one line feed, and every message ends
// on a line of its own.
void screen_set_console_stream(ConsoleStream stream);
// Ends an unfinished stream line with a line feed (called before exit).
void screen_finish_console_stream();

// 1: the cells are mirrored to the terminal once something is drawn into
// them directly (the window); 0: they are the program's own only.
void screen_use_terminal(std::uint16_t use);

// Reading and writing the cells, for the regions, the viewer and tests.
std::uint8_t screen_char(int row, int column);
ColourAttribute screen_attribute(int row, int column);
void screen_put(int row, int column, std::uint8_t character, ColourAttribute attribute);
int screen_cursor(); // row * 80 + column; 2000 is one past the last cell

// Mirrors the cells to the terminal (entering it on first use when the
// terminal is in use) and leaves it again; one call per operation.
void screen_sync();
void screen_leave_terminal();
