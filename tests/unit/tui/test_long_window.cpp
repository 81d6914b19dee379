#include "model/model.h"
#include "out/messages.h"
#include "out/testing.h"
#include "runtime/memory.h"
#include "runtime/string_list.h"
#include "screen/colours.h"
#include "screen/list_viewer.h"
#include "screen/regions.h"
#include "screen/text_screen.h"
#include "support/test_terminal.h"
#include "tui/long_window.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// "bg+/b": bright cyan on blue; "n/bg": black on cyan.
constexpr ColourAttribute frame_colour = 0x1B;
constexpr ColourAttribute title_colour = 0x30;
constexpr ColourAttribute background = 0x4E;

// A long line as the walk builds it: the exact size in 12 columns, the date,
// the time and the whole name.
std::string long_line(std::uint64_t size, int day, const std::string& name)
{
    char head[64];
    std::snprintf(head, sizeof head, "%12llu 2024-03-%02d 10:%02d  ",
                  static_cast<unsigned long long>(size), day, day * 2);
    return head + name;
}

// An entry as the long window's sink keeps it in the model: its size,
// modified 2024-03-`day` at 10:(2 x `day`), and its name.
void keep_entry(std::uint64_t size, int day, const std::string& name, bool utf8)
{
    EntryFacts facts{};
    facts.name = {reinterpret_cast<const std::uint8_t*>(name.data()), name.size()};
    facts.header_name = facts.name;
    facts.name_source = utf8 ? NameSource::utf8_by_flag : NameSource::cp437;
    facts.uncompressed_size = facts.compressed_size = size;
    facts.uncompressed_known = facts.compressed_known = true;
    facts.mod_date = static_cast<std::uint16_t>((2024 - 1980) << 9 | 3 << 5 | day);
    facts.mod_time = static_cast<std::uint16_t>(10 << 11 | (day * 2) << 5);
    model_append(facts);
}

struct Archive {
    std::string path;
    int lines;
};

// The entries of all archives in the model, the lines the window shows for
// them and each archive's mark; the run's string list stays empty. Every
// fifth name is long enough to pass a 120-column row.
struct Listing {
    StringList* list;
    std::vector<std::string> lines;
    std::vector<ArchiveMark> marks;
};

Listing make_listing(std::initializer_list<Archive> archives)
{
    model_reset();
    Listing listing{string_list_create(), {}, {}};
    for (const Archive& archive : archives) {
        listing.marks.push_back(
            {static_cast<std::uint32_t>(listing.lines.size() + 1), archive.path});
        for (int k = 1; k <= archive.lines; ++k) {
            std::string name = archive.path.substr(0, 1) + "/entry" + std::to_string(k) + ".txt";
            if (k % 5 == 0) {
                name = "deep/" + std::string(180, static_cast<char>('a' + k % 26)) + "/" + name;
            }
            listing.lines.push_back(long_line(1000u * k, k % 28 + 1, name));
            keep_entry(1000u * k, k % 28 + 1, name, false);
        }
    }
    return listing;
}

// What the long window shows: `top` on the first list row, `current`
// highlighted, `title` over the top edge and the count on the bottom edge.
struct View {
    int rows;
    int columns;
    int top;
    int current;
    std::string title;
};

struct Screen {
    int rows;
    int columns;
    std::vector<std::uint8_t> chars;
    std::vector<ColourAttribute> attributes;
    std::vector<std::uint32_t> codes;
    void put(int row, int column, std::uint8_t character, ColourAttribute attribute,
             std::uint32_t code = 0)
    {
        chars[static_cast<std::size_t>(row * columns + column)] = character;
        attributes[static_cast<std::size_t>(row * columns + column)] = attribute;
        codes[static_cast<std::size_t>(row * columns + column)] = code;
    }
};

// The mark in the last column of a row whose line goes on past it.
constexpr std::uint32_t cut_mark = cell_code(U'\u2026', 1);

Screen expected_screen(const Listing& listing, const View& view)
{
    const int rows = view.rows, columns = view.columns;
    Screen screen{rows, columns,
                  std::vector<std::uint8_t>(static_cast<std::size_t>(rows * columns)),
                  std::vector<ColourAttribute>(static_cast<std::size_t>(rows * columns)),
                  std::vector<std::uint32_t>(static_cast<std::size_t>(rows * columns))};
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const bool top = row == 0, bottom = row == rows - 1;
            const bool left = column == 0, right = column == columns - 1;
            const std::uint8_t character = top && left       ? 0xC9
                                           : top && right    ? 0xBB
                                           : bottom && left  ? 0xC8
                                           : bottom && right ? 0xBC
                                           : top || bottom   ? 0xCD
                                           : left || right   ? 0xBA
                                                             : ' ';
            screen.put(row, column, character, frame_colour);
        }
    }
    const std::string bracketed = "[" + view.title + "]";
    for (std::size_t k = 0; k < bracketed.size(); ++k) {
        screen.put(0, 3 + static_cast<int>(k), static_cast<std::uint8_t>(bracketed[k]),
                   title_colour);
    }
    const std::string count =
        std::to_string(view.current) + "/" + std::to_string(listing.lines.size());
    for (std::size_t k = 0; k < count.size(); ++k) {
        const int column = columns - 3 - static_cast<int>(count.size()) + static_cast<int>(k);
        screen.put(rows - 1, column, static_cast<std::uint8_t>(count[k]), title_colour);
    }
    for (int row = 2; row <= rows - 2; ++row) {
        const int item = view.top + row - 2;
        const std::string line =
            item <= static_cast<int>(listing.lines.size()) ? listing.lines[item - 1] : "";
        const ColourAttribute attribute = item == view.current ? title_colour : frame_colour;
        for (int column = 1; column <= columns - 2; ++column) {
            const std::size_t at = static_cast<std::size_t>(column - 1);
            screen.put(row, column, at < line.size() ? static_cast<std::uint8_t>(line[at]) : ' ',
                       attribute);
        }
        if (line.size() > static_cast<std::size_t>(columns - 2)) {
            screen.put(row, columns - 2, '?', attribute, cut_mark);
        }
    }
    return screen;
}

// The terminal's last painted cells (the window just before it closed) are
// the expected screen, cell by cell.
void expect_shown(const Listing& listing, const View& view)
{
    const TerminalCells& shown = test_terminal().shown;
    ASSERT_EQ(shown.height, view.rows);
    ASSERT_EQ(shown.width, view.columns);
    const Screen expected = expected_screen(listing, view);
    for (int row = 0; row < view.rows; ++row) {
        for (int column = 0; column < view.columns; ++column) {
            const std::size_t cell = static_cast<std::size_t>(row * view.columns + column);
            ASSERT_EQ(shown.bytes[cell * 2], expected.chars[cell])
                << "row " << row << " column " << column << "\n"
                << test_terminal_shown_row(row);
            ASSERT_EQ(shown.bytes[cell * 2 + 1], expected.attributes[cell])
                << "row " << row << " column " << column;
            ASSERT_EQ(shown.codes[cell], expected.codes[cell])
                << "row " << row << " column " << column;
        }
    }
}

// A 25 x 80 screen of letters in the background colour, row by row.
std::vector<std::uint8_t> fill_default_screen()
{
    std::vector<std::uint8_t> cells;
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            const std::uint8_t character = static_cast<std::uint8_t>('a' + (row + column) % 26);
            screen_put(row, column, character, background);
            cells.push_back(character);
        }
    }
    return cells;
}

class LongWindow : public testing::Test
{
  protected:
    void SetUp() override
    {
        setup_memory(memory_program_units);
        test_terminal_reset();
        screen_reset();
        init_screen();
        set_colours(text_from(""));
        model_reset();
        before = fill_default_screen();
        screen_use_terminal(1);
    }
    void TearDown() override
    {
        set_colours(text_from(""));
        screen_reset();
    }

    // One window from a fresh start on a terminal of rows x columns: `keys`
    // (resizes among them), then Esc.
    void show(const Listing& listing, int rows, int columns,
              const std::vector<std::uint16_t>& keys = {})
    {
        test_terminal_set_size(rows, columns);
        for (const std::uint16_t key : keys) {
            test_terminal_push_keys({key});
        }
        test_terminal_push_keys({key_esc});
        long_window_show(listing.list, listing.marks);
    }

    std::vector<std::uint8_t> before;
};

TEST_F(LongWindow, FillsTheTerminalAtEverySize)
{
    const std::string long_path = "archives/" + std::string(150, 'p') + "/first.zip";
    // (terminal rows, columns, the window's rows, columns): a terminal past
    // the cells' capacity shows the window at the capacity.
    const struct {
        int terminal_rows, terminal_columns, rows, columns;
    } sizes[] = {{40, 120, 40, 120}, {23, 40, 23, 40}, {60, 200, 60, 200}, {300, 600, 256, 512}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.terminal_rows) + " x " +
                     std::to_string(size.terminal_columns));
        setup_memory(memory_program_units);
        const Listing listing = make_listing({{long_path, 30}, {"second.zip", 300}});
        show(listing, size.terminal_rows, size.terminal_columns);
        const std::size_t room = static_cast<std::size_t>(size.columns - 6);
        expect_shown(listing, {size.rows, size.columns, 1, 1, long_path.substr(0, room)});
    }
}

TEST_F(LongWindow, TitleFollowsTheHighlightedLine)
{
    // 40 rows give 37 list rows. "empty.zip" has no lines: its mark shares
    // item 31 with "third.zip", which holds it.
    const Listing listing =
        make_listing({{"dir/one.zip", 30}, {"empty.zip", 0}, {"third.zip", 25}});
    const std::uint16_t up = key_up, down = key_down;
    const struct {
        std::vector<std::uint16_t> keys;
        int top, current;
        std::string title;
    } steps[] = {
        {{}, 1, 1, "dir/one.zip"},
        {{key_end}, 19, 55, "third.zip"},
        {{key_end, up, up, up, up, up, up, up, up, up, up, up, up,
          up,      up, up, up, up, up, up, up, up, up, up, up},
         19,
         31,
         "third.zip"},
        {{key_end, key_page_up}, 1, 18, "dir/one.zip"},
        {{key_end, key_home}, 1, 1, "dir/one.zip"},
        {std::vector<std::uint16_t>(29, down), 1, 30, "dir/one.zip"},
        {std::vector<std::uint16_t>(30, down), 1, 31, "third.zip"},
        {{key_page_down}, 19, 38, "third.zip"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.keys.size()) + " keys to item " +
                     std::to_string(step.current));
        show(listing, 40, 120, step.keys);
        expect_shown(listing, {40, 120, step.top, step.current, step.title});
    }
}

// A key, or a change of the terminal's size when `rows` is not 0.
struct Action {
    std::uint16_t key;
    int rows;
    int columns;
};

std::vector<Action> keys_of(std::uint16_t key, int times)
{
    return std::vector<Action>(static_cast<std::size_t>(times), Action{key, 0, 0});
}

TEST_F(LongWindow, ResizeLaysOutAgainWithTheLineStillShown)
{
    const Listing listing = make_listing({{"a.zip", 60}, {"b.zip", 40}});
    // Each step adds its actions to those before it, and the window opens
    // anew on a 40 x 120 terminal (37 list rows) for all of them.
    const struct {
        std::vector<Action> actions;
        View view;
    } steps[] = {
        {keys_of(key_down, 40), {40, 120, 5, 41, "a.zip"}},
        {{{0, 24, 80}}, {24, 80, 21, 41, "a.zip"}},   // 21 rows: item 41 on the last
        {{{0, 50, 150}}, {50, 150, 21, 41, "a.zip"}}, // 47 rows: the same first item
        {keys_of(key_end, 1), {50, 150, 54, 100, "b.zip"}},
        {{{0, 60, 150}}, {60, 150, 44, 100, "b.zip"}}, // 57 rows, all of them filled
        {{{0, 10, 20}}, {10, 20, 94, 100, "b.zip"}},
        {{{0, 3, 10}}, {4, 16, 100, 100, "b.zip"}}, // below the smallest window
        {{{0, 40, 120}}, {40, 120, 64, 100, "b.zip"}},
        {keys_of(key_up, 70), {40, 120, 30, 30, "a.zip"}},
    };
    std::vector<Action> actions;
    for (const auto& step : steps) {
        actions.insert(actions.end(), step.actions.begin(), step.actions.end());
        SCOPED_TRACE("to " + std::to_string(step.view.rows) + " x " +
                     std::to_string(step.view.columns) + " after " +
                     std::to_string(actions.size()) + " actions");
        test_terminal_set_size(40, 120);
        for (const Action& action : actions) {
            if (action.rows != 0) {
                test_terminal_push_resize(action.rows, action.columns);
            } else {
                test_terminal_push_keys({action.key});
            }
        }
        test_terminal_push_keys({key_esc});
        long_window_show(listing.list, listing.marks);
        expect_shown(listing, step.view);
    }
}

TEST_F(LongWindow, OneSyncToOpenAndOnePerKey)
{
    const Listing listing = make_listing({{"a.zip", 60}, {"b.zip", 40}});
    test_terminal_set_size(40, 120);
    test_terminal_push_keys({key_down, key_end, key_page_up, 'x'});
    test_terminal_push_resize(30, 100);
    test_terminal_push_keys({key_up, key_enter});
    long_window_show(listing.list, listing.marks);
    EXPECT_EQ(test_terminal().enter_count, 1);
    EXPECT_EQ(test_terminal().show_count, 1 + 6);
    EXPECT_EQ(test_terminal().keys_read, 7);
}

TEST_F(LongWindow, ClosingPutsTheScreenBack)
{
    const Listing listing = make_listing({{"a.zip", 60}, {"b.zip", 40}});
    for (const std::uint16_t close : {key_enter, key_esc}) {
        SCOPED_TRACE(close);
        test_terminal_set_size(40, 120);
        test_terminal_push_keys({key_end});
        test_terminal_push_resize(24, 80);
        test_terminal_push_resize(50, 150);
        test_terminal_push_keys({key_up});
        // Smaller than the screen was before: the region still comes back whole.
        test_terminal_push_resize(10, 20);
        test_terminal_push_keys({close});
        long_window_show(listing.list, listing.marks);
        ASSERT_EQ(screen_row_count(), 25);
        ASSERT_EQ(screen_column_count(), 80);
        for (int row = 0; row < 25; ++row) {
            for (int column = 0; column < 80; ++column) {
                ASSERT_EQ(screen_char(row, column),
                          before[static_cast<std::size_t>(row * 80 + column)])
                    << row << "," << column;
                ASSERT_EQ(screen_attribute(row, column), background) << row << "," << column;
            }
        }
        EXPECT_EQ(saved_region_depth(), 0);
        EXPECT_EQ(screen_terminal_entered(), 0);
        const ColourSet colours = colour_set();
        EXPECT_EQ(colours.standard, 0x07);
        EXPECT_EQ(colours.enhanced, 0x70);
    }
}

TEST_F(LongWindow, EmptyListShowsTheLastArchiveAndNoItem)
{
    Listing listing{string_list_create(), {}, {{1, "first.zip"}, {1, "last.zip"}}};
    show(listing, 40, 120, {key_down, key_end});
    expect_shown(listing, {40, 120, 1, 0, "last.zip"});
    EXPECT_EQ(saved_region_depth(), 0);
}

// Entries with whole names in the model, as the window sinks keep them:
// each row shows the long line's head, then the name.
struct Named {
    std::string name;
    bool utf8;
};

Listing make_named(const std::vector<Named>& entries)
{
    model_reset();
    Listing listing{string_list_create(), {}, {{1, "n.zip"}}};
    for (const Named& entry : entries) {
        listing.lines.push_back(long_line(7, 9, "") + entry.name);
        keep_entry(7, 9, entry.name, entry.utf8);
    }
    return listing;
}

// The cells of the last painted screen's row `row` from `column` on, as the
// terminal shows them.
std::string shown_from(int row, int column)
{
    const TerminalCells& shown = test_terminal().shown;
    std::string text;
    const std::string whole = test_terminal_shown_row(row);
    // Count columns, not bytes: a wide character is one glyph over two.
    int at = 0;
    std::size_t byte = 0;
    while (at < column && byte < whole.size()) {
        const std::uint32_t code = shown.codes[row * shown.width + at];
        const unsigned char lead = static_cast<unsigned char>(whole[byte]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        at += cell_code_columns(code) == 2 ? 2 : 1;
        byte += length;
    }
    return whole.substr(byte);
}

ColourAttribute shown_attribute(int row, int column)
{
    const TerminalCells& shown = test_terminal().shown;
    return shown.bytes[(row * shown.width + column) * 2 + 1];
}

TEST_F(LongWindow, RightAndLeftScrollByEightWithTheCutEndsMarked)
{
    const std::string deep = "deep/" + std::string(300, 'd') + "/Makefile";
    const Listing listing = make_named({{deep, false}, {"short.txt", false}});
    const std::string head = long_line(7, 9, "");
    const struct {
        std::vector<std::uint16_t> keys;
        std::string first_row; // columns 1 to 78
        std::string second_row;
    } cases[] = {
        {{}, (head + deep).substr(0, 77) + "\u2026", (head + "short.txt").append(78 - 40, ' ')},
        {{key_right},
         "\u2026" + (head + deep).substr(9, 76) + "\u2026",
         "\u2026" + (head + "short.txt").substr(9).append(78 - 32, ' ')},
        {{'l', 'l', 'l', key_left},
         "\u2026" + (head + deep).substr(17, 76) + "\u2026",
         "\u2026" + (head + "short.txt").substr(17).append(78 - 24, ' ')},
        {{key_right, 'h', 'h'},
         (head + deep).substr(0, 77) + "\u2026",
         (head + "short.txt").append(78 - 40, ' ')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys.size());
        test_terminal_reset();
        screen_use_terminal(1);
        show(listing, 25, 80, c.keys);
        EXPECT_EQ(shown_from(2, 1).substr(0, c.first_row.size()), c.first_row);
        EXPECT_EQ(shown_from(3, 1).substr(0, c.second_row.size()), c.second_row);
    }
    // The whole name passes the line's 255 characters: its end comes into
    // view, and there Right stops.
    std::vector<std::uint16_t> rights(40, key_right);
    test_terminal_reset();
    screen_use_terminal(1);
    show(listing, 25, 80, rights);
    const std::string end = shown_from(2, 1);
    EXPECT_NE(end.find("/Makefile "), std::string::npos) << end;
    EXPECT_EQ(end.find("\u2026\u2551"), std::string::npos) << end;
}

TEST_F(LongWindow, ASearchMarksItsMatchOnEveryRowAndFindsTheHiddenTail)
{
    const std::string deep = "backports/" + std::string(240, 'x') + "/makefile";
    const Listing listing =
        make_named({{"a/Makefile.am", false}, {"b/notes.txt", false}, {deep, false}});
    const std::string head = long_line(7, 9, "");
    test_terminal_push_text("/makefile");
    show(listing, 25, 80, {key_enter});
    // The first match after item 1 is item 3, on its hidden tail; item 1's
    // match is marked too, in the highlight colours.
    const std::string bottom = test_terminal_shown_row(24);
    EXPECT_NE(bottom.find("3/3\u2550\u2550\u255d"), std::string::npos) << bottom;
    EXPECT_EQ(shown_attribute(4, 1), title_colour); // item 3 highlighted
    const int name_column = 1 + static_cast<int>(head.size());
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(shown_attribute(2, name_column + 2 + k), title_colour) << k;
    }
    EXPECT_EQ(shown_attribute(2, name_column + 1), frame_colour);
    EXPECT_EQ(shown_attribute(2, name_column + 10), frame_colour);
}

TEST_F(LongWindow, WideCharactersTakeTwoColumnsAndOtherLocalesShowCodePage437)
{
    const std::string cjk =
        "\xe4\xb8\xad\xe6\x96\x87/\xe6\x96\x87\xe4\xbb\xb6.txt/" + std::string(60, 'z');
    const Listing listing = make_named({{cjk, true}, {"caf\xc3\xa9", true}});
    const std::string head = long_line(7, 9, "");
    const int name_column = 1 + static_cast<int>(head.size());
    show(listing, 25, 80);
    EXPECT_EQ(shown_from(2, 1).substr(0, head.size() + 20), head + cjk.substr(0, 20));
    const TerminalCells& shown = test_terminal().shown;
    const std::uint32_t* codes = shown.codes + 2 * shown.width + name_column;
    EXPECT_EQ(codes[0], cell_code(U'\u4e2d', 2));
    EXPECT_EQ(codes[1], cell_wide_tail);
    EXPECT_EQ(codes[2], cell_code(U'\u6587', 2));
    EXPECT_EQ(shown.bytes[(2 * shown.width + name_column + 4) * 2], '/');
    // "é" is a code page 437 byte either way.
    EXPECT_EQ(shown.bytes[(3 * shown.width + name_column + 3) * 2], 0x82);

    test_terminal_reset();
    test_terminal_set_utf8(0);
    screen_use_terminal(1);
    show(listing, 25, 80, {key_right});
    EXPECT_EQ(shown_from(2, 1).substr(0, 1), "<");
    const std::string rest = shown_from(2, 1 + static_cast<int>(head.size()) - 8);
    EXPECT_EQ(rest.substr(0, 10), "??"
                                  "/??.txt/");
}

TEST_F(LongWindow, TheBottomEdgeSaysWhatTheWindowHasTo)
{
    const Listing listing = make_named({{"one.py", false}, {"two.c", false}, {"three.py", false}});
    const struct {
        std::string typed;
        std::vector<std::uint16_t> keys;
        std::string edge; // after the corner and two edge characters
    } cases[] = {

        {"/two", {key_enter}, "wrapped"},
        {"/zzz", {key_enter}, "not found"},
        // Item 2 does not pass: the next one that does is current.
        {"&py", {key_enter}, "filter: py  2/2"},
        {"&py", {key_enter, key_up}, "filter: py  1/2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        test_terminal_reset();
        screen_use_terminal(1);
        test_terminal_push_keys({key_down});
        test_terminal_push_text(c.typed);
        show(listing, 25, 80, c.keys);
        const std::string bottom = test_terminal_shown_row(24);
        const std::string edge =
            c.edge.front() == 'w' || c.edge.front() == 'n'
                ? bottom.substr(9, c.edge.size())
                : bottom.substr(bottom.size() - 9 - c.edge.size(), c.edge.size());
        EXPECT_EQ(edge, c.edge) << bottom;
    }
    // Messages held for after the window: the last, and how many more.
    messages_reset();
    messages_hold();
    message_about("a.zip", "cut off before its central directory");
    message_about("b.zip", "not a ZIP archive");
    test_terminal_reset();
    screen_use_terminal(1);
    show(listing, 25, 80);
    const std::string bottom = test_terminal_shown_row(24);
    EXPECT_EQ(bottom.substr(9, 32), "b.zip: not a ZIP archive (+1)\u2550") << bottom;
    messages_reset();
}

} // namespace
