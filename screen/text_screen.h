// Text screen: the one display of 25 x 80 cells with its cursor (the long
// window lays it out at the terminal's size while it is shown). It takes
// console output at the cursor (the help, the usage, the main flow's error
// line) and plain writes into the cells (the window). The program's messages
// and plain output do not go through it: they write to their descriptors
// themselves, messages after ending its unfinished stream line. Cells take
// the standard colour at the moment they are written. When the window is in
// use the cells are mirrored to the terminal, once per operation. The
// program entry calls init_screen and hands screen_put_back to the exit; the
// main flow, the regions, the viewer and the long window write; the long
// window sets the size.
#pragma once

#include "platform/terminal.h"
#include "platform/terminal_cells.h"
#include "runtime/text.h"
#include "screen/colours.h"

#include <cstdint>

constexpr std::uint16_t cursor_shape_hidden = 0x2020;
constexpr std::uint16_t cursor_shape_colour = 0x0607;
constexpr std::uint16_t cursor_shape_mono = 0x0C0D;

// The size the cells have but in the long window, and the most they can have.
constexpr int screen_rows = terminal_rows;
constexpr int screen_columns = terminal_columns;
constexpr int screen_cells = screen_rows * screen_columns;
constexpr int screen_max_rows = terminal_max_rows;
constexpr int screen_max_columns = terminal_max_columns;

enum class AdapterKind : std::uint8_t { colour, monochrome };

// Where console output is also written as a stream (besides the cells).
enum class ConsoleStream : std::uint8_t { none, standard_output, standard_error };

// Start-up: the adapter kind from the terminal (colour when it has colours).
// The cursor starts at cell 0: the terminal's own cursor cannot be asked for
// without sending control sequences, and plain output sends none. The cells
// are not cleared.
void init_screen();

// Cursor to row * columns + column, unchecked: the low 8 bits of the row and
// of the column, 9 bits of the column on a screen over 256 columns wide.
void set_cursor(std::uint16_t column, std::uint16_t row);

// Console output of `text`; width -1 writes it unchanged, 0 does nothing,
// any other width cuts or pads it first (widths past 255 and negative ones
// count as 255). Carriage return, line feed, tab and bell act; every other
// byte is a glyph. The hardware cursor moves once, at the end.
void write_text(std::int16_t width, const Text& text);
// Console output of a carriage return and a line feed.
void write_newline();

// Writes the text into the cells from the cursor on; no byte is a control,
// nothing scrolls. The cursor then stands just after it.
void write_field(const Text& text);
// One cell as a window composes a row: the code page 437 byte `byte` when
// `code` is 0, else the character of a cell_code (a wide one is a lead cell
// and a cell_wide_tail cell, next to each other).
struct ScreenCell {
    std::uint8_t byte;
    std::uint32_t code;
};
// Writes `count` composed cells from the cursor on, as write_field writes
// bytes; the cursor then stands after them.
void write_composed(const ScreenCell* cells, int count);
// As write_field, with the text cut or padded with blanks to `width` cells
// (width as for write_text; 0 writes nothing). The list viewer's rows.
void write_field_width(std::int16_t width, const Text& text);

// Hidden: shape 0x2020. Shown: the adapter's standard shape (0x0607 colour,
// 0x0C0D monochrome), not the one recorded at start-up.
void hide_cursor();
void show_cursor();

// The cursor shape (start line in the high byte, end line in the low byte);
// the cursor is visible when bit 0x20 of the start line is clear.
std::uint16_t screen_cursor_shape();
void screen_set_cursor_shape(std::uint16_t shape);
AdapterKind screen_adapter_kind();

// Console output goes to the cells and to this stream too, one write per
// write_text call. In a stream a carriage return and line feed become one
// line feed, other bytes outside printable ASCII (tab and bell aside) are
// the UTF-8 of their glyph, and on standard error a line break at the start
// of a line is dropped, so that each message is a line of its own. Changing
// the stream ends an unfinished line of the previous one.
void screen_set_console_stream(ConsoleStream stream);
// Ends an unfinished stream line with a line feed.
void screen_finish_console_stream();
// The errno value of the first stream write that failed, 0 while none has.
int screen_console_stream_error();

// What every exit does to the display (the program entry hands it to
// runtime_on_exit): closes the terminal, so that the user's screen is back
// and whatever is written next shows there, ends an unfinished stream line
// and sets the cursor shape to `startup_cursor_shape`.
void screen_put_back(std::uint16_t startup_cursor_shape);

// 1: the cells are mirrored to the terminal once something is drawn into
// them directly (the window); 0: they are the program's own only.
void screen_use_terminal(std::uint16_t use);
// 1 while the cells are shown on the terminal's alternate screen.
std::uint16_t screen_terminal_entered();

// Reading and writing the cells, for the regions, the viewer and tests.
// screen_put writes one cell's byte (its code word becomes 0) and nothing
// else (no mirroring); screen_copy_cell copies a cell whole, code word and
// all.
std::uint8_t screen_char(int row, int column);
ColourAttribute screen_attribute(int row, int column);
std::uint32_t screen_code(int row, int column);
void screen_put(int row, int column, std::uint8_t character, ColourAttribute attribute);
void screen_copy_cell(int to_row, int to_column, int from_row, int from_column);
int screen_cursor(); // row * columns + column; rows * columns is one past the last

// The cells' size: 25 x 80 but while the long window is shown.
int screen_row_count();
int screen_column_count();
// Lays the cells out as `rows` x `columns`, each clamped to 1 up to the most
// there can be. A cell inside both sizes keeps its row, column, character and
// attribute; new cells are blanks in 0x07. The cursor keeps its row and
// column, brought inside. Nothing is mirrored: the next drawing does that.
void screen_set_size(int rows, int columns);

// Called at the end of every operation that writes cells directly: enters
// the terminal on first use when it is in use, then mirrors cells and cursor.
void screen_sync();
// Leaves the terminal's alternate screen when it was entered.
void screen_leave_terminal();
// The next sync sends every cell to the terminal anew, the screen cleared
// first: what other programs wrote over the window goes (Ctrl-L).
void screen_redraw();
// Between begin and end, syncs are held back; end syncs once. The viewer
// draws a whole key's worth of rows this way.
void screen_begin_batch();
void screen_end_batch();

// Back to the state before start-up: 25 x 80 blank cells in 0x07, cursor 0, colour
// adapter with its shape, no stream, terminal not in use. For tests.
void screen_reset();
