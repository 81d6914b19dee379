// The test terminal: linked into the unit tests in place of the real
// terminal. Keys come from a script; what the program asked of the terminal
// is recorded for the tests to read, down to the cells last shown.
#pragma once

#include "platform/terminal.h"
#include "platform/terminal_cells.h"
#include "platform/terminal_keys.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

struct TestTerminal {
    std::uint16_t opened;      // terminal_open was called
    std::uint16_t entered;     // in the (pretend) alternate screen
    std::uint16_t enter_count; // how often it was entered
    std::uint16_t leave_count;
    std::uint16_t show_count;   // terminal_show calls while entered
    std::uint16_t redraw_count; // terminal_redraw calls while entered
    std::uint16_t beep_count;
    std::uint16_t closed;
    std::uint16_t has_colours; // what terminal_has_colours answers (1 by default)
    int cursor_row;
    int cursor_column;
    std::uint16_t cursor_visible;
    std::uint16_t keys_read;
    int rows; // the terminal's size, as terminal_size gives it (25 x 80 at first)
    int columns;
    std::uint16_t utf8;       // what terminal_utf8 answers (1 by default)
    std::uint16_t no_colour;  // what terminal_no_colour answers (0 by default)
    std::int64_t clock_ms;    // what terminal_clock_ms answers; waits that time out advance it
    std::uint16_t wait_count; // terminal_wait calls
    TerminalCells shown;      // the cells as last painted by enter or show
};

// Forgets all keys and records; colours on.
void test_terminal_reset();
// Appends keys to the script. When the script runs out, read_key gives Esc,
// as a terminal that ends its input does.
void test_terminal_push_keys(std::initializer_list<std::uint16_t> keys);
// Appends the keys that type `text` (UTF-8): each character's code page 437
// byte, or key_other where it has none, with the character beside it.
void test_terminal_push_text(std::string_view text);
// Appends a change of the terminal's size to the script: when its turn comes,
// read_key takes the new size and gives key_resize.
void test_terminal_push_resize(int rows, int columns);
const TestTerminal& test_terminal();
void test_terminal_set_colours(std::uint16_t has_colours);
void test_terminal_set_size(int rows, int columns);
void test_terminal_set_utf8(std::uint16_t utf8);
void test_terminal_set_no_colour(std::uint16_t no_colour);
void test_terminal_set_clock(std::int64_t clock_ms);

// Row `row` of the text screen's cells as UTF-8 text, each byte as its glyph.
std::string test_screen_row(int row);
// The rows of the cells, one line each, for readable failure output.
std::string test_screen_dump();
// Row `row` of the cells last shown by the terminal, as UTF-8 text.
std::string test_terminal_shown_row(int row);
