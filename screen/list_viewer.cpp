#include "screen/list_viewer.h"

#include "platform/terminal.h"
#include "screen/colours.h"
#include "screen/regions.h"
#include "screen/text_screen.h"

// The window and the values one call works with. Item numbers are 32-bit:
// a list holds up to 65,535 items.
struct ListWindow {
    StringList* list;
    std::int16_t top_row;
    std::int16_t left_col;
    std::int16_t bottom_row;
    std::int16_t right_col;
    std::int16_t width;
    std::int32_t count;
    std::int32_t last_offset;
    std::int32_t pick_top;
    std::int32_t choice;
};

struct KeyAlias {
    std::uint16_t key;
    std::uint16_t means;
};

// Letters that stand for the list's keys: q closes as Esc does, and the
// keys of less move.
constexpr KeyAlias key_aliases[] = {
    {'q', key_esc},       {'Q', key_esc},     {'j', key_down}, {'k', key_up},
    {' ', key_page_down}, {'b', key_page_up}, {'g', key_home}, {'G', key_end},
};

std::uint16_t read_list_key()
{
    std::uint16_t key = read_key();
    for (const KeyAlias& alias : key_aliases) {
        if (alias.key == key) {
            return alias.means;
        }
    }
    return key;
}

static void draw_item(const ListWindow& window, std::int32_t item)
{
    std::int32_t row = window.top_row + item - window.pick_top;
    set_cursor(static_cast<std::uint16_t>(window.left_col), static_cast<std::uint16_t>(row));
    write_field_width(window.width, string_list_get(window.list, static_cast<std::uint16_t>(item)));
    // An item holds at most 255 characters; a wider row is blanks past them.
    for (int rest = window.width - text_capacity; rest > 0; rest -= text_capacity) {
        write_field_width(static_cast<std::int16_t>(rest < text_capacity ? rest : text_capacity),
                          text_from(""));
    }
}

static void clear_window(const ListWindow& window)
{
    draw_box(0, 1, static_cast<std::uint16_t>(window.right_col),
             static_cast<std::uint16_t>(window.bottom_row),
             static_cast<std::uint16_t>(window.left_col),
             static_cast<std::uint16_t>(window.top_row));
}

static void scroll_window(const ListWindow& window, std::uint16_t direction)
{
    scroll_region(static_cast<std::uint16_t>(window.top_row),
                  static_cast<std::uint16_t>(window.left_col),
                  static_cast<std::uint16_t>(window.bottom_row),
                  static_cast<std::uint16_t>(window.right_col), direction);
}

static void redraw_window(const ListWindow& window)
{
    clear_window(window);
    for (std::int32_t k = 0; k <= window.last_offset; ++k) {
        std::int32_t item = window.pick_top + k;
        if (item > window.count) {
            break;
        }
        draw_item(window, item);
    }
}

static void draw_highlight(const ListWindow& window)
{
    swap_colours();
    draw_item(window, window.choice);
    swap_colours();
}

// pick_top for a last page: count - last_offset, at least 1.
static std::int32_t last_page_top(const ListWindow& window)
{
    std::int32_t top = window.count - window.last_offset;
    return top < 1 ? 1 : top;
}

// An empty list shows its cleared window and has no item to fetch or choose;
// it still ends on Enter and Esc (and on another key when asked to).
static void show_empty_list(const ListWindow& window, std::int32_t* choice, std::uint16_t draw_only,
                            std::uint16_t exit_on_other_key)
{
    clear_window(window);
    *choice = 0;
    if (draw_only != 0) {
        return;
    }
    for (;;) {
        std::uint16_t key = read_list_key();
        if (key == key_esc || key == key_enter) {
            return;
        }
        bool handled = key == key_up || key == key_down || key == key_page_up ||
                       key == key_page_down || key == key_home || key == key_end;
        if (!handled && exit_on_other_key != 0) {
            return;
        }
    }
}

// pick_from_list; with a `given_key` other than 0, pick_from_list_key: the
// window is already drawn, the given key stands in for the one read and the
// call returns once its effect is drawn.
static void view_list(StringList* list, std::int16_t top_row, std::int16_t left_col,
                      std::int16_t bottom_row, std::int16_t right_col, std::int32_t* choice,
                      std::uint16_t draw_only, std::uint16_t exit_on_other_key,
                      std::uint16_t given_key)
{
    ListWindow window{};
    window.list = list;
    window.top_row = top_row;
    window.left_col = left_col;
    window.bottom_row = bottom_row;
    window.right_col = right_col;
    window.count = string_list_count(list);
    window.width = static_cast<std::int16_t>(right_col - left_col + 1);
    window.last_offset = bottom_row - top_row;
    if (window.count == 0) {
        pick_top() = 1;
        show_empty_list(window, choice, draw_only != 0 || given_key != 0 ? 1 : 0,
                        exit_on_other_key);
        return;
    }

    window.choice = *choice;
    if (window.choice < 1 || window.choice > window.count) {
        window.choice = 1;
    }
    if (window.choice == 1) {
        pick_top() = 1;
    }
    window.pick_top = static_cast<std::int32_t>(pick_top());
    // The current item is always shown: below the window it goes to the
    // first row, and so it does above it.
    if (window.choice - window.pick_top > window.last_offset || window.choice < window.pick_top) {
        window.pick_top = window.choice;
    }
    if (window.count < window.last_offset) {
        window.last_offset = window.count;
    }

    // One sync per key: the batch opens when a key has been taken and closes
    // once the highlight is drawn.
    bool redraw = true;
    bool drawn = given_key != 0;
    if (!drawn) {
        screen_begin_batch();
    }
    for (;;) {
        if (!drawn) {
            if (redraw) {
                redraw_window(window);
            }
            draw_highlight(window);
            screen_end_batch();
        }
        pick_top() = static_cast<std::uint32_t>(window.pick_top);
        *choice = window.choice;
        if (draw_only != 0 || (given_key != 0 && !drawn)) {
            return;
        }
        drawn = false;

        std::uint16_t key = given_key != 0 ? given_key : read_list_key();
        if (key == key_esc) {
            *choice = 0;
            return;
        }
        if (key == key_enter) {
            return;
        }
        screen_begin_batch();
        draw_item(window, window.choice);
        redraw = false;
        switch (key) {
        case key_down:
            if (window.choice < window.count) {
                ++window.choice;
                if (window.choice - window.pick_top > window.last_offset) {
                    scroll_window(window, 1);
                    ++window.pick_top;
                }
            }
            break;
        case key_up:
            if (window.choice > 1) {
                --window.choice;
                if (window.choice < window.pick_top) {
                    scroll_window(window, 0);
                    --window.pick_top;
                }
            }
            break;
        case key_page_down:
            window.pick_top += window.last_offset + 1;
            window.choice += window.last_offset + 1;
            if (window.choice > window.count) {
                window.choice = window.count;
            }
            if (window.pick_top + window.last_offset > window.count) {
                window.pick_top = last_page_top(window);
            }
            redraw = true;
            break;
        case key_page_up:
            window.pick_top -= window.last_offset + 1;
            window.choice -= window.last_offset + 1;
            if (window.pick_top < 1) {
                window.pick_top = 1;
            }
            if (window.choice < 1) {
                window.choice = 1;
            }
            redraw = true;
            break;
        case key_home:
            window.choice = 1;
            window.pick_top = 1;
            redraw = true;
            break;
        case key_end:
            window.choice = window.count;
            window.pick_top = last_page_top(window);
            redraw = true;
            break;
        default:
            // A change of the terminal's size is no key of the user's.
            if (exit_on_other_key != 0 && key != key_resize) {
                screen_end_batch();
                pick_top() = static_cast<std::uint32_t>(window.pick_top);
                *choice = window.choice;
                return;
            }
            break;
        }
    }
}

void pick_from_list(StringList* list, std::int16_t top_row, std::int16_t left_col,
                    std::int16_t bottom_row, std::int16_t right_col, std::int32_t* choice,
                    std::uint16_t draw_only, std::uint16_t exit_on_other_key)
{
    view_list(list, top_row, left_col, bottom_row, right_col, choice, draw_only, exit_on_other_key,
              0);
}

void pick_from_list_key(StringList* list, std::int16_t top_row, std::int16_t left_col,
                        std::int16_t bottom_row, std::int16_t right_col, std::int32_t* choice,
                        std::uint16_t key)
{
    if (key != 0) {
        view_list(list, top_row, left_col, bottom_row, right_col, choice, 0, 0, key);
    }
}

std::uint16_t key_waiting()
{
    return terminal_key_waiting();
}

std::uint16_t read_key()
{
    return terminal_read_key();
}
