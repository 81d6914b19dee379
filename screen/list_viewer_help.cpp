// The keys' box: F1 or ? shows it over the list. Every key of the list and
// of the prompt, with the names the man page gives them; a window shows the
// lines of what it has. Each key goes on one line with what it does where
// the box is wide enough for all of them so, on two lines otherwise; lines
// that do not fit the box's height go on to another page, and its bottom
// edge then says which page it shows and how to turn them.
#include "screen/list_viewer_help.h"

#include "screen/text_screen.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace
{

enum class HelpNeeds : std::uint8_t { nothing, names, across };

struct HelpLine {
    std::string_view keys;
    std::string_view action; // empty for a heading
    HelpNeeds needs;
};

constexpr HelpLine help_lines[] = {
    {"Up, k / Down, j", "previous / next entry", HelpNeeds::nothing},
    {"PgUp, b, Ctrl-B", "one page back", HelpNeeds::nothing},
    {"PgDn, Space, Ctrl-F", "one page forward", HelpNeeds::nothing},
    {"Ctrl-U / Ctrl-D", "half a page back / forward", HelpNeeds::nothing},
    {"Home, g / End, G", "first / last entry", HelpNeeds::nothing},
    {"N g or N G", "entry number N, as in 50g", HelpNeeds::nothing},
    {"Left, h / Right, l", "the lines 8 columns across", HelpNeeds::across},
    {"/ text Enter", "the next line with the text", HelpNeeds::names},
    {"n / N", "the next / previous one", HelpNeeds::names},
    {"& text Enter", "only the lines with the text", HelpNeeds::names},
    {"While / or & is typed:", "", HelpNeeds::names},
    {"  Left, Right, Home, End", "move in the text", HelpNeeds::names},
    {"  Up / Down", "the texts entered before", HelpNeeds::names},
    {"  Backspace / Delete", "erase before / at the cursor", HelpNeeds::names},
    {"  Ctrl-W / Ctrl-U", "erase a word / all of the text", HelpNeeds::names},
    {"  Esc", "close the prompt", HelpNeeds::names},
    {"Ctrl-L", "the whole screen anew", HelpNeeds::nothing},
    {"F1, ?", "these keys; other keys close", HelpNeeds::nothing},
    {"Enter, Esc, q, Q", "close", HelpNeeds::nothing},
};

// Columns between the box's frame and its text, and between the keys and
// what they do; how far a second line goes in.
constexpr int inner_margin = 1;
constexpr int column_gap = 2;
constexpr int action_indent = 2;

// The box for one showing: its rectangle, how its lines go, and the page
// each line shown is on.
struct HelpLayout {
    Rect box;
    bool two_lines;
    int keys_width;
    int pages;
    std::vector<const HelpLine*> lines;
    std::vector<int> page_of;
};

} // namespace

static bool line_shown(const HelpLine& line, const ListHooks& hooks)
{
    switch (line.needs) {
    case HelpNeeds::names:
        return hooks.name_of != nullptr;
    case HelpNeeds::across:
        return hooks.widest != nullptr;
    default:
        return true;
    }
}

static int rows_of(const HelpLine& line, bool two_lines)
{
    return two_lines && !line.action.empty() ? 2 : 1;
}

// Lines go on a page while they fit `inner_rows`; a line of two rows is not
// split between pages.
static int paginate(HelpLayout& layout, int inner_rows)
{
    int page = 0;
    int used = 0;
    int tallest = 0;
    for (const HelpLine* line : layout.lines) {
        const int rows = rows_of(*line, layout.two_lines);
        if (used > 0 && used + rows > inner_rows) {
            ++page;
            used = 0;
        }
        used += rows;
        tallest = std::max(tallest, used);
        layout.page_of.push_back(page);
    }
    layout.pages = page + 1;
    return std::min(tallest, inner_rows);
}

static HelpLayout help_layout(const Rect& area, const ListHooks& hooks)
{
    HelpLayout layout{};
    int action_width = 0;
    for (const HelpLine& line : help_lines) {
        if (line_shown(line, hooks)) {
            layout.lines.push_back(&line);
            layout.keys_width = std::max(layout.keys_width, static_cast<int>(line.keys.size()));
            action_width = std::max(action_width, static_cast<int>(line.action.size()));
        }
    }
    const int room = rect_width(area);
    const int one_line = layout.keys_width + column_gap + action_width + 2 * inner_margin + 2;
    layout.two_lines = one_line > room;
    const int width = layout.two_lines ? room : one_line;
    const int height = paginate(layout, std::max(rect_height(area) - 2, 1)) + 2;
    const int top = area.top + std::max(rect_height(area) - height, 0) / 2;
    const int left = area.left + (room - width) / 2;
    layout.box = Rect{static_cast<std::uint16_t>(top), static_cast<std::uint16_t>(left),
                      static_cast<std::uint16_t>(std::min(top + height - 1, int{area.bottom})),
                      static_cast<std::uint16_t>(left + width - 1)};
    return layout;
}

// `text` at a row and column, cut to `width`.
static void write_at(int row, int column, std::string_view text, int width)
{
    set_cursor(static_cast<std::uint16_t>(column), static_cast<std::uint16_t>(row));
    const std::string cut(text.substr(0, static_cast<std::size_t>(std::max(width, 0))));
    write_field(text_from(cut));
}

// Which page this is and the key that turns to the next (or back), over the
// box's bottom edge.
static void write_page_note(const HelpLayout& layout, int page)
{
    const Rect& box = layout.box;
    // Appended piece by piece: GCC 12 -O3 warns, wrongly, on a literal
    // joined in front of a number's text (-Wrestrict).
    std::string note(" ");
    note += std::to_string(page + 1);
    note += '/';
    note += std::to_string(layout.pages);
    note += ", ";
    note += page + 1 < layout.pages ? "Space: next " : "b: back ";
    const int room = rect_width(box) - 2;
    const int width = std::min(static_cast<int>(note.size()), room);
    write_at(box.bottom, box.right - width, note, width);
}

std::int32_t list_viewer_help_pages(const ListShowing& showing, const ListHooks& hooks)
{
    return help_layout(showing.area, hooks).pages;
}

void list_viewer_draw_help(const ListShowing& showing, const ListHooks& hooks)
{
    const HelpLayout layout = help_layout(showing.area, hooks);
    const Rect& box = layout.box;
    const int page = std::clamp(showing.help_page, 0, layout.pages - 1);
    draw_box(box_single, box_clear, box);
    if (rect_height(box) >= 2 && rect_width(box) >= 2) {
        draw_box(box_single, box_lines, box);
    }
    const int text_column = box.left + 1 + inner_margin;
    const int text_width = rect_width(box) - 2 - 2 * inner_margin;
    int row = box.top + 1;
    for (std::size_t k = 0; k < layout.lines.size(); ++k) {
        const HelpLine& line = *layout.lines[k];
        if (layout.page_of[k] != page || row >= box.bottom) {
            continue;
        }
        write_at(row, text_column, line.keys, text_width);
        if (layout.two_lines && !line.action.empty()) {
            ++row;
            if (row < box.bottom) {
                write_at(row, text_column + action_indent, line.action, text_width - action_indent);
            }
        } else if (!line.action.empty()) {
            write_at(row, text_column + layout.keys_width + column_gap, line.action,
                     text_width - layout.keys_width - column_gap);
        }
        ++row;
    }
    if (layout.pages > 1) {
        write_page_note(layout, page);
    }
}
