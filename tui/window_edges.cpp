#include "tui/window_edges.h"

#include "out/messages.h"
#include "platform/terminal.h"
#include "platform/terminal_cells.h"
#include "screen/colours.h"
#include "screen/list_prompt.h"
#include "screen/regions.h"
#include "screen/text_screen.h"
#include "tui/window_text.h"

#include <algorithm>

struct WindowEdges {
    bool reading;
    std::uint64_t entries;
    std::uint64_t bytes;
};

static WindowEdges edges;

// Edge characters kept between the texts on the left and on the right.
constexpr std::size_t text_gap = 2;

const WindowColours& window_palette()
{
    if (terminal_no_colour() != 0) {
        return window_colours_plain;
    }
    return screen_adapter_kind() == AdapterKind::monochrome ? window_colours_mono : window_colours;
}

void window_edges_progress(bool reading, std::uint64_t entries, std::uint64_t bytes)
{
    edges = WindowEdges{reading, entries, bytes};
}

// A whole number with a comma between each group of three digits.
static std::string grouped(std::uint64_t number)
{
    const std::string digits = std::to_string(number);
    std::string text;
    for (std::size_t k = 0; k < digits.size(); ++k) {
        if (k > 0 && (digits.size() - k) % 3 == 0) {
            text += ',';
        }
        text += digits[k];
    }
    return text;
}

// Bytes in decimal megabytes, or kilobytes below one megabyte.
static std::string size_text(std::uint64_t bytes)
{
    constexpr std::uint64_t kilo = 1000;
    constexpr std::uint64_t mega = 1000 * 1000;
    if (bytes < mega) {
        return grouped((bytes + kilo - 1) / kilo) + " kB";
    }
    return grouped(bytes / mega) + " MB";
}

std::string window_edges_reading_text(std::uint64_t entries, std::uint64_t bytes)
{
    std::string text = terminal_utf8() != 0 ? "reading\u2026 " : "reading... ";
    text += grouped(entries) + (entries == 1 ? " entry" : " entries");
    if (bytes > 0) {
        text += ", " + size_text(bytes);
    }
    return text;
}

// The cells of `text` (UTF-8), at most `columns` of them: the first ones, or
// with `keep_end` the last ones; a wide character is never cut in two.
static std::vector<ScreenCell> fitted(std::string_view text, std::size_t columns, bool keep_end)
{
    WindowCells cells;
    window_cells_append(cells, window_utf8_code_points(text));
    const std::size_t total = cells.cells.size();
    if (total <= columns) {
        return cells.cells;
    }
    std::size_t from = 0;
    std::size_t to = total;
    for (const std::uint32_t start : cells.starts) {
        if (keep_end && total - start <= columns) {
            from = start;
            break;
        }
        if (!keep_end && start <= columns) {
            to = start;
        }
    }
    if (keep_end && from == 0) {
        from = total;
    }
    return std::vector<ScreenCell>(cells.cells.begin() + static_cast<std::ptrdiff_t>(from),
                                   cells.cells.begin() + static_cast<std::ptrdiff_t>(to));
}

static void write_cells_at(const Rect& edge, int column, const std::vector<ScreenCell>& cells)
{
    if (cells.empty()) {
        return;
    }
    set_colours(text_from(window_palette().title));
    set_cursor(static_cast<std::uint16_t>(column), edge.top);
    write_composed(cells.data(), static_cast<int>(cells.size()));
    set_colours(text_from(window_palette().frame));
}

// What the left of the edge says when no prompt is open, in `room`
// columns: the search's notice, or the last message cut to leave room for
// how many more there are.
static std::vector<ScreenCell> left_cells(const ListShowing& showing, std::size_t room)
{
    if (showing.notice != ListNotice::none) {
        return fitted(showing.notice == ListNotice::wrapped ? "wrapped" : "not found", room, false);
    }
    const std::string more =
        messages_held_count() > 1 ? " (+" + std::to_string(messages_held_count() - 1) + ")" : "";
    if (more.size() >= room) {
        return fitted(messages_last_held(), room, false);
    }
    std::vector<ScreenCell> cells = fitted(messages_last_held(), room - more.size(), false);
    const std::vector<ScreenCell> tail = fitted(more, more.size(), false);
    cells.insert(cells.end(), tail.begin(), tail.end());
    return cells;
}

// What the right of the edge says: the filter and the counter.
static std::string right_text(const EdgePlace& place, const ListShowing& showing)
{
    std::string text;
    if (showing.shown.filtered) {
        text = "filter: " + window_utf8_of(showing.shown.filter.text);
    }
    std::string counter;
    if (edges.reading) {
        counter = window_edges_reading_text(edges.entries, edges.bytes);
    } else if (place.counter) {
        counter = std::to_string(showing.view.choice) + "/" + std::to_string(showing.view.count);
    }
    if (!text.empty() && !counter.empty()) {
        text += "  ";
    }
    return text + counter;
}

// The mark where a long prompt is cut: "…", or "<" and ">" where the locale
// has none.
static ScreenCell cut_mark(bool at_start)
{
    if (terminal_utf8() != 0) {
        return ScreenCell{0, cell_code(U'\u2026', 1)};
    }
    return ScreenCell{static_cast<std::uint8_t>(at_start ? '<' : '>'), 0};
}

// The prompt's "/" or "&", the part of its text that fits, and the cursor
// where it stands in the text.
static void draw_prompt(const EdgePlace& place, const ListShowing& showing, std::size_t room)
{
    WindowCells text;
    window_cells_append(text, showing.prompt.text);
    text.starts.push_back(static_cast<std::uint32_t>(text.cells.size()));
    const ListPromptShown shown =
        list_prompt_shown(text.starts, list_prompt_cursor(showing.prompt), room);
    const std::uint8_t kind = showing.prompt.kind == ListPromptKind::filter ? '&' : '/';
    std::vector<ScreenCell> cells{ScreenCell{kind, 0}};
    if (shown.start_cut) {
        cells.push_back(cut_mark(true));
    }
    cells.insert(cells.end(), text.cells.begin() + static_cast<std::ptrdiff_t>(shown.from),
                 text.cells.begin() + static_cast<std::ptrdiff_t>(shown.to));
    if (shown.end_cut) {
        cells.push_back(cut_mark(false));
    }
    write_cells_at(place.edge, place.first_column, cells);
    set_cursor(static_cast<std::uint16_t>(place.first_column + shown.cursor_column),
               place.edge.top);
    show_cursor();
}

void window_edges_draw(const EdgePlace& place, const ListShowing& showing)
{
    set_colours(text_from(window_palette().frame));
    draw_box(box_double, box_lines, place.edge);
    const std::size_t room =
        place.end_column > place.first_column ? place.end_column - place.first_column : 0;
    if (showing.prompt.kind != ListPromptKind::none) {
        draw_prompt(place, showing, room);
        return;
    }
    hide_cursor();
    const std::vector<ScreenCell> right = fitted(right_text(place, showing), room, true);
    write_cells_at(place.edge, static_cast<int>(place.end_column - right.size()), right);
    const std::size_t taken = right.empty() ? 0 : right.size() + text_gap;
    if (room > taken) {
        write_cells_at(place.edge, place.first_column, left_cells(showing, room - taken));
    }
}
