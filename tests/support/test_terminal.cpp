#include "support/test_terminal.h"

#include "screen/glyphs.h"
#include "screen/text_screen.h"

#include <cstring>
#include <deque>

// Colours on and the cursor visible, nothing else recorded yet.
static constexpr TestTerminal fresh_state = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, {}};

static TestTerminal state = fresh_state;
static std::deque<std::uint16_t> script;

void test_terminal_reset()
{
    state = fresh_state;
    script.clear();
}

void test_terminal_push_keys(std::initializer_list<std::uint16_t> keys)
{
    script.insert(script.end(), keys.begin(), keys.end());
}

const TestTerminal& test_terminal()
{
    return state;
}

void test_terminal_set_colours(std::uint16_t has_colours)
{
    state.has_colours = has_colours;
}

static std::string utf8_row(const std::uint8_t* cells, int row)
{
    std::string text;
    for (int column = 0; column < terminal_columns; ++column) {
        char glyph[3];
        std::size_t length = glyph_utf8(cells[(row * terminal_columns + column) * 2], glyph);
        text.append(glyph, length);
    }
    return text;
}

std::string test_screen_row(int row)
{
    std::uint8_t cells[terminal_columns * 2 * terminal_rows];
    for (int column = 0; column < terminal_columns; ++column) {
        cells[(row * terminal_columns + column) * 2] = screen_char(row, column);
    }
    return utf8_row(cells, row);
}

std::string test_screen_dump()
{
    std::string dump;
    for (int row = 0; row < terminal_rows; ++row) {
        dump += test_screen_row(row);
        dump += '\n';
    }
    return dump;
}

std::string test_terminal_shown_row(int row)
{
    return utf8_row(state.shown, row);
}

std::uint16_t terminal_open()
{
    state.opened = 1;
    return 1;
}

std::uint16_t terminal_has_colours()
{
    return state.has_colours;
}

void terminal_enter(const TerminalCells& cells)
{
    if (!state.entered) {
        state.entered = 1;
        ++state.enter_count;
        std::memcpy(state.shown, cells, sizeof state.shown);
    }
}

void terminal_show(const TerminalCells& cells, int cursor_row, int cursor_column,
                   std::uint16_t cursor_visible)
{
    if (!state.entered) {
        return;
    }
    ++state.show_count;
    state.cursor_row = cursor_row;
    state.cursor_column = cursor_column;
    state.cursor_visible = cursor_visible;
    std::memcpy(state.shown, cells, sizeof state.shown);
}

void terminal_leave()
{
    if (state.entered) {
        state.entered = 0;
        ++state.leave_count;
    }
}

void terminal_close()
{
    terminal_leave();
    state.closed = 1;
}

void terminal_beep()
{
    ++state.beep_count;
}

std::uint16_t terminal_read_key()
{
    ++state.keys_read;
    if (script.empty()) {
        return 27;
    }
    std::uint16_t key = script.front();
    script.pop_front();
    return key;
}

std::uint16_t terminal_key_waiting()
{
    return script.empty() ? 27 : script.front();
}
