// The long window's rows: each model entry's head as its form writes it,
// then its whole path as the terminal shows names (window_text.h). A row
// shows the columns from where it is scrolled across to the window's width,
// a mark in its last column when it goes on past it and in its first when
// it is scrolled from its start; the part of the name a search found is in
// the other colours.
#include "tui/long_window_rows.h"

#include "model/model.h"
#include "out/entry_line.h"
#include "out/verbose_form.h"
#include "platform/terminal.h"
#include "platform/terminal_cells.h"
#include "screen/colours.h"
#include "screen/text_screen.h"
#include "tui/window_edges.h"
#include "tui/window_text.h"

#include <algorithm>
#include <string>

namespace
{

// One row composed in full, before it is cut to the window.
struct ComposedRow {
    WindowCells cells;
    std::u32string name;     // the name's code points, as the search looks in them
    std::size_t name_first;  // the index in cells.starts of the name's first code point
    std::size_t match_begin; // cells of the search's match; begin == end for none
    std::size_t match_end;
};

struct LongRows {
    LongRowHead head;
    ComposedRow composed;
    std::string path; // a nested entry's whole path, put together
    std::vector<ScreenCell> visible;
    std::vector<bool> matched;
};

} // namespace

static LongRows rows;

void long_window_rows_use(LongRowHead head)
{
    rows.head = head;
}

// The head of entry `item`'s line, as its form writes it, and its whole path
// after it, into `rows.composed`.
static void compose(std::uint32_t item)
{
    ComposedRow& composed = rows.composed;
    window_cells_clear(composed.cells);
    composed.name.clear();
    composed.name_first = 0;
    if (item == 0 || item > model_count()) {
        return;
    }
    char head[verbose_head_capacity];
    std::size_t length = 0;
    if (rows.head == LongRowHead::verbose) {
        length = verbose_line_head(head, model_facts(item));
    } else {
        length = long_line_head_of(head, model_facts(item));
    }
    window_byte_cells(composed.cells, std::string_view(head, length), nullptr);
    composed.name_first = composed.cells.starts.size();
    const ModelName path = window_item_path_bytes(item, rows.path);
    window_name_cells(composed.cells, path.bytes, path.utf8, composed.name);
}

// The cells of the search's match in the composed name, if there is one.
static void find_match(const ListPattern& pattern)
{
    ComposedRow& composed = rows.composed;
    composed.match_begin = composed.match_end = 0;
    const std::size_t at =
        pattern.text.empty() ? std::u32string::npos : list_find(composed.name, pattern);
    if (at == std::u32string::npos) {
        return;
    }
    const std::vector<std::uint32_t>& starts = composed.cells.starts;
    const std::size_t first = composed.name_first + at;
    const std::size_t after = first + pattern.sought.size();
    composed.match_begin = starts[first];
    composed.match_end = after < starts.size() ? starts[after] : composed.cells.cells.size();
}

static bool wide_lead(const ScreenCell& cell)
{
    return cell.code != 0 && cell.code != cell_wide_tail && cell_code_columns(cell.code) == 2;
}

// The mark in a row's first or last column for what goes on past it.
static ScreenCell cut_mark(bool at_start)
{
    if (terminal_utf8() != 0) {
        return ScreenCell{0, cell_code(U'\u2026', 1)};
    }
    return ScreenCell{static_cast<std::uint8_t>(at_start ? '<' : '>'), 0};
}

// The window's `width` columns of the composed row from `across` on, into
// `visible` and `matched`: no half of a wide character, the cut ends marked.
static void cut_to_window(std::size_t across, std::size_t width)
{
    const ComposedRow& composed = rows.composed;
    std::vector<ScreenCell>& visible = rows.visible;
    std::vector<bool>& matched = rows.matched;
    const std::vector<ScreenCell>& cells = composed.cells.cells;
    const ScreenCell blank{' ', 0};
    visible.assign(width, blank);
    matched.assign(width, false);
    for (std::size_t k = 0; k < width && across + k < cells.size(); ++k) {
        visible[k] = cells[across + k];
        matched[k] = across + k >= composed.match_begin && across + k < composed.match_end;
    }
    if (width == 0) {
        return;
    }
    if (visible[0].code == cell_wide_tail) {
        visible[0] = blank;
    }
    if (wide_lead(visible[width - 1])) {
        visible[width - 1] = blank;
    }
    if (cells.size() > across + width) {
        if (visible[width - 1].code == cell_wide_tail && width >= 2) {
            visible[width - 2] = blank;
        }
        visible[width - 1] = cut_mark(false);
        matched[width - 1] = false;
    }
    if (across > 0) {
        if (wide_lead(visible[0]) && width >= 2) {
            visible[1] = blank;
        }
        visible[0] = cut_mark(true);
        matched[0] = false;
    }
}

void long_window_draw_row(const ListShowing& showing, int row, std::uint32_t item, bool highlighted)
{
    compose(item);
    find_match(showing.found);
    const std::size_t width = rect_width(showing.area);
    cut_to_window(static_cast<std::size_t>(showing.across), width);
    set_cursor(showing.area.left, static_cast<std::uint16_t>(row));
    // Runs of one colour: a match in the mark's colours, the highlighted
    // row's in the second of them.
    std::size_t from = 0;
    while (from < width) {
        std::size_t to = from + 1;
        while (to < width && rows.matched[to] == rows.matched[from]) {
            ++to;
        }
        if (rows.matched[from]) {
            set_colours(text_from(window_palette().mark));
        }
        if (highlighted) {
            swap_colours();
        }
        write_composed(rows.visible.data() + from, static_cast<int>(to - from));
        if (highlighted) {
            swap_colours();
        }
        if (rows.matched[from]) {
            set_colours(text_from(window_palette().frame));
        }
        from = to;
    }
}

std::int32_t long_window_widest(const ListShowing& showing)
{
    std::size_t widest = 0;
    const std::int32_t last =
        std::min(showing.view.top + showing.view.rows - 1, showing.view.count);
    for (std::int32_t position = showing.view.top; position <= last; ++position) {
        compose(list_shown_item(showing.shown, position));
        widest = std::max(widest, rows.composed.cells.cells.size());
    }
    return static_cast<std::int32_t>(widest);
}
