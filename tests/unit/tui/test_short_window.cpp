/*
 * Checks the short window cell by cell: its fixed rectangles, the frame and title it draws, what a
 * closed window leaves behind, and what its bottom edge shows. The fixture fills the screen with a
 * known pattern; a test then runs the window, with any keys queued beforehand on the test
 * terminal, and reads the cells back. Saved regions, colours, held messages and progress are state
 * outside the window, so a test that opens one without closing it must restore the region itself.
 */
#include "out/messages.h"
#include "out/testing.h"
#include "runtime/memory.h"
#include "runtime/string_list.h"
#include "screen/colours.h"
#include "screen/list_viewer.h"
#include "screen/regions.h"
#include "screen/text_screen.h"
#include "support/test_terminal.h"
#include "tui/short_window.h"
#include "tui/window_edges.h"
#include "tui/window_layout.h"

#include <array>
#include <gtest/gtest.h>
#include <string>

// "bg+/b": bright cyan on blue; "n/bg": black on cyan.
constexpr ColourAttribute frame_colour = 0x1B;
constexpr ColourAttribute title_colour = 0x30;
constexpr ColourAttribute background = 0x4E;

namespace
{

// One copy of the 25 by 80 screen, 2000 cells. Both arrays use the index row * 80 + column, so row
// 22, column 3 is element 1763.
struct Cells {
    std::array<std::uint8_t, 2000> characters;
    std::array<ColourAttribute, 2000> attributes;
};

Cells cells_now()
{
    Cells cells{};
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            cells.characters[row * 80 + column] = screen_char(row, column);
            cells.attributes[row * 80 + column] = screen_attribute(row, column);
        }
    }
    return cells;
}

// Both ends of a rectangle belong to it: columns 1 to 38 are 38 columns, and a blank row with top
// and bottom both 1 is one row high.
bool inside(const Rect& rect, int row, int column)
{
    return row >= rect.top && row <= rect.bottom && column >= rect.left && column <= rect.right;
}

} // namespace

class Window : public testing::Test
{
  protected:
    void SetUp() override
    {
        setup_memory(memory_program_units);
        screen_reset();
        init_screen();
        test_terminal_reset();
        set_colours(text_from(""));
        // A screen full of something else, so every cell the window changes
        // and every cell it leaves alone can be told apart.
        for (int row = 0; row < 25; ++row) {
            for (int column = 0; column < 80; ++column) {
                // Neighbouring cells differ in both directions, so text shifted by one row or
                // column is noticed. The letters wrap after 'z': row 1, column 25 gives 26 % 26,
                // an 'a' again.
                screen_put(row, column, static_cast<std::uint8_t>('a' + (row + column) % 26),
                           background);
            }
        }
    }
};

TEST(ShortWindowLayout, TheRectanglesOfTheWindow)
{
    // The saved region holds the frame, which holds the blank row and the
    // list; the list has 20 rows of 38 columns, as wide as an entry line.
    EXPECT_EQ(short_window.saved, (Rect{0, 0, 24, 41}));
    EXPECT_EQ(short_window.frame, (Rect{0, 0, 22, 39}));
    EXPECT_EQ(short_window.blank_row, (Rect{1, 1, 1, 38}));
    EXPECT_EQ(short_window.list, (Rect{2, 1, 21, 38}));
    EXPECT_EQ(short_window.title_row, 0);
    EXPECT_EQ(short_window.title_column, 3);
}

TEST_F(Window, FrameTitleAndBlankRowCellByCell)
{
    const Cells before = cells_now();
    short_window_draw(text_from("ARCHIVE.ZIP"));
    const std::string title = "[ARCHIVE.ZIP]";
    const Rect& frame = short_window.frame;
    const int title_row = short_window.title_row;
    const int title_column = short_window.title_column;
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            // Starts from the cell as it was. The list rows and the saved cells outside the frame
            // keep this expectation, since the draw alone paints neither.
            std::uint8_t character = before.characters[row * 80 + column];
            ColourAttribute attribute = background;
            const bool top = row == frame.top, bottom = row == frame.bottom;
            const bool left = column == frame.left, right = column == frame.right;
            const bool on_frame = inside(frame, row, column) && (top || bottom || left || right);
            // The title is tested before the frame because it replaces part of the top edge: 13
            // characters from column 3 cover columns 3 to 15.
            if (row == title_row && column >= title_column &&
                column < title_column + static_cast<int>(title.size())) {
                character = static_cast<std::uint8_t>(title[column - title_column]);
                attribute = title_colour;
            } else if (on_frame) {
                // Corners are chosen first, since a corner also satisfies the top or bottom test
                // below. What is left over is a side.
                character = top && left       ? 0xC9
                            : top && right    ? 0xBB
                            : bottom && left  ? 0xC8
                            : bottom && right ? 0xBC
                            : top || bottom   ? 0xCD
                                              : 0xBA;
                attribute = frame_colour;
            } else if (inside(short_window.blank_row, row, column)) {
                character = ' ';
                attribute = frame_colour;
            }
            ASSERT_EQ(screen_char(row, column), character) << row << "," << column;
            ASSERT_EQ(screen_attribute(row, column), attribute) << row << "," << column;
        }
    }
    EXPECT_EQ(colour_set().standard, frame_colour);
    EXPECT_EQ(saved_region_depth(), 1);
    restore_region();
}

TEST_F(Window, ClosingPutsTheScreenAndColoursBack)
{
    StringList* list = string_list_create();
    for (int i = 1; i <= 30; ++i) {
        string_list_append(list, text_from("LINE " + std::to_string(i)));
    }
    const Cells before = cells_now();
    for (const std::uint16_t close : {key_enter, key_esc}) {
        // The keys are queued first because the call returns only once a closing key is read. The
        // count of keys read runs on across both rounds, which is why a difference is compared.
        test_terminal_push_keys({key_down, key_page_down, close});
        const std::uint16_t read_before = test_terminal().keys_read;
        short_window_show(list, text_from("X"));
        EXPECT_EQ(test_terminal().keys_read - read_before, 3);
        const Cells after = cells_now();
        EXPECT_EQ(after.characters, before.characters);
        EXPECT_EQ(after.attributes, before.attributes);
        EXPECT_EQ(saved_region_depth(), 0);
        const ColourSet colours = colour_set();
        EXPECT_EQ(colours.standard, 0x07);
        EXPECT_EQ(colours.enhanced, 0x70);
        EXPECT_EQ(colours.third, 0x07);
    }
}

TEST_F(Window, EmptyListClosesOnEsc)
{
    StringList* list = string_list_create();
    const Cells before = cells_now();
    test_terminal_push_keys({key_esc});
    short_window_show(list, text_from("EMPTY\\"));
    EXPECT_EQ(cells_now().characters, before.characters);
    EXPECT_EQ(saved_region_depth(), 0);
}

// The frame's bottom edge: the Parts' plain edge when there is nothing to
// say; the prompt with the cursor after it; a message cut to fit with how
// many more there are; the walk's progress at the right.
TEST_F(Window, TheBottomEdgeCarriesThePromptMessagesAndProgress)
{
    StringList* list = string_list_create();
    string_list_append(list, text_from("ONE.TXT"));
    const ListHooks hooks = short_window_hooks();
    // The window is opened without its key loop, so the test can change the showing by hand and
    // redraw the edge after each change.
    ListShowing showing = list_viewer_open(list, short_window_open(text_from("X.ZIP")), 0, hooks);
    const EdgePlace place{short_window.bottom_edge, short_window.title_column,
                          short_window.edge_end_column, false};
    auto edge = [] {
        std::string row;
        for (int column = 0; column <= 39; ++column) {
            row += static_cast<char>(screen_char(22, column));
        }
        return row;
    };
    const std::string plain = "\xC8" + std::string(38, '\xCD') + "\xBC";
    messages_reset();
    window_edges_draw(place, showing);
    EXPECT_EQ(edge(), plain);
    EXPECT_EQ(screen_cursor_shape() & 0x2000, 0x2000);

    showing.prompt = ListPrompt{ListPromptKind::search, U"abc"};
    window_edges_draw(place, showing);
    EXPECT_EQ(edge(), "\xC8\xCD\xCD/abc" + std::string(32, '\xCD') + "\xBC");
    EXPECT_EQ(screen_attribute(22, 3), title_colour);
    // The prompt starts at column 3 and "/abc" takes four cells, so the cursor stands at column 7.
    EXPECT_EQ(screen_cursor(), 22 * 80 + 7);
    EXPECT_EQ(screen_cursor_shape() & 0x2000, 0);
    // A long prompt keeps its "/" and its end in view, "…" between them.
    showing.prompt.text = std::u32string(40, U'x') + U"end";
    window_edges_draw(place, showing);
    // Columns 3 to 36 hold "/", the mark, 31 characters of text and a free cell for the cursor.
    // The mark reads as "?" here because screen_char gives a byte; the code checked next tells it
    // apart from a real question mark.
    EXPECT_EQ(edge().substr(3, 34), "/?" + std::string(28, 'x') + "end\xCD");
    EXPECT_EQ(screen_code(22, 4), cell_code(U'\u2026', 1));
    EXPECT_EQ(screen_cursor(), 22 * 80 + 36);
    // The cursor moved back within the end shown, and back past its start:
    // the text from the cursor on, cut at both ends.
    showing.prompt.after_cursor = 3;
    window_edges_draw(place, showing);
    EXPECT_EQ(edge().substr(3, 34), "/?" + std::string(28, 'x') + "end\xCD");
    EXPECT_EQ(screen_cursor(), 22 * 80 + 33);
    // 43 characters less 40 leaves the cursor behind the third one; the text from there is 40 long
    // and only 30 fit between the two marks.
    showing.prompt.after_cursor = 40;
    window_edges_draw(place, showing);
    EXPECT_EQ(edge().substr(3, 34), "/?" + std::string(30, 'x') + "?\xCD");
    EXPECT_EQ(screen_code(22, 35), cell_code(U'\u2026', 1));
    EXPECT_EQ(screen_cursor(), 22 * 80 + 5);
    // Without UTF-8 the marks are "<" and ">".
    test_terminal_set_utf8(0);
    window_edges_draw(place, showing);
    EXPECT_EQ(edge().substr(3, 34), "/<" + std::string(30, 'x') + ">\xCD");
    test_terminal_set_utf8(1);

    showing.prompt = ListPrompt{};
    messages_hold();
    message_about("first.zip", "not a ZIP archive");
    message_about("a-rather-long-archive-name.zip", "cut off before its central directory");
    window_edges_draw(place, showing);
    // The newest message is shown. It gets 34 columns, of which " (+1)" takes 5, so 29 are left
    // and the name loses its last letter.
    EXPECT_EQ(edge(),
              "\xC8\xCD\xCD" + std::string("a-rather-long-archive-name.zi (+1)") + "\xCD\xCD\xBC");
    window_edges_progress(true, 1204, 38 * 1000 * 1000);
    window_edges_draw(place, showing);
    const std::string reading = "reading\xE2\x80\xA6 1,204 entries, 38 MB";
    EXPECT_EQ(window_edges_reading_text(1204, 38 * 1000 * 1000), reading);
    // Sizes count in thousands, 512 bytes show as 1 kB and not as 0, and a size of zero is left
    // out.
    EXPECT_EQ(window_edges_reading_text(1, 0), "reading\xE2\x80\xA6 1 entry");
    EXPECT_EQ(window_edges_reading_text(3, 512), "reading\xE2\x80\xA6 3 entries, 1 kB");
    EXPECT_EQ(screen_char(22, 36), 'B');
    EXPECT_EQ(screen_char(22, 3), 'a');
    // Progress and messages outlive the showing, so both are cleared for the next test.
    window_edges_progress(false, 0, 0);
    messages_reset();
    restore_region();
}
