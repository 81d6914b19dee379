// List viewer: the scrolling list of a StringList in a window of the text
// screen, and the keyboard it reads. The main flow calls it once, the long
// window a key at a time; pick_top (kept by the string list) is the only
// state that outlives a call.
#pragma once

#include "platform/keys.h"
#include "platform/terminal.h"
#include "runtime/string_list.h"

#include <cstdint>

// Key codes are platform/keys.h's. key_resize is no key: the viewer takes it
// as another key that never ends a call; the long window lays itself out anew.

// Shows `list` in rows top_row..bottom_row, columns left_col..right_col, the
// current item in the enhanced colour, until Enter or Esc (or at once with
// draw_only, or on any other key with exit_on_other_key). On return *choice
// is the current item, 0 after Esc and for an empty list. Item arithmetic is
// 32-bit, so lists of up to 65,535 items are served. Rows are written with
// every byte as its glyph, cut or padded to the window's width.
void pick_from_list(StringList* list, std::int16_t top_row, std::int16_t left_col,
                    std::int16_t bottom_row, std::int16_t right_col, std::int32_t* choice,
                    std::uint16_t draw_only, std::uint16_t exit_on_other_key);

// One key for a caller that reads the keys itself and draws around the list
// between them (the long window): acts on `key` as pick_from_list does, on the
// window as a draw_only call or the previous key left it drawn, and draws what
// the key changed, with no sync of its own when the caller holds a batch. Esc
// leaves 0 in *choice; Enter, key 0 and keys the list does not know change
// nothing.
void pick_from_list_key(StringList* list, std::int16_t top_row, std::int16_t left_col,
                        std::int16_t bottom_row, std::int16_t right_col, std::int32_t* choice,
                        std::uint16_t key);

// The code of the waiting key without taking it, 0 when none; never waits.
std::uint16_t key_waiting();
// Waits (blocking) for the next key and takes it.
std::uint16_t read_key();
// As read_key, with the keys of less (q, j, k, Space, b, g, G) turned into
// the keys they stand for.
std::uint16_t read_list_key();
