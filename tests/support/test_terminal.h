// The test terminal: linked into the unit tests in place of the real
// terminal. Keys come from a script; what the program asked of the terminal
// is recorded for the tests to read.
#pragma once

#include <cstdint>
#include <initializer_list>

struct TestTerminal {
    std::uint16_t opened;       // terminal_open was called
    std::uint16_t entered;      // in the (pretend) alternate screen
    std::uint16_t enter_count;  // how often it was entered
    std::uint16_t leave_count;
    std::uint16_t show_count;   // terminal_show calls while entered
    std::uint16_t beep_count;
    std::uint16_t closed;
    std::uint16_t has_colours;  // what terminal_has_colours answers (1 by default)
    int cursor_row;
    int cursor_column;
    std::uint16_t cursor_visible;
    std::uint16_t keys_read;
};

// Forgets all keys and records; colours on.
void test_terminal_reset();
// Appends keys to the script. When the script runs out, read_key gives Esc,
// as a terminal that ends its input does.
void test_terminal_push_keys(std::initializer_list<std::uint16_t> keys);
const TestTerminal& test_terminal();
void test_terminal_set_colours(std::uint16_t has_colours);
