#include "support/test_terminal.h"

#include <deque>

#include "platform/terminal.h"

static TestTerminal state = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0};
static std::deque<std::uint16_t> script;

void test_terminal_reset()
{
    state = TestTerminal{0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0};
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

std::uint16_t terminal_open()
{
    state.opened = 1;
    return 1;
}

std::uint16_t terminal_has_colours()
{
    return state.has_colours;
}

void terminal_enter(const TerminalCells&)
{
    if (!state.entered) {
        state.entered = 1;
        ++state.enter_count;
    }
}

void terminal_show(const TerminalCells&, int cursor_row, int cursor_column,
                   std::uint16_t cursor_visible)
{
    if (!state.entered) {
        return;
    }
    ++state.show_count;
    state.cursor_row = cursor_row;
    state.cursor_column = cursor_column;
    state.cursor_visible = cursor_visible;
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
