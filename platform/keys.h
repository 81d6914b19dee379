// Key codes: the 16-bit codes every key arrives as, as the PC keyboard gives
// them: a character key its character byte, any other key 0x8000 plus its
// scan code. The terminal produces them; the list viewer and the windows act
// on them. Names only, no state.
#pragma once

#include <cstdint>

constexpr std::uint16_t key_backspace = 8;
constexpr std::uint16_t key_enter = 13;
constexpr std::uint16_t key_esc = 27;
// Any key the PC keyboard has no code for.
constexpr std::uint16_t key_other = 0x8000;
constexpr std::uint16_t key_ctrl_at = 0x8003; // Ctrl-@: no character byte on the PC
constexpr std::uint16_t key_back_tab = 0x800F;
constexpr std::uint16_t key_f1 = 0x803B;
constexpr std::uint16_t key_f2 = 0x803C;
constexpr std::uint16_t key_f3 = 0x803D;
constexpr std::uint16_t key_f4 = 0x803E;
constexpr std::uint16_t key_f5 = 0x803F;
constexpr std::uint16_t key_f6 = 0x8040;
constexpr std::uint16_t key_f7 = 0x8041;
constexpr std::uint16_t key_f8 = 0x8042;
constexpr std::uint16_t key_f9 = 0x8043;
constexpr std::uint16_t key_f10 = 0x8044;
constexpr std::uint16_t key_home = 0x8047;
constexpr std::uint16_t key_up = 0x8048;
constexpr std::uint16_t key_page_up = 0x8049;
constexpr std::uint16_t key_left = 0x804B;
constexpr std::uint16_t key_keypad_centre = 0x804C;
constexpr std::uint16_t key_right = 0x804D;
constexpr std::uint16_t key_end = 0x804F;
constexpr std::uint16_t key_down = 0x8050;
constexpr std::uint16_t key_page_down = 0x8051;
constexpr std::uint16_t key_insert = 0x8052;
constexpr std::uint16_t key_delete = 0x8053;
constexpr std::uint16_t key_f11 = 0x8085;
constexpr std::uint16_t key_f12 = 0x8086;
// Not a key: the terminal has changed its size (and the shown cells have been
// painted anew, clipped to it). No PC scan code is 0xFF.
constexpr std::uint16_t key_resize = 0x80FF;
