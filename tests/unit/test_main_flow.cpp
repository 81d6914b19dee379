#include "app/main_flow.h"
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

struct Cells {
    std::array<std::uint8_t, 2000> characters;
    std::array<ColourAttribute, 2000> attributes;
};

static Cells cells_now()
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
                screen_put(row, column, static_cast<std::uint8_t>('a' + (row + column) % 26),
                           background);
            }
        }
    }
};

TEST_F(Window, FrameTitleAndBlankRowCellByCell)
{
    const Cells before = cells_now();
    main_flow_draw_window(text_from("ARCHIVE.ZIP"));
    const std::string title = "[ARCHIVE.ZIP]";
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            std::uint8_t character = before.characters[row * 80 + column];
            ColourAttribute attribute = background;
            const bool on_frame =
                row <= 22 && column <= 39 && (row == 0 || row == 22 || column == 0 || column == 39);
            if (row == 0 && column >= 3 && column < 3 + static_cast<int>(title.size())) {
                character = static_cast<std::uint8_t>(title[column - 3]);
                attribute = title_colour;
            } else if (on_frame) {
                const bool top = row == 0, bottom = row == 22;
                const bool left = column == 0, right = column == 39;
                character = top && left       ? 0xC9
                            : top && right    ? 0xBB
                            : bottom && left  ? 0xC8
                            : bottom && right ? 0xBC
                            : top || bottom   ? 0xCD
                                              : 0xBA;
                attribute = frame_colour;
            } else if (row == 1 && column >= 1 && column <= 38) {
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
        test_terminal_push_keys({key_down, key_page_down, close});
        const std::uint16_t read_before = test_terminal().keys_read;
        main_flow_show_window(list, text_from("X"));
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
    main_flow_show_window(list, text_from("EMPTY\\"));
    EXPECT_EQ(cells_now().characters, before.characters);
    EXPECT_EQ(saved_region_depth(), 0);
}

TEST(MainFlowHelp, QuestionMarkInAnyArgumentEndsWithStatus1)
{
    const Text arguments[] = {text_from("a.zip"), text_from("  x?y  ")};
    EXPECT_EXIT(main_flow(arguments), testing::ExitedWithCode(1), "");
}
