// The keys' box: F1 shows it over the list and the next key takes it away.
// The keys carry the names the usage text gives them; a window shows the
// lines of what it has. Each key goes on one line with what it does where
// the list is wide enough, on two lines otherwise.
#include "screen/list_viewer_help.h"

#include "screen/text_screen.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace
{

enum class HelpNeeds : std::uint8_t { nothing, names, across };

struct HelpLine {
    std::string_view keys;
    std::string_view action;
    HelpNeeds needs;
};

constexpr HelpLine help_lines[] = {
    {"Up, k / Down, j", "previous / next entry", HelpNeeds::nothing},
    {"PgUp, b / PgDn, Space", "one page back / forward", HelpNeeds::nothing},
    {"Home, g / End, G", "first / last entry", HelpNeeds::nothing},
    {"Left, h / Right, l", "the lines 8 columns across", HelpNeeds::across},
    {"/ text Enter", "the next line with the text", HelpNeeds::names},
    {"n / N", "the next / previous one", HelpNeeds::names},
    {"& text Enter", "only the lines with the text", HelpNeeds::names},
    {"F1", "these keys; any key closes", HelpNeeds::nothing},
    {"Enter, Esc, q", "close", HelpNeeds::nothing},
};

// Columns between the box's frame and its text, and between the keys and
// what they do.
constexpr int inner_margin = 1;
constexpr int column_gap = 2;
constexpr int action_indent = 2;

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

// `text` at a row and column, cut to `width`.
static void write_at(int row, int column, std::string_view text, int width)
{
    set_cursor(static_cast<std::uint16_t>(column), static_cast<std::uint16_t>(row));
    const std::string cut(text.substr(0, static_cast<std::size_t>(std::max(width, 0))));
    write_field(text_from(cut));
}

void list_viewer_draw_help(const ListShowing& showing, const ListHooks& hooks)
{
    int lines = 0;
    int keys_width = 0;
    int action_width = 0;
    for (const HelpLine& line : help_lines) {
        if (line_shown(line, hooks)) {
            ++lines;
            keys_width = std::max(keys_width, static_cast<int>(line.keys.size()));
            action_width = std::max(action_width, static_cast<int>(line.action.size()));
        }
    }
    const Rect& area = showing.area;
    const int room = rect_width(area);
    const int one_line = keys_width + column_gap + action_width + 2 * inner_margin + 2;
    const bool two_lines = one_line > room;
    const int width = two_lines ? room : one_line;
    const int height = std::min<int>((two_lines ? 2 * lines : lines) + 2, rect_height(area));
    const Rect box{
        static_cast<std::uint16_t>(area.top + (rect_height(area) - height) / 2),
        static_cast<std::uint16_t>(area.left + (room - width) / 2),
        static_cast<std::uint16_t>(area.top + (rect_height(area) - height) / 2 + height - 1),
        static_cast<std::uint16_t>(area.left + (room - width) / 2 + width - 1)};
    draw_box(box_single, box_clear, box);
    if (height >= 2 && width >= 2) {
        draw_box(box_single, box_lines, box);
    }
    const int text_column = box.left + 1 + inner_margin;
    const int text_width = width - 2 - 2 * inner_margin;
    int row = box.top + 1;
    for (const HelpLine& line : help_lines) {
        if (!line_shown(line, hooks) || row >= box.bottom) {
            continue;
        }
        write_at(row, text_column, line.keys, text_width);
        if (two_lines) {
            ++row;
            if (row < box.bottom) {
                write_at(row, text_column + action_indent, line.action, text_width - action_indent);
            }
        } else {
            write_at(row, text_column + keys_width + column_gap, line.action,
                     text_width - keys_width - column_gap);
        }
        ++row;
    }
}
