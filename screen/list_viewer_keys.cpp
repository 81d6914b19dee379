// The list viewer's keys beyond moving, and its loop: a key is taken by the
// keys' box while it is shown, by the prompt while it is open, and otherwise
// becomes a move; the moves of the search, the filter, across and the help
// are applied here, the others by list_view_apply.
#include "screen/list_viewer_keys.h"

#include "screen/list_viewer_help.h"
#include "screen/text_screen.h"

#include <algorithm>

// Whether the window has what `move` needs.
static bool move_available(ListMove move, const ListHooks& hooks)
{
    switch (move) {
    case ListMove::search:
    case ListMove::filter:
    case ListMove::next:
    case ListMove::previous:
        return hooks.name_of != nullptr;
    case ListMove::left:
    case ListMove::right:
        return hooks.widest != nullptr;
    case ListMove::help:
        return hooks.help;
    case ListMove::resize:
        return hooks.lay_out != nullptr;
    default:
        return true;
    }
}

// The rows at the window's present size, after a resize.
static void lay_out_again(ListShowing& showing, const ListHooks& hooks)
{
    showing.area = hooks.lay_out();
    showing.view.rows = rect_height(showing.area);
}

// The search for `pattern` from the current position; the highlight goes to
// what it finds, or the bottom edge says that nothing was.
static void search(ListShowing& showing, const ListHooks& hooks, const ListPattern& pattern,
                   bool forward)
{
    const bool new_text = pattern.text != showing.found.text;
    showing.found = pattern;
    const ListFound found = list_search(showing.shown, showing.list, hooks.name_of, pattern,
                                        showing.view.choice, forward);
    const ListView before = showing.view;
    ListChange change = ListChange::nothing;
    if (found.position == 0) {
        showing.notice = ListNotice::not_found;
    } else {
        showing.notice = found.wrapped ? ListNotice::wrapped : ListNotice::none;
        change = list_view_place(showing.view, showing.view.count, found.position);
    }
    // A window that marks the matches shows the new text's on every row.
    if (new_text && hooks.draw_row != nullptr) {
        change = ListChange::page;
    }
    list_viewer_draw(showing, hooks, before, change);
}

// Only the items whose names hold `pattern` from now on (all of them for an
// empty one); the current item stays current if it passes, else the next
// one that does.
static void filter(ListShowing& showing, const ListHooks& hooks, const ListPattern& pattern)
{
    const std::uint32_t item = list_current_item(showing);
    list_shown_filter(showing.shown, pattern, showing.list, hooks.name_of);
    const std::uint32_t list_count = list_shown_items_there(showing.shown, showing.list);
    const std::int32_t count = list_shown_count(showing.shown, list_count);
    const ListView before = showing.view;
    list_view_place(showing.view, count, list_shown_position(showing.shown, item, list_count));
    list_viewer_draw(showing, hooks, before, ListChange::page);
}

// A key while the prompt is open.
static void prompt_key(ListShowing& showing, const ListHooks& hooks, std::uint16_t key,
                       char32_t character)
{
    if (key == key_resize) {
        if (hooks.lay_out != nullptr) {
            lay_out_again(showing, hooks);
            list_viewer_draw(showing, hooks, showing.view, ListChange::page);
        }
        return;
    }
    const PromptStep step = list_prompt_key(showing.prompt, key, character);
    if (step == PromptStep::cancelled) {
        showing.prompt = ListPrompt{ListPromptKind::none, {}};
    }
    if (step != PromptStep::entered) {
        return;
    }
    const ListPromptKind kind = showing.prompt.kind;
    const ListPattern pattern = list_pattern(showing.prompt.text);
    showing.prompt = ListPrompt{ListPromptKind::none, {}};
    if (kind == ListPromptKind::filter) {
        filter(showing, hooks, pattern);
    } else if (!pattern.text.empty()) {
        search(showing, hooks, pattern, true);
    } else if (!showing.found.text.empty()) {
        // Enter on nothing typed looks for the last text again.
        search(showing, hooks, showing.found, true);
    }
}

// Moves that are no list arithmetic; false for those that are.
static bool apply_other_move(ListShowing& showing, const ListHooks& hooks, ListMove move)
{
    switch (move) {
    case ListMove::search:
    case ListMove::filter:
        showing.prompt = ListPrompt{
            move == ListMove::search ? ListPromptKind::search : ListPromptKind::filter, {}};
        return true;
    case ListMove::next:
    case ListMove::previous:
        if (!showing.found.text.empty()) {
            search(showing, hooks, showing.found, move == ListMove::next);
        }
        return true;
    case ListMove::left:
    case ListMove::right: {
        const std::int32_t across =
            list_across_apply(showing.across, move == ListMove::left ? -1 : 1,
                              hooks.widest(showing), rect_width(showing.area));
        if (across != showing.across) {
            showing.across = across;
            list_viewer_draw(showing, hooks, showing.view, ListChange::page);
        }
        return true;
    }
    case ListMove::help:
        showing.help_shown = true;
        showing.help_page = 0;
        list_viewer_draw_help(showing, hooks);
        return true;
    case ListMove::redraw:
        screen_redraw();
        return true;
    default:
        return false;
    }
}

// The page of the box that `move` turns to: the next one for the moves a
// page forward, the one before for those a page back; -1 where there is
// none that way, or for any other move.
static std::int32_t page_turned_to(const ListShowing& showing, const ListHooks& hooks,
                                   ListMove move)
{
    const std::int32_t pages = list_viewer_help_pages(showing, hooks);
    if (move == ListMove::page_down && showing.help_page + 1 < pages) {
        return showing.help_page + 1;
    }
    if (move == ListMove::page_up && showing.help_page > 0) {
        return showing.help_page - 1;
    }
    return -1;
}

// A key that the box over the list takes: a key a page on or back turns the
// box's page while there is one that way; any other key closes it and does
// nothing else. A resize, which is no key, lays the window out with the box
// kept.
static void help_key(ListShowing& showing, const ListHooks& hooks, std::uint16_t key)
{
    if (key == key_resize && hooks.lay_out != nullptr) {
        lay_out_again(showing, hooks);
        list_view_apply(showing.view, ListMove::resize);
        showing.help_page = std::min(showing.help_page, list_viewer_help_pages(showing, hooks) - 1);
        list_viewer_draw(showing, hooks, showing.view, ListChange::page);
        list_viewer_draw_help(showing, hooks);
        return;
    }
    const std::int32_t page = page_turned_to(showing, hooks, list_move_of(key));
    if (page >= 0) {
        showing.help_page = page;
        list_viewer_draw(showing, hooks, showing.view, ListChange::page);
        list_viewer_draw_help(showing, hooks);
        return;
    }
    showing.help_shown = false;
    list_viewer_draw(showing, hooks, showing.view, ListChange::page);
}

// Everything a key draws, in the caller's batch; whether it ends the showing.
static ListOutcome take_key(ListShowing& showing, const ListHooks& hooks, std::uint16_t key,
                            char32_t character, bool exit_on_other_key)
{
    showing.notice = ListNotice::none;
    if (showing.help_shown) {
        help_key(showing, hooks, key);
        return ListOutcome::going_on;
    }
    if (showing.prompt.kind != ListPromptKind::none) {
        prompt_key(showing, hooks, key, character);
        return ListOutcome::going_on;
    }
    ListMove move = list_move_of(key);
    if (!move_available(move, hooks)) {
        move = move == ListMove::resize ? ListMove::none : ListMove::other;
    }
    // A number is for g and G alone, and is no key where another key ends
    // the showing.
    if (move == ListMove::digit && exit_on_other_key) {
        move = ListMove::other;
    }
    const std::int32_t number = showing.number;
    showing.number = 0;
    if (move == ListMove::digit) {
        showing.number = list_number_add_digit(number, key - '0');
        return ListOutcome::going_on;
    }
    if (apply_other_move(showing, hooks, move)) {
        return ListOutcome::going_on;
    }
    const ListView before = showing.view;
    if (move == ListMove::resize) {
        lay_out_again(showing, hooks);
    }
    const bool ends = move == ListMove::other && exit_on_other_key;
    const bool goes_to = number > 0 && (move == ListMove::home || move == ListMove::end);
    const ListChange change = ends      ? ListChange::highlight_off
                              : goes_to ? list_view_go_to(showing.view, number)
                                        : list_view_apply(showing.view, move);
    list_viewer_draw(showing, hooks, before, change);
    return ends ? ListOutcome::chosen : ListOutcome::going_on;
}

ListOutcome list_viewer_key(ListShowing& showing, const ListHooks& hooks, std::uint16_t key,
                            char32_t character, bool exit_on_other_key)
{
    // Enter and Esc end the showing before anything is drawn, unless the
    // box or the prompt takes them.
    if (!showing.help_shown && showing.prompt.kind == ListPromptKind::none) {
        const ListMove move = list_move_of(key);
        if (move == ListMove::close || move == ListMove::choose) {
            return move == ListMove::close ? ListOutcome::closed : ListOutcome::chosen;
        }
    }
    // One sync per key: the batch holds everything the key draws.
    screen_begin_batch();
    const ListOutcome outcome = take_key(showing, hooks, key, character, exit_on_other_key);
    if (hooks.draw_around != nullptr) {
        hooks.draw_around(showing);
    }
    screen_end_batch();
    return outcome;
}

std::int32_t list_viewer_run(ListShowing& showing, const ListHooks& hooks, bool exit_on_other_key)
{
    for (;;) {
        const std::uint16_t key = read_key();
        const ListOutcome outcome =
            list_viewer_key(showing, hooks, key, key_character(), exit_on_other_key);
        if (outcome != ListOutcome::going_on) {
            return list_viewer_leave(showing, outcome);
        }
    }
}

void pick_from_list(StringList* list, const Rect& area, std::int32_t* choice,
                    std::uint16_t draw_only, std::uint16_t exit_on_other_key)
{
    screen_begin_batch();
    ListShowing showing = list_viewer_open(list, area, *choice);
    screen_end_batch();
    *choice = showing.view.choice;
    if (draw_only == 0) {
        *choice = list_viewer_run(showing, ListHooks{}, exit_on_other_key != 0);
    }
}

void pick_from_list(StringList* list, std::int16_t top_row, std::int16_t left_col,
                    std::int16_t bottom_row, std::int16_t right_col, std::int32_t* choice,
                    std::uint16_t draw_only, std::uint16_t exit_on_other_key)
{
    const Rect area{static_cast<std::uint16_t>(top_row), static_cast<std::uint16_t>(left_col),
                    static_cast<std::uint16_t>(bottom_row), static_cast<std::uint16_t>(right_col)};
    pick_from_list(list, area, choice, draw_only, exit_on_other_key);
}
