// List viewer: the scrolling list of a StringList in a rectangle of the text
// screen, and the keyboard it reads. One key loop serves every window: a key
// becomes a move (one table), the move is applied to the view (arithmetic
// only), and the window is drawn as the change asks. The windows call it; the
// viewer alone reads and sets pick_top (kept by the string list), the only
// state that outlives a showing.
#pragma once

#include "platform/keys.h"
#include "runtime/string_list.h"
#include "screen/regions.h"

#include <cstdint>

// What a key asks of the list. Keys are platform/keys.h's; list_move_of
// holds the table, with the letters of less beside the keys they stand for.
enum class ListMove : std::uint8_t {
    none,      // no key of the user's: changes nothing, ends nothing
    up,        // Up, k
    down,      // Down, j
    page_up,   // PgUp, b
    page_down, // PgDn, Space
    home,      // Home, g
    end,       // End, G
    choose,    // Enter: ends the showing on the current item
    close,     // Esc, q, Q: ends it with no item
    resize,    // the terminal's size changed (key_resize)
    other,     // any other key
};

ListMove list_move_of(std::uint16_t key);

// The numbers a move changes. Item numbers are 32-bit: a list holds up to
// 65,535 items. For a list that is not empty, 1 <= top <= choice <= count
// and choice lies on one of the rows; an empty list has choice 0, top 1.
struct ListView {
    std::int32_t count;  // items in the list
    std::int32_t rows;   // rows of the window
    std::int32_t top;    // the item on the first row (pick_top)
    std::int32_t choice; // the current item, highlighted
};

// What a move changed, for the draw step.
enum class ListChange : std::uint8_t {
    nothing,       // no cell changes
    highlight,     // the highlight moved to another shown row
    scrolled_up,   // the rows moved up one; the new last row is current
    scrolled_down, // the rows moved down one; the new first row is current
    page,          // the whole window anew
    highlight_off, // the current row without its highlight (a showing ends)
};

// The view a showing starts with: `choice` out of 1..count becomes 1; on item
// 1 the top is 1; a current item outside the rows from `top` goes to the
// first row.
ListView list_view_start(std::int32_t count, std::int32_t rows, std::int32_t top,
                         std::int32_t choice);

// Applies `move` and says what changed. Up and Down step one item and scroll
// by one row at the window's edges; the page moves go by the page (rows, or
// count + 1 in a list shorter than rows - 1) and keep a last page full;
// resize keeps the current item shown, moving the top as little as it can and
// back so that no row stays empty while items above could fill it (on an
// empty list it clears the window anew). Choose, close, other and none change
// nothing, as does every other move on an empty list.
ListChange list_view_apply(ListView& view, ListMove move);

// One showing: the list, its rectangle and the view.
struct ListShowing {
    StringList* list;
    Rect area;
    ListView view;
};

// Draws what `change` names, from the view `before` the move to the
// showing's present one. Rows are written with every byte as its glyph, cut or
// padded to the window's width, the current one with the colours swapped.
void list_viewer_draw(const ListShowing& showing, const ListView& before, ListChange change);

// What a window adds to the loop around its list; a null hook is not called.
struct ListHooks {
    // On a change of the terminal's size: lays the window out anew and gives
    // the list's new rectangle. Without it a resize changes nothing.
    Rect (*lay_out)();
    // After the list's part of every key: what the window shows beside the
    // list (the long window's title and counter).
    void (*draw_around)(const ListView& view);
};

// Starts a showing of `list` in `area` from `choice` and pick_top, and draws
// the whole window (within the caller's batch, if it holds one).
ListShowing list_viewer_open(StringList* list, const Rect& area, std::int32_t choice);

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

// The code of the waiting key without taking it, 0 when none; never waits.
std::uint16_t key_waiting();
// Waits (blocking) for the next key and takes it.
std::uint16_t read_key();
