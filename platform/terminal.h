// The terminal under the text screen's cells. platform/terminal*.cpp are the
// real one (ncursesw on /dev/tty); tests link tests/support/test_terminal.cpp
// in their place. The text screen mirrors its cells to it (enter, show,
// leave), beeps, asks for colours and closes it in the exit's put back; the
// main flow opens it to choose the window and closes it after the window;
// the list viewer reads keys; the long window asks its size. Nothing else
// calls it.
#pragma once

#include "platform/keys.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The cells' size but in the long window, which takes the terminal's.
constexpr int terminal_rows = 25;
constexpr int terminal_columns = 80;
// The most cells there are; a larger terminal shows this much of them.
constexpr int terminal_max_rows = 256;
constexpr int terminal_max_columns = 512;

// Cells as the text screen keeps them: `height` rows of `width` cells, row
// after row, a character byte (code page 437) and an attribute byte per cell,
// as in a PC's text video memory; and beside each a code word, 0 when the
// byte's glyph is what the cell shows (see cell_code).
struct TerminalCells {
    int height;
    int width;
    std::uint8_t bytes[terminal_max_rows * terminal_max_columns * 2];
    std::uint32_t codes[terminal_max_rows * terminal_max_columns];
};

// A cell that shows a character beyond code page 437: the code point in the
// low 21 bits, the columns it takes (1 or 2) from bit 24. The second column
// of a wide character holds cell_wide_tail. The byte of such a cell is "?"
// (a blank under a tail), for whatever reads the bytes alone.
constexpr std::uint32_t cell_wide_tail = 3u << 24;

constexpr std::uint32_t cell_code(char32_t code_point, int columns)
{
    return static_cast<std::uint32_t>(code_point & 0x1FFFFF) | static_cast<std::uint32_t>(columns)
                                                                   << 24;
}

constexpr char32_t cell_code_point(std::uint32_t code)
{
    return code & 0x1FFFFF;
}

constexpr int cell_code_columns(std::uint32_t code)
{
    return static_cast<int>(code >> 24);
}

// Copies the size and the cells in use.
inline void terminal_copy_cells(TerminalCells& to, const TerminalCells& from)
{
    to.height = from.height;
    to.width = from.width;
    const std::size_t cells = static_cast<std::size_t>(from.height * from.width);
    std::memcpy(to.bytes, from.bytes, cells * 2);
    std::memcpy(to.codes, from.codes, cells * sizeof(std::uint32_t));
}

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

// Puts everything back (alternate screen left, cursor shown, input modes
// restored). Harmless when never opened or already closed. Nothing closes
// the terminal by itself at exit (platform_exit runs no exit handlers): the
// main flow, the exit's put back and the terminal's own signal path do.
void terminal_close();

void terminal_beep();

// Keys as 16-bit codes: a character's byte, or 0x8000 plus the PC scan code;
// key_resize after a change of size (platform/keys.h). A terminal that goes away or
// ends its input gives Esc (27).
std::uint16_t terminal_read_key();    // waits (blocking, never spinning)
std::uint16_t terminal_key_waiting(); // 0 when no key waits; never waits

// The character the key last read (or found waiting) stands for, as a
// Unicode code point: 0 when it was none (a cursor or function key, Enter,
// Esc, a resize). Typed text comes from it, also where the key's code is
// key_other for want of a code page 437 byte.
char32_t terminal_key_character();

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

enum class TerminalWait : std::uint8_t {
    key,     // terminal_read_key has a key (or a resize) without waiting
    source,  // the source can be read without waiting, or has ended
    timeout, // neither within the time; or a signal was noted and looked at
};

// Waits for the first of: a key, input on the descriptor `source_fd` (-1
// for none), `timeout_ms` milliseconds (-1: no limit). One poll(2) on the tty
// and the source, never spinning. Keys count only while the window mode is
// on; before it, only the source and the time do. A signal that ends the
// program ends it here, with the terminal put back.
TerminalWait terminal_wait(int source_fd, int timeout_ms);
