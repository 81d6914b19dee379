// List viewer: the scrolling list of a StringList in a rectangle of the text
// screen (or of the items a window keeps itself, counted and drawn by its
// hooks), and the keyboard it reads. One key loop serves every window
// (list_viewer_keys.h): a key becomes a move (one table, here), the move is
// applied to the view (arithmetic only, here), and the window is drawn as
// the change asks (here). A window may add the search and the filter
// (list_search.h), scrolling across and the keys' box
// (list_viewer_help.h); without them the viewer is the bare list. The
// windows call it, a key at a time while the list still grows; the viewer
// alone reads and sets pick_top (kept by the string list), the only state
// that outlives a showing.
#pragma once

#include "platform/keys.h"
#include "runtime/string_list.h"
#include "screen/list_prompt.h"
#include "screen/list_search.h"
#include "screen/regions.h"

#include <cstdint>

// What a key asks of the list. Keys are platform/keys.h's; list_move_of
// holds the table, with the letters and control keys of less beside the keys
// they stand for.
enum class ListMove : std::uint8_t {
    none,           // no key of the user's: changes nothing, ends nothing
    up,             // Up, k
    down,           // Down, j
    page_up,        // PgUp, b, Ctrl-B
    page_down,      // PgDn, Space, Ctrl-F
    home,           // Home, g; after a number, the item of that number
    end,            // End, G; after a number, as g
    choose,         // Enter: ends the showing on the current item
    close,          // Esc, q, Q: ends it with no item
    resize,         // the terminal's size changed (key_resize)
    search,         // /: the prompt for a text to find
    filter,         // &: the prompt for a text to show only the lines that hold it
    next,           // n: the next line that holds the text found last
    previous,       // N: the line before that holds it
    left,           // Left, h: the lines 8 columns back towards their start
    right,          // Right, l: 8 columns on
    help,           // F1, ?: the keys, in a box over the list
    half_page_up,   // Ctrl-U
    half_page_down, // Ctrl-D
    digit,          // 0-9: a digit of the number that g or G goes to
    redraw,         // Ctrl-L: the whole screen sent anew, as after other output
    other,          // any other key
};

ListMove list_move_of(std::uint16_t key);

// The numbers a move changes, counted in positions: the items shown in
// order, every item but under a filter. Item numbers are 32-bit: a string
// list holds up to 65,535 items, a window that counts its own may hold more.
// For a list that is not empty, 1 <= top <= choice <= count and choice lies
// on one of the rows; an empty list has choice 0, top 1.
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
// nothing, as do the moves of the search, the filter, across, the help, a
// digit and the redraw (the viewer's loop applies those), and every move on
// an empty list. The half-page moves go by half a page (at least one item)
// as the page moves go by the page.
ListChange list_view_apply(ListView& view, ListMove move);

// Makes the item at `position` (brought into 1 to count) current: the rows
// stay where it is shown already; otherwise it goes to the first row, or the
// last page is shown full when it lies there. What a number before g or G
// does. Says what changed; nothing on an empty list.
ListChange list_view_go_to(ListView& view, std::int32_t position);

// The number typed so far once `digit` (0-9) follows it; it stops growing at
// list_number_most, past any count of items.
constexpr std::int32_t list_number_most = 9999999;
std::int32_t list_number_add_digit(std::int32_t number, int digit);

// The view over `count` positions with `choice` current (brought into 1 to
// count), the top moved as little as it can to show it, rows kept full:
// where a search or a filter lands, and how a growing list takes its lines.
// Says what changed.
ListChange list_view_place(ListView& view, std::int32_t count, std::int32_t choice);

// Columns a step across moves the lines.
constexpr std::int32_t list_across_step = 8;

// The columns scrolled from the lines' start after a step to the left (by
// `direction` -1) or the right (+1): 0 at least, and to the right only while
// the widest line shown, `widest` columns, passes the window's `width`.
std::int32_t list_across_apply(std::int32_t across, int direction, std::int32_t widest,
                               std::int32_t width);

// What the bottom edge says after a search until the next key.
enum class ListNotice : std::uint8_t { none, wrapped, not_found };

// One showing: the list, its rectangle, the view, and what the search, the
// filter and scrolling across have made of it.
struct ListShowing {
    StringList* list;
    Rect area;
    ListView view;
    ListShown shown;        // the items by position
    ListPattern found;      // the text of the last search; empty before one
    ListPrompt prompt;      // open while its kind is not none
    ListNotice notice;      // after a search, until the next key
    std::int32_t across;    // columns the rows are scrolled from their start
    bool help_shown;        // the keys' box stands over the list
    std::int32_t number;    // the digits typed before g or G; 0 for none
    std::int32_t help_page; // the page of the keys' box shown, from 0
};

// The item at the current position; 0 for an empty showing.
std::uint32_t list_current_item(const ListShowing& showing);

// What a window adds to the loop around its list; a null hook is not called,
// and a move whose hook or flag is missing counts as another key.
struct ListHooks {
    // On a change of the terminal's size: lays the window out anew and gives
    // the list's new rectangle. Without it a resize changes nothing.
    Rect (*lay_out)();
    // After the list's part of every key: what the window shows beside the
    // list (the title, the bottom edge with the prompt and the counter).
    void (*draw_around)(const ListShowing& showing);
    // Draws `item` on screen row `row` of the list, across the list's width;
    // without it the item's text is written, each byte as its glyph.
    void (*draw_row)(const ListShowing& showing, int row, std::uint32_t item, bool highlighted);
    // Each item's name: with it, the search and the filter.
    ListNameOf name_of;
    // The widest of the rows shown, in columns: with it, scrolling across.
    std::int32_t (*widest)(const ListShowing& showing);
    // F1 and ? show the keys.
    bool help;
    // How many items there are, for a window that keeps them itself (with
    // its draw_row and name_of); without it, the string list's count.
    ListCountOf count_of = nullptr;
};

// Draws what `change` names, from the view `before` the move to the
// showing's present one. Rows are written with every byte as its glyph, cut or
// padded to the window's width, the current one with the colours swapped
// (or by the window's draw_row).
void list_viewer_draw(const ListShowing& showing, const ListHooks& hooks, const ListView& before,
                      ListChange change);

// Starts a showing of `list` in `area` from `choice` and pick_top, and draws
// the whole window (within the caller's batch, if it holds one).
ListShowing list_viewer_open(StringList* list, const Rect& area, std::int32_t choice,
                             const ListHooks& hooks = ListHooks{});

// How a key left the showing.
enum class ListOutcome : std::uint8_t { going_on, chosen, closed };

// Takes in the items appended to the list since the showing last looked:
// those that pass its filter join it; an empty showing starts on its first
// item; rows that come into view are drawn. True when positions were added
// (the caller draws what is around the list).
bool list_viewer_grow(ListShowing& showing, const ListHooks& hooks);

// The end of a showing by `outcome`: pick_top keeps the top; the current
// item, 0 when closed.
std::int32_t list_viewer_leave(const ListShowing& showing, ListOutcome outcome);

// The code of the waiting key without taking it, 0 when none; never waits.
std::uint16_t key_waiting();
// Waits (blocking) for the next key and takes it.
std::uint16_t read_key();
// The character the key last read types (Unicode), 0 for none.
char32_t key_character();
