/*
 * Checks the short list window against its layout and against the screen. One test pins the
 * rectangles in short_window; the drawing test then takes its positions from that same layout, so
 * the two together fix where the window appears. The remaining tests show the window with keys
 * queued beforehand, and compare the screen, the colours and the depth of saved regions once it
 * has closed. The Window fixture starts them from a screen filled with a known pattern.
 */
#include "app/short_window.h"
#include "app/window_layout.h"
#include "runtime/memory.h"
#include "runtime/string_list.h"
#include "screen/colours.h"
#include "screen/list_viewer.h"
#include "screen/regions.h"
#include "screen/text_screen.h"
#include "support/test_terminal.h"

#include <array>
#include <gtest/gtest.h>
#include <string>

// "bg+/b": bright cyan on blue; "n/bg": black on cyan.
constexpr ColourAttribute frame_colour = 0x1B;
constexpr ColourAttribute title_colour = 0x30;
constexpr ColourAttribute background = 0x4E;

namespace
{

// Snapshot of the screen, one entry per cell, indexed by row * 80 + column; the last cell is 24 *
// 80 + 79 = 1999.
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

// Both ends of a rectangle belong to it, so the blank row with top and bottom both 1 is one row
// high.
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
                // The letter advances by one per row and per column, and the attribute differs
                // from both window colours, so stray writes stand out.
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
    // With inclusive edges this is 23 rows by 40 columns. The saved region reaches two rows and
    // two columns further, to row 24 and column 41.
    EXPECT_EQ(short_window.frame, (Rect{0, 0, 22, 39}));
    EXPECT_EQ(short_window.blank_row, (Rect{1, 1, 1, 38}));
    // Rows 2 to 21 make 20, and columns 1 to 38 make 38; the list ends directly inside the bottom
    // and right borders.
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
            std::uint8_t character = before.characters[row * 80 + column];
            ColourAttribute attribute = background;
            const bool top = row == frame.top, bottom = row == frame.bottom;
            const bool left = column == frame.left, right = column == frame.right;
            // The inside test is needed because the edge flags compare one coordinate each: row 0,
            // column 60 has top set but lies beyond the frame.
            const bool on_frame = inside(frame, row, column) && (top || bottom || left || right);
            // Checked first, as the title lies on the top border and replaces it there.
            if (row == title_row && column >= title_column &&
                column < title_column + static_cast<int>(title.size())) {
                character = static_cast<std::uint8_t>(title[column - title_column]);
                attribute = title_colour;
            } else if (on_frame) {
                character = top && left       ? 0xC9
                            : top && right    ? 0xBB
                            : bottom && left  ? 0xC8
                            : bottom && right ? 0xBC
                            : top || bottom   ? 0xCD
                                              : 0xBA;
                attribute = frame_colour;
            } else if (inside(short_window.blank_row, row, column)) {
                // The list area has no branch of its own, so it is expected to keep the pattern
                // after drawing.
                character = ' ';
                attribute = frame_colour;
            }
            // Stops at the first wrong cell and names its position, instead of reporting up to
            // 2000 of them.
            ASSERT_EQ(screen_char(row, column), character) << row << "," << column;
            ASSERT_EQ(screen_attribute(row, column), attribute) << row << "," << column;
        }
    }
    EXPECT_EQ(colour_set().standard, frame_colour);
    EXPECT_EQ(saved_region_depth(), 1);
    // Takes back the region that short_window_draw saved; short_window_show does this on closing,
    // as the tests below check.
    restore_region();
}

TEST_F(Window, ClosingPutsTheScreenAndColoursBack)
{
    StringList* list = string_list_create();
    for (int i = 1; i <= 30; ++i) {
        string_list_append(list, text_from("LINE " + std::to_string(i)));
    }
    // One snapshot serves both passes, so whatever the first close fails to restore also shows in
    // the second.
    const Cells before = cells_now();
    for (const std::uint16_t close : {key_enter, key_esc}) {
        test_terminal_push_keys({key_down, key_page_down, close});
        const std::uint16_t read_before = test_terminal().keys_read;
        short_window_show(list, text_from("X"));
        // The count proves that the window stayed open through Down and Page Down and took no key
        // after the closing one.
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
    // The key has to be queued before the call, which returns once the window is closed.
    test_terminal_push_keys({key_esc});
    short_window_show(list, text_from("EMPTY\\"));
    EXPECT_EQ(cells_now().characters, before.characters);
    EXPECT_EQ(saved_region_depth(), 0);
}
