#include "tui/long_window.h"

#include "platform/terminal.h"
#include "runtime/text.h"
#include "screen/colours.h"
#include "screen/list_viewer_keys.h"
#include "screen/regions.h"
#include "screen/text_screen.h"
#include "tui/long_window_rows.h"
#include "tui/window_edges.h"
#include "tui/window_layout.h"
#include "tui/window_text.h"

#include <algorithm>
#include <string_view>

// The window keeps a frame, its blank row and one list row on any terminal;
// on one smaller still, the terminal shows what fits of it.
constexpr int smallest_rows = 4;
constexpr int smallest_columns = 16;

struct LongWindow {
    const std::vector<ArchiveMark>* marks;
    LongWindowLayout layout; // at the screen's size as laid out
    Rect saved;              // the screen saved at the opening
    int rows_before;         // the screen's size before the opening
    int columns_before;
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
static std::string_view current_title(std::uint32_t item)
{
    if (window.marks == nullptr || window.marks->empty()) {
        return "";
    }
    const std::vector<ArchiveMark>& marks = *window.marks;
    item = std::max<std::uint32_t>(item, 1);
    auto after = std::upper_bound(
        marks.begin(), marks.end(), item,
        [](std::uint32_t n, const ArchiveMark& mark) { return n < mark.first_item; });
    return after == marks.begin() ? marks.front().title : (after - 1)->title;
}

// The top edge anew, then "[path]" from the title column, the path cut so
// that the closing bracket stands before the corner.
static void draw_title(std::uint32_t item)
{
    const LongWindowLayout& layout = window.layout;
    draw_box(box_double, box_lines, layout.title_edge);
    const std::size_t room =
        static_cast<std::size_t>(layout.title_edge.right - layout.title_column - 1);
    std::string title = "[";
    title += current_title(item).substr(0, room);
    title += "]";
    set_colours(text_from(window_palette().title));
    set_cursor(layout.title_column, layout.title_edge.top);
    write_run(title, static_cast<int>(title.size()));
    set_colours(text_from(window_palette().frame));
}

static void draw_around(const ListShowing& showing)
{
    draw_title(list_current_item(showing));
    const LongWindowLayout& layout = window.layout;
    window_edges_draw(
        EdgePlace{layout.count_edge, layout.title_column, layout.count_end_column, true}, showing);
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
    set_colours(text_from(window_palette().frame));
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

Rect long_window_open(const std::vector<ArchiveMark>* marks, LongRowHead head)
{
    window.marks = marks;
    long_window_rows_use(head);
    window.rows_before = screen_row_count();
    window.columns_before = screen_column_count();
    take_terminal_size();
    window.saved = window.layout.saved;
    save_region(window.saved);
    return draw_frame();
}

ListHooks long_window_hooks()
{
    return ListHooks{lay_out,          draw_around,        long_window_draw_row,
                     window_item_path, long_window_widest, true,
                     window_item_count};
}

void long_window_close()
{
    // The region goes back whole at the size it was saved at, then the
    // screen takes its size from before.
    set_colours(text_from(window_palette().closed));
    screen_set_size(rect_height(window.saved), rect_width(window.saved));
    restore_region();
    screen_set_size(window.rows_before, window.columns_before);
}

void long_window_show(StringList* list, std::span<const ArchiveMark> marks, LongRowHead head)
{
    const std::vector<ArchiveMark> kept(marks.begin(), marks.end());
    const ListHooks hooks = long_window_hooks();
    // The opening is one sync, as each key's drawing is.
    screen_begin_batch();
    ListShowing showing = list_viewer_open(list, long_window_open(&kept, head), 0, hooks);
    draw_around(showing);
    screen_end_batch();
    list_viewer_run(showing, hooks, false);
    long_window_close();
    window.marks = nullptr;
}
