/*
 * Checks box drawing, region scrolling and the saving and restoring of screen rectangles cell by
 * cell. The fixture paints a known pattern over the 25 by 80 screen, a test makes its calls, and
 * the helpers compare cells with either the expected drawing or the pattern, so a stray write
 * outside a rectangle shows as well as a missing one inside. Colours, cells, cursor and the stack
 * of saved regions are state shared by all these calls, so their order within a test matters.
 */
#include "runtime/memory.h"
#include "screen/colours.h"
#include "screen/regions.h"
#include "screen/text_screen.h"
#include "support/test_terminal.h"

#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{

Text t(const std::string& s)
{
    return text_from(s);
}

// Character and attribute copied out by value, so a Cell keeps what the screen held after later
// drawing changes it.
struct Cell {
    std::uint8_t character;
    ColourAttribute attribute;
};

// Differs from the other attributes drawn here (0x1B, 0x17, 0x30, 0x47, 0x70), so an untouched
// cell can be told from a drawn one even where the characters agree.
constexpr ColourAttribute background_attribute = 0x4E;

// Every cell gets a character of its own (from its row and column) in 0x4E.
std::uint8_t pattern(int row, int column)
{
    // The modulo keeps the result between '!' and 'z', so the pattern holds no blank and no line
    // character, which start at 0xB3. Row 2, column 5 gives 19 and so '4'. A row has fewer than 90
    // columns, so nothing repeats within it, and the factor 7 shifts neighbouring rows against
    // each other, which shows up a misplaced row.
    return static_cast<std::uint8_t>('!' + (row * 7 + column) % 90);
}

void fill_pattern()
{
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            screen_put(row, column, pattern(row, column), background_attribute);
        }
    }
}

Cell cell(int row, int column)
{
    return {screen_char(row, column), screen_attribute(row, column)};
}

void expect_cell(int row, int column, std::uint8_t character, ColourAttribute attribute)
{
    EXPECT_EQ(screen_char(row, column), character) << "(" << row << "," << column << ")";
    EXPECT_EQ(screen_attribute(row, column), attribute) << "(" << row << "," << column << ")";
}

void expect_untouched(int row, int column)
{
    expect_cell(row, column, pattern(row, column), background_attribute);
}

// All four sides are inclusive: top 4 and bottom 4 make one row.
bool inside(int row, int column, int top, int left, int bottom, int right)
{
    return row >= top && row <= bottom && column >= left && column <= right;
}

class Regions : public ::testing::Test
{
  protected:
    // The pattern goes on last, over the screen that screen_reset leaves. It passes its own
    // attribute, so the colours set just before matter only to the calls under test, which draw in
    // 0x1B.
    void SetUp() override
    {
        setup_memory(4096);
        test_terminal_reset();
        screen_reset();
        set_colours(t("bg+/b")); // standard 0x1B
        fill_pattern();
    }
    void TearDown() override
    {
        set_colours(t(""));
        screen_reset();
    }
};

TEST_F(Regions, TheMainFlowsFrameCellByCell)
{
    // After style and clear flag the numbers run right, bottom, left, top: this frame spans rows 0
    // to 22 and columns 0 to 39, edges included.
    draw_box(1, 0, 39, 22, 0, 0);
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            // Zero stands for a cell the frame leaves alone, inside it as well as outside.
            std::uint8_t expected = 0;
            bool top_or_bottom = row == 0 || row == 22;
            bool side = column == 0 || column == 39;
            if (row == 0 && column == 0) {
                expected = 0xC9;
            } else if (row == 0 && column == 39) {
                expected = 0xBB;
            } else if (row == 22 && column == 0) {
                expected = 0xC8;
            } else if (row == 22 && column == 39) {
                expected = 0xBC;
            } else if (top_or_bottom && column >= 1 && column <= 38) {
                expected = 0xCD;
            } else if (side && row >= 1 && row <= 21) {
                expected = 0xBA;
            }
            if (expected != 0) {
                expect_cell(row, column, expected, 0x1B);
            } else {
                expect_untouched(row, column);
            }
        }
    }
    // Six glyphs of three UTF-8 bytes each make the 18 bytes compared.
    EXPECT_EQ(test_screen_row(0).substr(0, 18), "\u2554\u2550\u2550\u2550\u2550\u2550");
}

// The screen's cells as they stand, to compare two ways of drawing.
std::vector<Cell> all_cells()
{
    std::vector<Cell> cells;
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            cells.push_back(cell(row, column));
        }
    }
    return cells;
}

// Both lists must come from all_cells, whose row-by-row order makes an index the same place in
// each: 165 is row 2, column 5.
bool same_cells(const std::vector<Cell>& a, const std::vector<Cell>& b)
{
    for (std::size_t k = 0; k < a.size(); ++k) {
        if (a[k].character != b[k].character || a[k].attribute != b[k].attribute) {
            return false;
        }
    }
    return a.size() == b.size();
}

TEST_F(Regions, ANamedRectangleActsAsItsFourNumbers)
{
    // Rectangles whose four sides all differ, so that no two arguments can
    // change places unseen.
    const Rect rects[] = {{2, 1, 21, 38}, {3, 5, 17, 60}, {0, 0, 24, 79}, {4, 9, 4, 30}};
    for (const Rect& r : rects) {
        SCOPED_TRACE(std::to_string(r.top) + "," + std::to_string(r.left) + "," +
                     std::to_string(r.bottom) + "," + std::to_string(r.right));
        // Both end rows count, hence the added one: rows 2 to 21 are 20 rows.
        EXPECT_EQ(rect_height(r), r.bottom - r.top + 1);
        EXPECT_EQ(rect_width(r), r.right - r.left + 1);
        for (const std::uint16_t clear : {box_lines, box_clear}) {
            fill_pattern();
            // Loose numbers go to draw_box as right, bottom, left, top but to scroll_region as
            // top, left, bottom, right; the overloads taking a Rect have to agree with each order.
            draw_box(box_double, clear, r.right, r.bottom, r.left, r.top);
            const std::vector<Cell> by_numbers = all_cells();
            // Painted afresh so that the second drawing starts from the same cells as the first
            // and cannot pass on what that one left behind.
            fill_pattern();
            draw_box(box_double, clear, r);
            EXPECT_TRUE(same_cells(all_cells(), by_numbers)) << "clear " << clear;
        }
        for (const std::uint16_t direction : {scroll_up, scroll_down}) {
            fill_pattern();
            scroll_region(r.top, r.left, r.bottom, r.right, direction);
            const std::vector<Cell> by_numbers = all_cells();
            fill_pattern();
            scroll_region(r, direction);
            EXPECT_TRUE(same_cells(all_cells(), by_numbers)) << "direction " << direction;
        }
        // After the save the whole screen is overwritten, so the pattern inside the rectangle can
        // come only from the restore. The pattern contains '#' too, but in 0x4E rather than 0x17.
        fill_pattern();
        save_region(r);
        for (int row = 0; row < 25; ++row) {
            for (int column = 0; column < 80; ++column) {
                screen_put(row, column, '#', 0x17);
            }
        }
        restore_region();
        for (int row = 0; row < 25; ++row) {
            for (int column = 0; column < 80; ++column) {
                if (inside(row, column, r.top, r.left, r.bottom, r.right)) {
                    expect_untouched(row, column);
                } else {
                    expect_cell(row, column, '#', 0x17);
                }
            }
        }
    }
}

TEST_F(Regions, SingleLinesForEveryStyleButOne)
{
    // The style counts as a whole word: 0x0101 has a low byte of 1 and still gets single lines,
    // unlike the scroll direction, of which only the low byte matters.
    for (std::uint16_t style : {0, 2, 3, 0x0101, 0xFFFF}) {
        fill_pattern();
        draw_box(style, 0, 12, 8, 2, 3);
        expect_cell(3, 2, 0xDA, 0x1B);
        expect_cell(3, 12, 0xBF, 0x1B);
        expect_cell(8, 2, 0xC0, 0x1B);
        expect_cell(8, 12, 0xD9, 0x1B);
        for (int column = 3; column <= 11; ++column) {
            expect_cell(3, column, 0xC4, 0x1B);
            expect_cell(8, column, 0xC4, 0x1B);
        }
        for (int row = 4; row <= 7; ++row) {
            expect_cell(row, 2, 0xB3, 0x1B);
            expect_cell(row, 12, 0xB3, 0x1B);
            for (int column = 3; column <= 11; ++column) {
                expect_untouched(row, column);
            }
        }
        // One cell beyond the top, bottom, left and right edges in turn, to catch a box drawn too
        // large.
        expect_untouched(2, 2);
        expect_untouched(9, 12);
        expect_untouched(5, 1);
        expect_untouched(5, 13);
    }
}

TEST_F(Regions, ClearingBlanksTheRectangleOnly)
{
    // A clear flag of 1 blanks the edges along with the inside and draws no lines, so both styles
    // must give the same result.
    for (std::uint16_t style : {0, 1}) {
        fill_pattern();
        draw_box(style, 1, 38, 21, 1, 2);
        for (int row = 0; row < 25; ++row) {
            for (int column = 0; column < 80; ++column) {
                if (inside(row, column, 2, 1, 21, 38)) {
                    expect_cell(row, column, ' ', 0x1B);
                } else {
                    expect_untouched(row, column);
                }
            }
        }
    }
}

TEST_F(Regions, ClearFlagsOtherThanOneDraw)
{
    // A flag of 2 does not clear: the frame is drawn and the inside, here (2,2), stays as it was.
    draw_box(1, 2, 5, 5, 0, 0);
    expect_cell(0, 0, 0xC9, 0x1B);
    expect_untouched(2, 2);
}

TEST_F(Regions, LinesAndSmallBoxes)
{
    // A box one row high becomes a horizontal line and one a column wide a vertical line, both
    // without corners; a single cell counts as horizontal. At two by two only the corners remain.
    struct Case {
        const char* name;
        std::uint16_t style, top, left, bottom, right;
        // The cells drawn: rows of characters from (top, left), 0 for untouched.
        std::initializer_list<std::initializer_list<std::uint8_t>> drawn;
    } cases[] = {
        {"one cell", 1, 4, 4, 4, 4, {{0xCD}}},
        {"one single cell", 0, 4, 4, 4, 4, {{0xC4}}},
        {"horizontal line", 1, 4, 2, 4, 6, {{0xCD, 0xCD, 0xCD, 0xCD, 0xCD}}},
        {"vertical line", 0, 2, 7, 5, 7, {{0xB3}, {0xB3}, {0xB3}, {0xB3}}},
        {"two rows high", 1, 3, 3, 4, 6, {{0xC9, 0xCD, 0xCD, 0xBB}, {0xC8, 0xCD, 0xCD, 0xBC}}},
        {"two columns wide",
         0,
         3,
         3,
         6,
         4,
         {{0xDA, 0xBF}, {0xB3, 0xB3}, {0xB3, 0xB3}, {0xC0, 0xD9}}},
        {"two by two", 1, 3, 3, 4, 4, {{0xC9, 0xBB}, {0xC8, 0xBC}}},
        {"three by three",
         0,
         3,
         3,
         5,
         5,
         {{0xDA, 0xC4, 0xBF}, {0xB3, 0, 0xB3}, {0xC0, 0xC4, 0xD9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill_pattern();
        draw_box(c.style, 0, c.right, c.bottom, c.left, c.top);
        // No case reaches past row 6 or column 7, so ten by ten cells include a margin around
        // each.
        for (int row = 0; row < 10; ++row) {
            for (int column = 0; column < 10; ++column) {
                std::uint8_t expected = 0;
                if (inside(row, column, c.top, c.left, c.bottom, c.right)) {
                    // An initializer_list has no index operator, so std::data supplies pointers to
                    // index. In the three by three case cell (4,4) becomes entry [1][1], a 0, and
                    // must still hold the pattern.
                    expected = std::data(std::data(c.drawn)[row - c.top])[column - c.left];
                }
                if (expected != 0) {
                    expect_cell(row, column, expected, 0x1B);
                } else {
                    expect_untouched(row, column);
                }
            }
        }
    }
}

// Rows 2-21, columns 1-38 inside the main flow's frame, each row holding its
// own letters, so that the moves show.
void frame_with_window_rows()
{
    draw_box(1, 0, 39, 22, 0, 0);
    // Row 1 gets letters too, although the scrolled region starts at row 2, so that a scroll
    // reaching one row too high would disturb the 'b' there.
    for (int row = 1; row <= 21; ++row) {
        for (int column = 1; column <= 38; ++column) {
            screen_put(row, column, static_cast<std::uint8_t>('a' + row), 0x30);
        }
    }
}

TEST_F(Regions, ScrollingMovesRowsAndLeavesTheFrame)
{
    // Only the low byte of the direction counts: 1 scrolls up, any other down.
    struct Case {
        std::initializer_list<std::uint16_t> directions;
        int moved_top; // the rows that now hold the row below or above them
        int moved_bottom;
        // Scrolling up, row 2 shows 'a' + 2 + 1, the 'd' that row 3 held; scrolling down, row 3
        // shows the 'c' of row 2.
        int shift;     // where a moved row's contents came from
        int blank_row; // the row that becomes blank in the standard colour
    } cases[] = {
        {{1, 0x0101, 0x7F01}, 2, 20, +1, 21},
        {{0, 2, 0x0100, 0xFFFF}, 3, 21, -1, 2},
    };
    for (const Case& c : cases) {
        for (std::uint16_t direction : c.directions) {
            fill_pattern();
            frame_with_window_rows();
            // Changed between drawing and scrolling: the blank row must take the colour in force
            // at the scroll, 0x47, while moved rows keep 0x30 and the frame 0x1B.
            set_colours(t("w/r"));
            scroll_region(2, 1, 21, 38, direction);
            for (int row = 0; row < 25; ++row) {
                for (int column = 0; column < 80; ++column) {
                    if (inside(row, column, c.moved_top, 1, c.moved_bottom, 38)) {
                        expect_cell(row, column, 'a' + row + c.shift, 0x30);
                    } else if (inside(row, column, c.blank_row, 1, c.blank_row, 38)) {
                        expect_cell(row, column, ' ', 0x47);
                    } else if (inside(row, column, 1, 1, 1, 38)) {
                        expect_cell(row, column, 'a' + 1, 0x30);
                    } else if (inside(row, column, 1, 0, 21, 0) ||
                               inside(row, column, 1, 39, 21, 39)) {
                        expect_cell(row, column, 0xBA, 0x1B);
                    } else if (inside(row, column, 22, 0, 22, 39)) {
                        EXPECT_NE(screen_char(row, column), pattern(row, column));
                    } else if (!inside(row, column, 0, 0, 22, 39)) {
                        expect_untouched(row, column);
                    }
                }
            }
            // The next round draws its frame in 0x1B again.
            set_colours(t("bg+/b"));
        }
    }
}

TEST_F(Regions, SaveAndRestoreTheMainFlowsArea)
{
    std::uint32_t free_before = obtainable_units();
    EXPECT_EQ(saved_region_units(42, 25), 133);
    save_region(0, 0, 24, 41);
    EXPECT_EQ(saved_region_depth(), 1);
    EXPECT_EQ(free_before - obtainable_units(), 133u + 1u); // the block and its header

    // Cells, colours and cursor all change before the restore. It must bring the cells back with
    // their saved 0x4E, whatever colour is now in force, and leave the cursor at row 10, column
    // 10.
    set_colours(t("w/r"));
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            screen_put(row, column, '#', 0x17);
        }
    }
    draw_box(1, 0, 39, 22, 0, 0);
    set_cursor(10, 10);
    set_colours(t(""));
    restore_region();

    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            if (column <= 41) {
                expect_untouched(row, column);
            } else {
                expect_cell(row, column, '#', 0x17);
            }
        }
    }
    EXPECT_EQ(screen_cursor(), 10 * 80 + 10);
    EXPECT_EQ(saved_region_depth(), 0);
    EXPECT_EQ(obtainable_units(), free_before);
}

TEST_F(Regions, TwoSavesComeBackLastFirst)
{
    Cell first_saved[5][10];
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 10; ++column) {
            first_saved[row][column] = cell(row, column);
        }
    }
    // The two regions overlap in rows 2 to 4, columns 5 to 9. The second is saved after this area
    // was blanked and the 'x' cells written, so the overlap ends with its first contents only if
    // the first region is restored last.
    save_region(0, 0, 4, 9);
    draw_box(0, 1, 9, 4, 0, 0); // blanks in 0x1B
    for (int column = 5; column < 15; ++column) {
        screen_put(3, column, 'x', 0x70);
    }
    Cell second_saved[5][10];
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 10; ++column) {
            second_saved[row][column] = cell(row + 2, column + 5);
        }
    }
    save_region(2, 5, 6, 14);
    EXPECT_EQ(saved_region_depth(), 2);
    // The frame runs through both regions: (0,0) belongs to the first, row 6 from column 5 on to
    // the second.
    draw_box(1, 0, 14, 6, 0, 0);

    restore_region();
    EXPECT_EQ(saved_region_depth(), 1);
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 10; ++column) {
            Cell back = cell(row + 2, column + 5);
            EXPECT_EQ(back.character, second_saved[row][column].character);
            EXPECT_EQ(back.attribute, second_saved[row][column].attribute);
        }
    }
    EXPECT_EQ(screen_char(0, 0), 0xC9) << "outside the second region";

    restore_region();
    EXPECT_EQ(saved_region_depth(), 0);
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 10; ++column) {
            Cell back = cell(row, column);
            EXPECT_EQ(back.character, first_saved[row][column].character);
            EXPECT_EQ(back.attribute, first_saved[row][column].attribute);
        }
    }
    // Column 12 lies right of the first region, so the 'x' brought back by the second one remains.
    expect_cell(3, 12, 'x', 0x70);
    expect_cell(6, 0, 0xC8, 0x1B); // outside both regions
}

TEST_F(Regions, TheTerminalIsLeftWhenTheLastRegionIsBack)
{
    // The terminal is left only when the depth is back at zero: the inner save and restore add two
    // shows between them, and leave_count stays 0 until the outer restore.
    screen_use_terminal(1);
    save_region(0, 0, 24, 41);
    EXPECT_EQ(test_terminal().enter_count, 1) << "saving enters the terminal";
    EXPECT_EQ(test_terminal().show_count, 1);
    draw_box(1, 0, 39, 22, 0, 0);
    EXPECT_EQ(test_terminal().show_count, 2);
    EXPECT_EQ(test_terminal_shown_row(22).substr(0, 3), "\u255A");
    save_region(5, 5, 6, 6);
    restore_region();
    EXPECT_EQ(test_terminal().leave_count, 0);
    EXPECT_EQ(test_terminal().show_count, 4);
    restore_region();
    EXPECT_EQ(test_terminal().leave_count, 1);
    EXPECT_EQ(screen_terminal_entered(), 0);
}

TEST_F(Regions, RestoringNothingIsRunTimeError278)
{
    // EXPECT_EXIT runs the call in a child process and checks its exit code and the number on
    // standard error, so this process carries on unchanged.
    EXPECT_EXIT(restore_region(), ::testing::ExitedWithCode(3), "000278");
}

TEST_F(Regions, SavingWithoutMemoryIsRunTimeError273)
{
    // The region needs 133 units and a header, more than the 100 added to the reserve here.
    setup_memory(memory_reserve_units + 1 + 100);
    EXPECT_EXIT(save_region(0, 0, 24, 41), ::testing::ExitedWithCode(3), "000273");
}

TEST_F(Regions, ARegionSavedAtALargerSizeComesBackClipped)
{
    screen_set_size(40, 120);
    for (int row = 0; row < 40; ++row) {
        for (int column = 0; column < 120; ++column) {
            screen_put(row, column, pattern(row, column), background_attribute);
        }
    }
    save_region(0, 0, 39, 119);
    screen_set_size(20, 60);
    for (int row = 0; row < 20; ++row) {
        for (int column = 0; column < 60; ++column) {
            screen_put(row, column, '#', 0x17);
        }
    }
    // Stored rows are 120 cells apart, those now on the screen 60. A restore that stepped by 60
    // would put column 60 of row 0, a ']', at (1,0), where '(' belongs.
    restore_region();
    for (int row = 0; row < 20; ++row) {
        for (int column = 0; column < 60; ++column) {
            expect_untouched(row, column);
        }
    }
    EXPECT_EQ(saved_region_depth(), 0);
}

} // namespace

// The long window scrolls rows that hold characters beyond code page 437:
// they move whole; blanked rows and restored regions hold bytes only.
TEST_F(Regions, ScrollingCarriesCodeCellsAndRestoringDropsThem)
{
    const ScreenCell wide[] = {{0, cell_code(U'\u6587', 2)}, {0, cell_wide_tail}};
    save_region(0, 0, 24, 79);
    set_cursor(5, 3);
    write_composed(wide, 2);
    scroll_region(2, 1, 21, 38, 1);
    EXPECT_EQ(screen_code(2, 5), cell_code(U'\u6587', 2));
    EXPECT_EQ(screen_code(2, 6), cell_wide_tail);
    EXPECT_EQ(screen_code(3, 5), 0u);
    // Two scrolls down take the pair from row 2 to row 4, and row 2 is blanked each time.
    scroll_region(2, 1, 21, 38, 0);
    scroll_region(2, 1, 21, 38, 0);
    EXPECT_EQ(screen_code(4, 5), cell_code(U'\u6587', 2));
    EXPECT_EQ(screen_code(2, 5), 0u);
    // The region covers the whole screen and was saved before the pair was written, so pattern
    // bytes must be back everywhere with no code left over.
    restore_region();
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            ASSERT_EQ(screen_code(row, column), 0u) << row << "," << column;
            expect_untouched(row, column);
        }
    }
}
