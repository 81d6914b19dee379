// The terminal's keys: what the user types, read from the terminal the
// window is shown on (platform/terminal_keys.cpp, or the test terminal in
// the tests), and the wait for a key or a source together. The list viewer
// reads keys; the window session waits. Its record (a key found waiting and
// not yet read) is changed only by these operations.
#pragma once

#include "platform/keys.h"

#include <cstdint>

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
