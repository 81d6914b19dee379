#include "app/long_window.h"

#include "platform/terminal.h"
#include "runtime/text.h"
#include "screen/colours.h"
#include "screen/list_viewer.h"
#include "screen/regions.h"
#include "screen/text_screen.h"

#include <algorithm>
#include <string_view>

// The window keeps a frame, its blank row and one list row on any terminal;
// on one smaller still, the terminal shows what fits of it.
constexpr int smallest_rows = 4;
constexpr int smallest_columns = 16;
constexpr int title_column = 3;
// The count ends with two edge characters between it and the corner, as the
// title starts with two after the other corner.
constexpr int count_end_gap = 3;

struct LongWindow {
    StringList* list;
    std::span<const ArchiveMark> marks;
    int rows; // the screen's size as laid out
    int columns;
    std::int32_t choice; // the viewer's; 0 before it starts and after Esc
};

static LongWindow window;

static const Text frame_colours = text_from("bg+/b,n/bg");
static const Text title_colours = text_from("n/bg,n/bg");

// Writes `bytes` into the cells from the cursor on, cut or padded with blanks
// to `width`; a text holds 255 characters, so a longer run goes in pieces.
static void write_run(std::string_view bytes, int width)
{
    for (int done = 0; done < width; done += text_capacity) {
        const int piece = std::min(width - done, static_cast<int>(text_capacity));
        const std::size_t start = static_cast<std::size_t>(done);
        const std::string_view part =
            start < bytes.size() ? bytes.substr(start, static_cast<std::size_t>(piece)) : "";
        write_field_width(static_cast<std::int16_t>(piece), text_from(part));
    }
}

static std::int16_t list_bottom()
{
    return static_cast<std::int16_t>(window.rows - 2);
}

static std::int16_t list_right()
{
    return static_cast<std::int16_t>(window.columns - 2);
}

// The archive of the highlighted item: the last mark at or before it. An
// archive without lines shares its first item with the next, which holds it.
static std::string_view current_title()
{
    if (window.marks.empty()) {
        return "";
    }
    const std::uint32_t item = static_cast<std::uint32_t>(std::max<std::int32_t>(window.choice, 1));
    auto after = std::upper_bound(
        window.marks.begin(), window.marks.end(), item,
        [](std::uint32_t n, const ArchiveMark& mark) { return n < mark.first_item; });
    return after == window.marks.begin() ? window.marks.front().title : (after - 1)->title;
}

// The top edge anew, then "[path]" from column 3, the path cut so that the
// closing bracket stands before the corner.
static void draw_title()
{
    draw_box(1, 0, static_cast<std::uint16_t>(window.columns - 2), 0, 1, 0);
    const std::size_t room = static_cast<std::size_t>(window.columns - 1 - title_column - 2);
    std::string title = "[";
    title += current_title().substr(0, room);
    title += "]";
    set_colours(title_colours);
    set_cursor(title_column, 0);
    write_run(title, static_cast<int>(title.size()));
    set_colours(frame_colours);
}

// The bottom edge anew, then "N/M" ending three columns before its right end.
static void draw_count()
{
    const std::uint16_t bottom = static_cast<std::uint16_t>(window.rows - 1);
    draw_box(1, 0, static_cast<std::uint16_t>(window.columns - 2), bottom, 1, bottom);
    const std::string count =
        std::to_string(window.choice) + "/" + std::to_string(string_list_count(window.list));
    const int start = window.columns - count_end_gap - static_cast<int>(count.size());
    if (start < 1) {
        return;
    }
    set_colours(title_colours);
    set_cursor(static_cast<std::uint16_t>(start), bottom);
    write_run(count, static_cast<int>(count.size()));
    set_colours(frame_colours);
}

// The screen at the terminal's size, no smaller than the window can be.
static void take_terminal_size()
{
    int rows = 0;
    int columns = 0;
    terminal_size(&rows, &columns);
    screen_set_size(std::max(rows, smallest_rows), std::max(columns, smallest_columns));
    window.rows = screen_row_count();
    window.columns = screen_column_count();
}

// The first item shown when the window has `rows` list rows: the one shown
// so far, moved as little as keeps the highlighted item in the window, and
// back so that no row stays empty while items above could fill it.
static std::uint32_t first_shown(std::int32_t rows)
{
    const std::int32_t count = string_list_count(window.list);
    const std::int32_t current = std::max<std::int32_t>(window.choice, 1);
    std::int32_t top = static_cast<std::int32_t>(pick_top());
    if (current < top) {
        top = current;
    }
    if (current > top + rows - 1) {
        top = current - rows + 1;
    }
    top = std::min(top, count - rows + 1);
    return static_cast<std::uint32_t>(std::max<std::int32_t>(top, 1));
}

// Everything at the present size: frame, blank row, title, count and list.
static void draw_window()
{
    set_colours(frame_colours);
    draw_box(1, 0, static_cast<std::uint16_t>(window.columns - 1),
             static_cast<std::uint16_t>(window.rows - 1), 0, 0);
    set_cursor(1, 1);
    write_run("", window.columns - 2);
    pick_top() = first_shown(list_bottom() - 2 + 1);
    pick_from_list(window.list, 2, 1, list_bottom(), list_right(), &window.choice, 1, 0);
    draw_title();
    draw_count();
}

void long_window_show(StringList* list, std::span<const ArchiveMark> marks)
{
    const int rows_before = screen_row_count();
    const int columns_before = screen_column_count();
    window = LongWindow{list, marks, 0, 0, 0};

    screen_begin_batch();
    take_terminal_size();
    const int saved_rows = window.rows;
    const int saved_columns = window.columns;
    save_region(0, 0, static_cast<std::uint16_t>(saved_rows - 1),
                static_cast<std::uint16_t>(saved_columns - 1));
    draw_window();
    screen_end_batch();

    // One sync per key: each key's drawing is one batch.
    for (;;) {
        const std::uint16_t key = read_list_key();
        if (key == key_esc || key == key_enter) {
            break;
        }
        screen_begin_batch();
        if (key == key_resize) {
            take_terminal_size();
            draw_window();
        } else {
            pick_from_list_key(list, 2, 1, list_bottom(), list_right(), &window.choice, key);
            draw_title();
            draw_count();
        }
        screen_end_batch();
    }

    // The region goes back whole at the size it was saved at, then the
    // screen takes its size from before.
    set_colours(text_from(""));
    screen_set_size(saved_rows, saved_columns);
    restore_region();
    screen_set_size(rows_before, columns_before);
}
