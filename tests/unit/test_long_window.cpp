/*
 * Tests the long window by comparing what the terminal last painted with a screen worked out here
 * from the same lines. A test builds a listing, sets the terminal's size, queues keys and resizes
 * and then calls long_window_show, which works through the queue until a closing key. After that
 * expect_shown checks characters and attributes against expected_screen. The queue has to be
 * complete before the window opens, as the call returns only once it has closed. Other tests count
 * the repaints and check that the screen beneath comes back.
 */
#include "app/long_window.h"
#include "runtime/memory.h"
#include "runtime/string_list.h"
#include "screen/colours.h"
#include "screen/list_viewer.h"
#include "screen/regions.h"
#include "screen/text_screen.h"
#include "support/test_terminal.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// "bg+/b": bright cyan on blue; "n/bg": black on cyan.
constexpr ColourAttribute frame_colour = 0x1B;
// Serves for the title, the count and the highlighted line alike.
constexpr ColourAttribute title_colour = 0x30;
// Differs from both window colours, so a cell the window left behind shows up by its attribute.
constexpr ColourAttribute background = 0x4E;

// A long line as the walk builds it: the exact size in 12 columns, the date,
// the time and the whole name.
std::string long_line(std::uint64_t size, int day, const std::string& name)
{
    // The head takes 12 + 1 + 10 + 1 + 5 + 2 = 31 characters, so a name starts at offset 31 of its
    // line.
    char head[64];
    std::snprintf(head, sizeof head, "%12llu 2024-03-%02d 10:%02d  ",
                  static_cast<unsigned long long>(size), day, day * 2);
    return head + name;
}

// An archive may have 0 lines; it then still gets a mark.
struct Archive {
    std::string path;
    int lines;
};

// The lines of all archives in one list and each archive's mark. Every
// fifth name is long enough to pass a 120-column row.
struct Listing {
    // Holds the same lines in the same order as `lines`, which is the copy the expected screen is
    // built from.
    StringList* list;
    std::vector<std::string> lines;
    std::vector<ArchiveMark> marks;
};

Listing make_listing(std::initializer_list<Archive> archives)
{
    Listing listing{string_list_create(), {}, {}};
    for (const Archive& archive : archives) {
        // A mark is the 1-based item number of the archive's first line, taken before its lines
        // are added. Archives of 30, 0 and 25 lines get the marks 1, 31 and 31.
        listing.marks.push_back(
            {static_cast<std::uint32_t>(listing.lines.size() + 1), archive.path});
        for (int k = 1; k <= archive.lines; ++k) {
            std::string name = archive.path.substr(0, 1) + "/entry" + std::to_string(k) + ".txt";
            if (k % 5 == 0) {
                // Entry 5 of "a.zip" becomes 31 + 5 + 180 + 1 + 12 = 229 characters, which also
                // passes the 198 text columns of a 200-column window.
                name = "deep/" + std::string(180, static_cast<char>('a' + k % 26)) + "/" + name;
            }
            listing.lines.push_back(long_line(1000u * k, k % 28 + 1, name));
            string_list_append(listing.list, text_from(listing.lines.back()));
        }
    }
    return listing;
}

// What the long window shows: `top` on the first list row, `current`
// highlighted, `title` over the top edge and the count on the bottom edge.
struct View {
    // The size is the window's, which may differ from the terminal's. Items count from 1, a
    // `current` of 0 means no item, and `title` is already cut to fit.
    int rows;
    int columns;
    int top;
    int current;
    std::string title;
};

// Cells lie row after row, and put does no range check, so callers keep row and column inside the
// size.
struct Screen {
    int rows;
    int columns;
    std::vector<std::uint8_t> chars;
    std::vector<ColourAttribute> attributes;
    void put(int row, int column, std::uint8_t character, ColourAttribute attribute)
    {
        chars[static_cast<std::size_t>(row * columns + column)] = character;
        attributes[static_cast<std::size_t>(row * columns + column)] = attribute;
    }
};

// Builds the screen in layers, frame first, then title, count and list rows, each written over the
// one before. `top` must be at least 1, because the line lookup guards only against items past the
// end.
Screen expected_screen(const Listing& listing, const View& view)
{
    const int rows = view.rows, columns = view.columns;
    Screen screen{rows, columns,
                  std::vector<std::uint8_t>(static_cast<std::size_t>(rows * columns)),
                  std::vector<ColourAttribute>(static_cast<std::size_t>(rows * columns))};
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const bool top = row == 0, bottom = row == rows - 1;
            const bool left = column == 0, right = column == columns - 1;
            // Corners are decided before edges, since a corner cell also satisfies the edge
            // conditions.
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
    // The opening bracket sits in column 3. A title of columns - 6 characters is the longest that
    // fits: at 40 columns, 34 characters and two brackets fill columns 3 to 38, just short of the
    // corner.
    const std::string bracketed = "[" + view.title + "]";
    for (std::size_t k = 0; k < bracketed.size(); ++k) {
        screen.put(0, 3 + static_cast<int>(k), static_cast<std::uint8_t>(bracketed[k]),
                   title_colour);
    }
    const std::string count =
        std::to_string(view.current) + "/" + std::to_string(listing.lines.size());
    for (std::size_t k = 0; k < count.size(); ++k) {
        // The count is aligned to the right and ends in column columns - 4. "41/100" at 120
        // columns takes columns 111 to 116.
        const int column = columns - 3 - static_cast<int>(count.size()) + static_cast<int>(k);
        screen.put(rows - 1, column, static_cast<std::uint8_t>(count[k]), title_colour);
    }
    // Row 1 stays blank between the top edge and the list, which leaves rows - 3 list rows: 37 of
    // 40.
    for (int row = 2; row <= rows - 2; ++row) {
        const int item = view.top + row - 2;
        const std::string line =
            item <= static_cast<int>(listing.lines.size()) ? listing.lines[item - 1] : "";
        // The highlight covers the full width between the side edges, blanks after a short line
        // included. With `current` at 0 no row matches, as items start at 1.
        const ColourAttribute attribute = item == view.current ? title_colour : frame_colour;
        for (int column = 1; column <= columns - 2; ++column) {
            const std::size_t at = static_cast<std::size_t>(column - 1);
            // A line is cut at columns - 2 characters or padded with blanks to that width.
            screen.put(row, column, at < line.size() ? static_cast<std::uint8_t>(line[at]) : ' ',
                       attribute);
        }
    }
    return screen;
}

// The terminal's last painted cells (the window just before it closed) are
// the expected screen, cell by cell.
void expect_shown(const Listing& listing, const View& view)
{
    const TerminalCells& shown = test_terminal().shown;
    // The sizes must agree before the loops index the painted cells. A failed assert leaves only
    // this helper; the calling test goes on.
    ASSERT_EQ(shown.height, view.rows);
    ASSERT_EQ(shown.width, view.columns);
    const Screen expected = expected_screen(listing, view);
    for (int row = 0; row < view.rows; ++row) {
        for (int column = 0; column < view.columns; ++column) {
            const std::size_t cell = static_cast<std::size_t>(row * view.columns + column);
            // A painted cell is two bytes, the character and then its attribute.
            ASSERT_EQ(shown.bytes[cell * 2], expected.chars[cell])
                << "row " << row << " column " << column << "\n"
                << test_terminal_shown_row(row);
            ASSERT_EQ(shown.bytes[cell * 2 + 1], expected.attributes[cell])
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
            // The letter changes from each cell to the next along a row and down a column, so a
            // screen put back one row or one column off would not match.
            const std::uint8_t character = static_cast<std::uint8_t>('a' + (row + column) % 26);
            screen_put(row, column, character, background);
            cells.push_back(character);
        }
    }
    return cells;
}

// Gives each test fresh memory, a reset terminal and a known screen of letters for the window to
// cover.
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
        before = fill_default_screen();
        // Comes after the fill, so `before` describes the screen as the window finds it.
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
        // The closing key goes last, because the window keeps reading until it gets one.
        test_terminal_push_keys({key_esc});
        long_window_show(listing.list, listing.marks);
    }

    // The 25 x 80 characters from before the window opened, with a cell at row * 80 + column.
    std::vector<std::uint8_t> before;
};

TEST_F(LongWindow, FillsTheTerminalAtEverySize)
{
    // 169 characters: cut to 34 at 40 columns and to 114 at 120, whole at 200 and 512.
    const std::string long_path = "archives/" + std::string(150, 'p') + "/first.zip";
    // (terminal rows, columns, the window's rows, columns): a terminal past
    // the cells' capacity shows the window at the capacity.
    const struct {
        int terminal_rows, terminal_columns, rows, columns;
    } sizes[] = {{40, 120, 40, 120}, {23, 40, 23, 40}, {60, 200, 60, 200}, {300, 600, 256, 512}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.terminal_rows) + " x " +
                     std::to_string(size.terminal_columns));
        // Each size builds its own listing of 330 lines, so memory is set up again before the list
        // is created.
        setup_memory(memory_program_units);
        const Listing listing = make_listing({{long_path, 30}, {"second.zip", 300}});
        show(listing, size.terminal_rows, size.terminal_columns);
        // Six columns are not available to the title: three before the opening bracket, the two
        // brackets and the right corner.
        const std::size_t room = static_cast<std::size_t>(size.columns - 6);
        expect_shown(listing, {size.rows, size.columns, 1, 1, long_path.substr(0, room)});
    }
}

// The title names the last archive whose mark is not past the highlighted item, so at item 31
// "third.zip" wins over "empty.zip".
TEST_F(LongWindow, TitleFollowsTheHighlightedLine)
{
    // 40 rows give 37 list rows. "empty.zip" has no lines: its mark shares
    // item 31 with "third.zip", which holds it.
    const Listing listing =
        make_listing({{"dir/one.zip", 30}, {"empty.zip", 0}, {"third.zip", 25}});
    const std::uint16_t up = key_up, down = key_down;
    // Each step opens the window anew, so its keys start from item 1. With 55 items the last
    // possible top is 55 - 37 + 1 = 19. Page up from item 55 goes to 55 - 37 = 18 with top held at
    // 1; page down from item 1 goes to 38 with top held at 19.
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
    // Not looked at when `rows` is set.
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
        // Top moves only as far as needed. After 40 downs item 41 is on the last of 37 rows, so
        // top is 5; with 21 rows it must be 41 - 21 + 1 = 21. Growing to 57 rows at the end of the
        // list pulls top back to 100 - 57 + 1 = 44, leaving no blank rows.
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
            // Resizes and keys are queued in the order of the steps, so a key acts on the size set
            // just before it.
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
    // One for opening and one for each of down, end, page up, 'x', the resize and up. The 'x'
    // counts although it is no movement key, and the closing enter adds none.
    EXPECT_EQ(test_terminal().show_count, 1 + 6);
    // The resize is read like a key: four keys, the resize, up and enter.
    EXPECT_EQ(test_terminal().keys_read, 7);
}

TEST_F(LongWindow, ClosingPutsTheScreenBack)
{
    const Listing listing = make_listing({{"a.zip", 60}, {"b.zip", 40}});
    // The second pass opens over the screen that the first one put back, without a new fill, so an
    // error in the first restore would carry over.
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
        // The size is checked first, as the cell loops rely on 25 x 80.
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
        // Regions saved while the window was open must have been taken off again, and the terminal
        // left.
        EXPECT_EQ(saved_region_depth(), 0);
        EXPECT_EQ(screen_terminal_entered(), 0);
        const ColourSet colours = colour_set();
        // The colour pair in force after closing must not be the window's own 0x1B and 0x30.
        EXPECT_EQ(colours.standard, 0x07);
        EXPECT_EQ(colours.enhanced, 0x70);
    }
}

TEST_F(LongWindow, EmptyListShowsTheLastArchiveAndNoItem)
{
    // Both marks point at item 1, which does not exist; the later mark gives the title.
    Listing listing{string_list_create(), {}, {{1, "first.zip"}, {1, "last.zip"}}};
    show(listing, 40, 120, {key_down, key_end});
    // Down and end leave `current` at 0, so the count reads "0/0" and no row is highlighted.
    expect_shown(listing, {40, 120, 1, 0, "last.zip"});
    EXPECT_EQ(saved_region_depth(), 0);
}

} // namespace
