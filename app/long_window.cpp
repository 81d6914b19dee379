#include "app/long_window.h"

#include "app/window_layout.h"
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

struct LongWindow {
    StringList* list;
    std::span<const ArchiveMark> marks;
    LongWindowLayout layout; // at the screen's size as laid out
};

static LongWindow window;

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

// The archive of the highlighted item: the last mark at or before it. An
// archive without lines shares its first item with the next, which holds it.
static std::string_view current_title(std::int32_t choice)
{
    if (window.marks.empty()) {
        return "";
    }
    const std::uint32_t item = static_cast<std::uint32_t>(std::max<std::int32_t>(choice, 1));
    auto after = std::upper_bound(
        window.marks.begin(), window.marks.end(), item,
        [](std::uint32_t n, const ArchiveMark& mark) { return n < mark.first_item; });
    return after == window.marks.begin() ? window.marks.front().title : (after - 1)->title;
}

// `text` at a column of an edge, in the title colours.
static void write_on_edge(std::uint16_t row, std::uint16_t column, std::string_view text)
{
    set_colours(text_from(window_colours.title));
    set_cursor(column, row);
    write_run(text, static_cast<int>(text.size()));
    set_colours(text_from(window_colours.frame));
}

// The top edge anew, then "[path]" from the title column, the path cut so
// that the closing bracket stands before the corner.
static void draw_title(std::int32_t choice)
{
    const LongWindowLayout& layout = window.layout;
    draw_box(box_double, box_lines, layout.title_edge);
    const std::size_t room =
        static_cast<std::size_t>(layout.title_edge.right - layout.title_column - 1);
    std::string title = "[";
    title += current_title(choice).substr(0, room);
    title += "]";
    write_on_edge(layout.title_edge.top, layout.title_column, title);
}

// The bottom edge anew, then "N/M" ending where the layout says.
static void draw_count(std::int32_t choice)
{
    const LongWindowLayout& layout = window.layout;
    draw_box(box_double, box_lines, layout.count_edge);
    const std::string count =
        std::to_string(choice) + "/" + std::to_string(string_list_count(window.list));
    const int start = layout.count_end_column - static_cast<int>(count.size());
    if (start >= 1) {
        write_on_edge(layout.count_edge.top, static_cast<std::uint16_t>(start), count);
    }
}

static void draw_around(const ListShowing& showing)
{
    draw_title(showing.view.choice);
    draw_count(showing.view.choice);
}

// The screen at the terminal's size, no smaller than the window can be.
static void take_terminal_size()
{
    int rows = 0;
    int columns = 0;
    terminal_size(&rows, &columns);
    screen_set_size(std::max(rows, smallest_rows), std::max(columns, smallest_columns));
    window.layout = long_window_layout(screen_row_count(), screen_column_count());
}

// The frame and its blank row at the present size; gives the list's place.
static Rect draw_frame()
{
    const LongWindowLayout& layout = window.layout;
    set_colours(text_from(window_colours.frame));
    draw_box(box_double, box_lines, layout.frame);
    set_cursor(layout.blank_row.left, layout.blank_row.top);
    write_run("", rect_width(layout.blank_row));
    return layout.list;
}

// After a resize: everything anew at the new size.
static Rect lay_out()
{
    take_terminal_size();
    return draw_frame();
}

void long_window_show(StringList* list, std::span<const ArchiveMark> marks)
{
    const int rows_before = screen_row_count();
    const int columns_before = screen_column_count();
    window = LongWindow{list, marks, {}};

    // The opening is one sync, as each key's drawing is.
    screen_begin_batch();
    take_terminal_size();
    const Rect saved = window.layout.saved;
    save_region(saved);
    ListShowing showing = list_viewer_open(list, draw_frame(), 0);
    draw_around(showing);
    screen_end_batch();
    list_viewer_run(showing, ListHooks{lay_out, draw_around, nullptr, nullptr, nullptr, false},
                    false);

    // The region goes back whole at the size it was saved at, then the
    // screen takes its size from before.
    set_colours(text_from(window_colours.closed));
    screen_set_size(rect_height(saved), rect_width(saved));
    restore_region();
    screen_set_size(rows_before, columns_before);
}
