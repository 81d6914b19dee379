/*
 * Turns key codes into moves, applies them to a view counted in positions, and redraws as much of
 * the window as the change calls for. A showing begins with list_viewer_open; then list_move_of
 * names a key's move, list_view_apply alters the ListView and returns a ListChange, and
 * list_viewer_draw takes that change together with the view from before the move. The arithmetic
 * touches no screen and hands back no old view, so the caller must copy the view first. Positions
 * become item numbers through list_shown_item, when a row is drawn or the current item is asked
 * for.
 */
#include "screen/list_viewer.h"

#include "platform/terminal_keys.h"
#include "screen/colours.h"
#include "screen/text_screen.h"

#include <algorithm>

struct ListKey {
    std::uint16_t key;
    ListMove move;
};

// The control keys of less, as the terminal sends them.
constexpr std::uint16_t control_b = 0x02;
// A control code is the low five bits of the letter's ASCII code: D is 0x44, so Ctrl-D is 0x04.
constexpr std::uint16_t control_d = 0x04;
constexpr std::uint16_t control_f = 0x06;
constexpr std::uint16_t control_l = 0x0C;
constexpr std::uint16_t control_u = 0x15;

// Every key the list knows; q closes as Esc does, and the letters and
// control keys of less move as the keys beside them.
constexpr ListKey list_keys[] = {
    {key_up, ListMove::up},
    {'k', ListMove::up},
    {key_down, ListMove::down},
    {'j', ListMove::down},
    {key_page_up, ListMove::page_up},
    {'b', ListMove::page_up},
    {control_b, ListMove::page_up},
    {key_page_down, ListMove::page_down},
    {' ', ListMove::page_down},
    {control_f, ListMove::page_down},
    {control_u, ListMove::half_page_up},
    {control_d, ListMove::half_page_down},
    {key_home, ListMove::home},
    {'g', ListMove::home},
    {key_end, ListMove::end},
    {'G', ListMove::end},
    {key_enter, ListMove::choose},
    {key_esc, ListMove::close},
    {'q', ListMove::close},
    {'Q', ListMove::close},
    {key_resize, ListMove::resize},
    {'/', ListMove::search},
    {'&', ListMove::filter},
    {'n', ListMove::next},
    {'N', ListMove::previous},
    {key_left, ListMove::left},
    {'h', ListMove::left},
    {key_right, ListMove::right},
    {'l', ListMove::right},
    {key_f1, ListMove::help},
    {'?', ListMove::help},
    {control_l, ListMove::redraw},
    {'0', ListMove::digit},
    {'1', ListMove::digit},
    {'2', ListMove::digit},
    {'3', ListMove::digit},
    {'4', ListMove::digit},
    {'5', ListMove::digit},
    {'6', ListMove::digit},
    {'7', ListMove::digit},
    {'8', ListMove::digit},
    {'9', ListMove::digit},
};

// Codes are compared exactly, so case counts: 'n' and 'N' are different moves. The ten digits all
// give ListMove::digit, so the caller still needs the key code to know which one was typed.
ListMove list_move_of(std::uint16_t key)
{
    for (const ListKey& binding : list_keys) {
        if (binding.key == key) {
            return binding.move;
        }
    }
    return ListMove::other;
}

// The offset of the last row that the moves reckon with: the window's last
// row, or the count in a list shorter than that (which keeps item 1 on the
// first row). The page moves go by last_offset + 1.
static std::int32_t last_offset(const ListView& view)
{
    // With 20 rows, 100 items give 19 and 5 items give 5. The latter is one more than the offset
    // of item 5, so stepping down a short list never scrolls it.
    return std::min(view.rows - 1, view.count);
}

// The top of a last page: count - last_offset, at least 1.
static std::int32_t last_page_top(const ListView& view)
{
    // 100 items in 20 rows give 100 - 19 = 81; 5 items give 5 - 5 = 0, which the limit lifts to 1.
    return std::max(view.count - last_offset(view), 1);
}

// The last page is not kept full here: with 100 items, 20 rows, top 5 and choice 100, the top
// becomes 100 and one item shows.
ListView list_view_start(std::int32_t count, std::int32_t rows, std::int32_t top,
                         std::int32_t choice)
{
    if (count <= 0) {
        return ListView{0, rows, 1, 0};
    }
    if (choice < 1 || choice > count) {
        choice = 1;
    }
    if (choice == 1) {
        top = 1;
    }
    // The current item is always shown: below the window it goes to the
    // first row, and so it does above it.
    if (top < 1 || choice < top || choice - top > rows - 1) {
        top = choice;
    }
    return ListView{count, rows, top, choice};
}

static ListChange step_down(ListView& view)
{
    if (view.choice >= view.count) {
        return ListChange::nothing;
    }
    ++view.choice;
    // With 20 rows and top 1, going from 20 to 21 makes the offset 20, past 19, so the top becomes
    // 2. One step can pass the edge by one row at most.
    if (view.choice - view.top > last_offset(view)) {
        ++view.top;
        return ListChange::scrolled_up;
    }
    return ListChange::highlight;
}

static ListChange step_up(ListView& view)
{
    if (view.choice <= 1) {
        return ListChange::nothing;
    }
    --view.choice;
    if (view.choice < view.top) {
        --view.top;
        return ListChange::scrolled_down;
    }
    return ListChange::highlight;
}

// The top for the present rows after a resize.
static std::int32_t fitted_top(const ListView& view)
{
    // The order matters: first the top is no lower than the current item, then near enough to show
    // it, then far enough back to fill the rows, and last at least 1. With 100 items, top 90 and
    // choice 95, growing to 30 rows gives 90, 90, 71, 71. The third step cannot hide the current
    // item, since choice never exceeds count.
    std::int32_t top = std::min(view.top, view.choice);
    top = std::max(top, view.choice - view.rows + 1);
    top = std::min(top, view.count - view.rows + 1);
    return std::max(top, 1);
}

// Forward by `step` items, the rows with them, a last page kept full.
static void step_forward(ListView& view, std::int32_t step)
{
    view.choice = std::min(view.choice + step, view.count);
    view.top += step;
    // When the top is pulled back, the current item stays in view: it lies at or after the
    // unclipped top and at or before count, the last page's final row.
    if (view.top + last_offset(view) > view.count) {
        view.top = last_page_top(view);
    }
}

static void step_back(ListView& view, std::int32_t step)
{
    // Both stop at 1 separately, so the distance between them can shrink but not grow: top 5 and
    // choice 12 less 20 both become 1.
    view.choice = std::max(view.choice - step, 1);
    view.top = std::max(view.top - step, 1);
}

// The change from `before` to `view`: the whole window when the rows moved.
static ListChange change_from(const ListView& before, const ListView& view)
{
    if (view.top != before.top) {
        return ListChange::page;
    }
    return view.choice != before.choice ? ListChange::highlight : ListChange::nothing;
}

ListChange list_view_apply(ListView& view, ListMove move)
{
    if (view.count <= 0) {
        return move == ListMove::resize ? ListChange::page : ListChange::nothing;
    }
    const ListView before = view;
    // Taken before the switch, as the moves below alter the view.
    const std::int32_t page = last_offset(view) + 1;
    switch (move) {
    case ListMove::down:
        return step_down(view);
    case ListMove::up:
        return step_up(view);
    case ListMove::page_down:
        step_forward(view, page);
        break;
    case ListMove::page_up:
        step_back(view, page);
        break;
    case ListMove::half_page_down:
        // In a window of one row the page is 1 and its half 0; the minimum of 1 keeps the key
        // working.
        step_forward(view, std::max(page / 2, 1));
        break;
    case ListMove::half_page_up:
        step_back(view, std::max(page / 2, 1));
        break;
    case ListMove::home:
        view.choice = 1;
        view.top = 1;
        break;
    case ListMove::end:
        view.choice = view.count;
        view.top = last_page_top(view);
        break;
    case ListMove::resize:
        // fitted_top reads view.rows, so the new row count must be in the view before this move is
        // applied. The change is a page even if the top stays, because the window itself differs.
        view.top = fitted_top(view);
        return ListChange::page;
    default:
        return ListChange::nothing;
    }
    return change_from(before, view);
}

ListChange list_view_go_to(ListView& view, std::int32_t position)
{
    if (view.count <= 0) {
        return ListChange::nothing;
    }
    const ListView before = view;
    view.choice = std::clamp(position, 1, view.count);
    if (view.choice < view.top || view.choice > view.top + view.rows - 1) {
        // With 100 items, 20 rows and top 1, position 50 becomes the top, while 95 gives 81, the
        // top of the last page.
        view.top = std::min(view.choice, last_page_top(view));
    }
    return change_from(before, view);
}

std::int32_t list_number_add_digit(std::int32_t number, int digit)
{
    // Tested before multiplying, so the product cannot overflow. 999999 followed by 9 still fits
    // and gives 9999999; 1000000 followed by any digit stays at the limit.
    if (number > (list_number_most - digit) / 10) {
        return list_number_most;
    }
    return number * 10 + digit;
}

ListChange list_view_place(ListView& view, std::int32_t count, std::int32_t choice)
{
    const ListView before = view;
    if (count <= 0) {
        view = ListView{0, view.rows, 1, 0};
        return before.count > 0 ? ListChange::page : ListChange::nothing;
    }
    view.count = count;
    view.choice = std::clamp(choice, 1, count);
    // Count and choice must be set first, since fitted_top works from both. The change returned
    // compares top and choice only, so a new count alone gives nothing.
    view.top = fitted_top(view);
    return change_from(before, view);
}

std::int32_t list_across_apply(std::int32_t across, int direction, std::int32_t widest,
                               std::int32_t width)
{
    if (direction < 0) {
        return std::max(across - list_across_step, 0);
    }
    // The test looks at the present offset, so the last step may pass the widest line's end: 100
    // columns in a width of 80 allow 8, 16 and 24, then stop.
    return across + width < widest ? across + list_across_step : across;
}

std::uint32_t list_current_item(const ListShowing& showing)
{
    // An empty view has choice 0, which is no position, so it must not reach list_shown_item.
    return showing.view.count > 0 ? list_shown_item(showing.shown, showing.view.choice) : 0;
}

// The item at `position` on its row under the window's first position
// `top`, plain or highlighted.
static void draw_item(const ListShowing& showing, const ListHooks& hooks, std::int32_t top,
                      std::int32_t position, bool highlighted)
{
    const std::int32_t row = showing.area.top + position - top;
    const std::uint32_t item = list_shown_item(showing.shown, position);
    if (hooks.draw_row != nullptr) {
        hooks.draw_row(showing, row, item, highlighted);
        return;
    }
    const std::int16_t width = static_cast<std::int16_t>(rect_width(showing.area));
    if (highlighted) {
        swap_colours();
    }
    set_cursor(showing.area.left, static_cast<std::uint16_t>(row));
    // This path passes a 16-bit item number, enough for a string list; a window with larger
    // numbers needs draw_row.
    write_field_width(width, string_list_get(showing.list, static_cast<std::uint16_t>(item)));
    // An item holds at most 255 characters; a wider row is blanks past them.
    for (int rest = width - text_capacity; rest > 0; rest -= text_capacity) {
        write_field_width(static_cast<std::int16_t>(std::min<int>(rest, text_capacity)),
                          text_from(""));
    }
    // The second swap undoes the first, so later writes have the plain colours again.
    if (highlighted) {
        swap_colours();
    }
}

// The window cleared, then a row per position from the top on, the current
// one highlighted; rows past the last stay blank.
static void draw_page(const ListShowing& showing, const ListHooks& hooks)
{
    const ListView& view = showing.view;
    draw_box(box_single, box_clear, showing.area);
    const std::int32_t last = std::min(view.top + last_offset(view), view.count);
    for (std::int32_t position = view.top; position <= last; ++position) {
        // Drawn plain, the current row too; the callers draw that one again highlighted
        // afterwards.
        draw_item(showing, hooks, view.top, position, false);
    }
}

// For a scroll the order is fixed: the old row is drawn plain at its old place, the region moves,
// and the new row is drawn by the new top. Scrolling first would put the plain row in the wrong
// place. An empty earlier view has no row to restore.
void list_viewer_draw(const ListShowing& showing, const ListHooks& hooks, const ListView& before,
                      ListChange change)
{
    const ListView& view = showing.view;
    if (change == ListChange::nothing) {
        return;
    }
    if (change == ListChange::page) {
        draw_page(showing, hooks);
    } else if (before.count > 0) {
        // The row that was current loses its highlight where it stood.
        draw_item(showing, hooks, before.top, before.choice, false);
        if (change == ListChange::scrolled_up) {
            scroll_region(showing.area, scroll_up);
        } else if (change == ListChange::scrolled_down) {
            scroll_region(showing.area, scroll_down);
        }
    }
    if (change != ListChange::highlight_off && view.count > 0) {
        draw_item(showing, hooks, view.top, view.choice, true);
    }
}

ListShowing list_viewer_open(StringList* list, const Rect& area, std::int32_t choice,
                             const ListHooks& hooks)
{
    const std::int32_t top = static_cast<std::int32_t>(pick_top());
    const std::uint32_t count =
        hooks.count_of != nullptr ? hooks.count_of(list) : string_list_count(list);
    // The values follow the order of ListShowing's fields. Scanned starts at the full count, so
    // list_viewer_grow looks only at later items.
    ListShowing showing{
        list,
        area,
        list_view_start(static_cast<std::int32_t>(count), rect_height(area), top, choice),
        ListShown{false, {}, {}, count, hooks.count_of},
        {},
        {},
        ListNotice::none,
        0,
        false,
        0,
        0};
    // Stored back because list_view_start may have changed the top it was given.
    pick_top() = static_cast<std::uint32_t>(showing.view.top);
    list_viewer_draw(showing, hooks, showing.view, ListChange::page);
    return showing;
}

bool list_viewer_grow(ListShowing& showing, const ListHooks& hooks)
{
    const std::int32_t before = showing.view.count;
    // Must come before the count is taken, which depends on the items scanned so far.
    list_shown_take_new(showing.shown, showing.list, hooks.name_of);
    const std::int32_t count =
        list_shown_count(showing.shown, list_shown_items_there(showing.shown, showing.list));
    if (count == before) {
        return false;
    }
    ListView& view = showing.view;
    if (before == 0) {
        view = list_view_start(count, view.rows, 1, 1);
        // While the keys' box is up the view is updated but nothing is drawn, so the list needs a
        // full draw once the box goes.
        if (!showing.help_shown) {
            draw_page(showing, hooks);
            draw_item(showing, hooks, view.top, view.choice, true);
        }
        return true;
    }
    // The new positions follow the last; those that fall on the rows are
    // drawn, and nothing else moves.
    view.count = count;
    // With 10 rows, top 1 and growth from 6 to 8, positions 7 and 8 are drawn; with 50 items
    // already there, the loop draws none.
    const std::int32_t last_shown = std::min(view.top + view.rows - 1, count);
    for (std::int32_t position = before + 1; position <= last_shown && !showing.help_shown;
         ++position) {
        draw_item(showing, hooks, view.top, position, false);
    }
    return true;
}

std::int32_t list_viewer_leave(const ListShowing& showing, ListOutcome outcome)
{
    pick_top() = static_cast<std::uint32_t>(showing.view.top);
    if (outcome == ListOutcome::closed) {
        return 0;
    }
    // An item number, not a position: under a filter, position 3 may be item 40. An empty showing
    // gives 0 here too.
    return static_cast<std::int32_t>(list_current_item(showing));
}

std::uint16_t key_waiting()
{
    return terminal_key_waiting();
}

std::uint16_t read_key()
{
    return terminal_read_key();
}

char32_t key_character()
{
    return terminal_key_character();
}
