// The list viewer's keys and its loop: a key becomes a move through the
// viewer's table and is applied and drawn, or is taken by the keys' box or
// the prompt; the loop reads keys until one ends the showing. The windows
// and the run-time's pick_from_list call it; it changes a showing only through
// the showing they hand it, and pick_top as the viewer does.
#pragma once

#include "runtime/string_list.h"
#include "screen/list_viewer.h"
#include "screen/regions.h"

#include <cstdint>

// One key (`character` what it types): its move applied and drawn, then the
// window's hooks, in one sync. With `exit_on_other_key` another key ends the
// showing as chosen, its row left without highlight.
ListOutcome list_viewer_key(ListShowing& showing, const ListHooks& hooks, std::uint16_t key,
                            char32_t character, bool exit_on_other_key);

// The key loop: reads a key, applies its move and draws the change, then the
// hooks, one sync per key; until Enter or Esc, or another key when
// `exit_on_other_key` (its row is then left without highlight). Returns the
// current item, 0 after Esc and for an empty list; pick_top keeps the top.
std::int32_t list_viewer_run(ListShowing& showing, const ListHooks& hooks, bool exit_on_other_key);

// Shows `list` in rows top_row..bottom_row, columns left_col..right_col, the
// current item in the enhanced colour, until Enter or Esc (or at once with
// draw_only, or on any other key with exit_on_other_key). On return *choice
// is the current item, 0 after Esc and for an empty list. A resize is no key:
// it never ends the call.
void pick_from_list(StringList* list, std::int16_t top_row, std::int16_t left_col,
                    std::int16_t bottom_row, std::int16_t right_col, std::int32_t* choice,
                    std::uint16_t draw_only, std::uint16_t exit_on_other_key);
// The same on a named rectangle.
void pick_from_list(StringList* list, const Rect& area, std::int32_t* choice,
                    std::uint16_t draw_only, std::uint16_t exit_on_other_key);
