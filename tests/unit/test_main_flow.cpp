/*
 * Checks the archive list window at two levels. The Window tests work in-process: a known pattern
 * fills the 25 by 80 screen, the window is drawn or shown, and the cells are compared with a
 * snapshot. The MainFlowTitle test writes small ZIP archives to a temporary directory and runs the
 * whole flow in a child process with a pseudo-terminal as standard output. The child compares the
 * rows shown, and its exit status carries the verdict back to the test.
 */
#include "app/main_flow.h"
#include "runtime/memory.h"
#include "runtime/string_list.h"
#include "screen/colours.h"
#include "screen/list_viewer.h"
#include "screen/regions.h"
#include "screen/text_screen.h"
#include "support/temp_dir.h"
#include "support/test_terminal.h"

#include <array>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

// "bg+/b": bright cyan on blue; "n/bg": black on cyan.
constexpr ColourAttribute frame_colour = 0x1B;
constexpr ColourAttribute title_colour = 0x30;
constexpr ColourAttribute background = 0x4E;

// A copy of the 25 by 80 screen in row-major order: row 2, column 1 is index 2 * 80 + 1 = 161.
// Holding the cells by value lets a test compare whole screens with one equality.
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

// SetUp runs before each test of the fixture, so the arena, screen, key queue and colours left by
// one test do not reach the next.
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
                // Neighbouring cells get different letters, so contents put back one cell off are
                // noticed. Row 2, column 30 gives 32 % 26 = 6, the letter g.
                screen_put(row, column, static_cast<std::uint8_t>('a' + (row + column) % 26),
                           background);
            }
        }
    }
};

TEST_F(Window, FrameTitleAndBlankRowCellByCell)
{
    // Must be taken before drawing: it supplies the expected character of the cells outside the
    // window.
    const Cells before = cells_now();
    main_flow_draw_window(text_from("ARCHIVE.ZIP"));
    const std::string title = "[ARCHIVE.ZIP]";
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            std::uint8_t character = before.characters[row * 80 + column];
            ColourAttribute attribute = background;
            const bool on_frame =
                row <= 22 && column <= 39 && (row == 0 || row == 22 || column == 0 || column == 39);
            // The title is tested before the frame because it overwrites part of the top border:
            // its 13 characters with brackets cover columns 3 to 15.
            if (row == 0 && column >= 3 && column < 3 + static_cast<int>(title.size())) {
                character = static_cast<std::uint8_t>(title[column - 3]);
                attribute = title_colour;
            } else if (on_frame) {
                const bool top = row == 0, bottom = row == 22;
                const bool left = column == 0, right = column == 39;
                // Corners come before edges, since a corner cell also satisfies top or bottom.
                // What remains for the last value is the left and right sides.
                character = top && left       ? 0xC9
                            : top && right    ? 0xBB
                            : bottom && left  ? 0xC8
                            : bottom && right ? 0xBC
                            : top || bottom   ? 0xCD
                                              : 0xBA;
                attribute = frame_colour;
            } else if (row == 1 && column >= 1 && column <= 38) {
                // Row 1 is blanked between the borders. Rows 2 to 21 inside the frame match no
                // branch, so they must still hold the pattern: drawing does not fill the list
                // area.
                character = ' ';
                attribute = frame_colour;
            }
            ASSERT_EQ(screen_char(row, column), character) << row << "," << column;
            ASSERT_EQ(screen_attribute(row, column), attribute) << row << "," << column;
        }
    }
    EXPECT_EQ(colour_set().standard, frame_colour);
    // Drawing leaves the saved region on the stack and the frame colour in force, so the test has
    // to restore the region itself.
    EXPECT_EQ(saved_region_depth(), 1);
    restore_region();
}

TEST_F(Window, ClosingPutsTheScreenAndColoursBack)
{
    // Thirty lines are more than the 20 list rows (2 to 21), so Page Down has somewhere to go.
    StringList* list = string_list_create();
    for (int i = 1; i <= 30; ++i) {
        string_list_append(list, text_from("LINE " + std::to_string(i)));
    }
    const Cells before = cells_now();
    // The snapshot is taken once for both closing keys, so the second pass also depends on the
    // first having put everything back.
    for (const std::uint16_t close : {key_enter, key_esc}) {
        test_terminal_push_keys({key_down, key_page_down, close});
        const std::uint16_t read_before = test_terminal().keys_read;
        main_flow_show_window(list, text_from("X"));
        // Three keys read means that Down and Page Down kept the window open and the third key
        // closed it.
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

namespace
{

// One stored entry named `name` holding `data`, then a central directory
// header: the smallest archive the walk lists.
std::string one_entry_archive(const std::string& name, const std::string& data)
{
    // Appends the low `width` bytes of the value, lowest first: 0x04034B50 with width 4 becomes 50
    // 4B 03 04. The shift binds tighter than the mask, so no parentheses are needed.
    auto put = [](std::string& bytes, std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
            bytes += static_cast<char>(value >> (8 * i) & 0xFF);
        }
    };
    std::string bytes;
    put(bytes, 0x04034B50, 4);
    put(bytes, 20, 2);
    put(bytes, 0, 2);
    put(bytes, 0, 2);
    // The hour sits above bit 11 and the minute above bit 5: 26624 + 1440 = 28064, or 0x6DA0, with
    // the seconds bits zero.
    put(bytes, 13 << 11 | 45 << 5, 2);               // 13:45
    // Years count from 1980, so this is 15 << 9 | 7 << 5 | 14 = 7918, or 0x1EEE.
    put(bytes, (1995 - 1980) << 9 | 7 << 5 | 14, 2); // 1995-07-14
    put(bytes, 0, 4);
    // The compressed and the plain size are equal because the data is stored as it is.
    put(bytes, static_cast<std::uint32_t>(data.size()), 4);
    put(bytes, static_cast<std::uint32_t>(data.size()), 4);
    put(bytes, static_cast<std::uint32_t>(name.size()), 2);
    put(bytes, 0, 2);
    bytes += name + data;
    put(bytes, 0x02014B50, 4);
    // With the signature this makes a header of 46 bytes. ALPHA.TXT holding "12" gives 30 + 9 + 2
    // + 46 = 87 bytes in total.
    return bytes + std::string(42, '\0');
}

// Runs the whole main flow with standard output on a pseudo-terminal, so
// that it shows the window and closes it at once (the test terminal's keys
// run out as Esc). Ends the process: 0 when the top row the terminal showed
// carries `title` in brackets and the list's first row is `first_row`, 1
// otherwise with the rows on standard error.
[[noreturn]] void run_on_terminal(const std::vector<std::string>& specifications,
                                  const std::string& title, const std::string& first_row,
                                  int want_status)
{
    setup_memory(memory_program_units);
    screen_reset();
    init_screen();
    test_terminal_reset();
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    // The slave side can be opened once it has been granted and unlocked, so these calls come
    // first. Status 2 tells a failed setup from a failed comparison.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::exit(2);
    }
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0 || dup2(slave, 1) < 0) {
        std::exit(2);
    }
    const int status = main_flow(specifications, FlowOptions{});
    const std::string top = test_terminal_shown_row(0);
    // Row 1 is the blank row, so the list starts on row 2.
    const std::string row = test_terminal_shown_row(2);
    const std::string want_top = "\u2554\u2550\u2550[" + title + "]\u2550";
    const std::string want_row = "\u2551" + first_row + "\u2551";
    // The top row is compared as far as the border after the title. The list row is compared up to
    // its right border, which also fixes the width of the entry line.
    const bool good = status == want_status && top.compare(0, want_top.size(), want_top) == 0 &&
                      row.compare(0, want_row.size(), want_row) == 0;
    if (!good) {
        std::fprintf(stderr, "status %d\ntop row: %s\nlist row: %s\n", status, top.c_str(),
                     row.c_str());
    }
    std::exit(good ? 0 : 1);
}

} // namespace

TEST(MainFlowTitle, LastNameFoundOverAllArgumentsCutTo15)
{
    const std::string dir = temp_dir_make("main_flow");
    ASSERT_FALSE(dir.empty());
    // The temporary stream closes at the end of the statement, so the archive is complete on disk
    // before a child process opens it.
    std::ofstream(dir + "/a.zip", std::ios::binary) << one_entry_archive("ALPHA.TXT", "12");
    std::ofstream(dir + "/b-archive-with-a-long-name.zip", std::ios::binary)
        << one_entry_archive("BETA.TXT", "345");
    std::filesystem::create_directory(dir + "/zdir");
    const std::string alpha = "ALPHA.TXT             2 07/14/95 13:45";
    const std::string beta = "BETA.TXT              3 07/14/95 13:45";
    struct Case {
        std::vector<std::string> specifications;
        std::string title;
        std::string first_row;
        int status = 0;
    };
    // The title follows the last name found, while the first row comes from the first archive, so
    // swapping two arguments changes both. The cut keeps 15 characters: "b-archive-with-" is
    // exactly that long.
    const Case cases[] = {
        // The bare name, never the directory part of the argument.
        {{dir + "/a.zip"}, "a.zip", alpha},
        {{dir + "/b-arch*", dir + "/a.zip"}, "a.zip", beta},
        {{dir + "/a.zip", dir + "/b-arch*"}, "b-archive-with-", alpha},
        // A specification that matches nothing leaves the title alone.
        // It is reported, and the status says so.
        {{dir + "/b-arch*", dir + "/missing*"}, "b-archive-with-", beta, 2},
        // A directory is found last in byte order, with its backslash.
        {{dir + "/*"}, "zdir\\", alpha},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // The empty pattern matches whatever is on standard error, so the report about the missing
        // file does not fail its case.
        EXPECT_EXIT(run_on_terminal(c.specifications, c.title, c.first_row, c.status),
                    testing::ExitedWithCode(0), "");
    }
    temp_dir_remove(dir);
}
