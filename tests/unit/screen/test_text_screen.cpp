/*
 * Checks the text screen: its cells, its cursor, and what reaches the terminal or a standard
 * stream. Two ways of writing are set against each other: console output (write_text,
 * write_newline) acts on control characters and scrolls, while field writes show each byte as a
 * glyph, do not scroll and enter the terminal when it is in use. Tests fill the cells, place the
 * cursor, write, and compare cells, cursor and the test terminal's counters. The screen is shared
 * state, so the fixture resets it around each test.
 */
#include "platform/glyphs.h"
#include "screen/colours.h"
#include "screen/text_screen.h"
#include "support/test_terminal.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

Text t(const std::string& s)
{
    return text_from(s);
}

// The cursor is one running cell number, so expected positions are given the same way. The last
// cell is at(24, 79), or 1999, and 2000 means one past it. This holds for 80 columns only; tests
// that change the width do their own sum.
int at(int row, int column)
{
    return row * 80 + column;
}

// Fills every cell with a character naming its row ('A' + row) in 0x4E, so
// that moved, blanked and written cells show.
void fill_rows()
{
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            // Rows 0 to 24 become 'A' to 'Y', so after one scroll row 0 reads 'B'.
            screen_put(row, column, static_cast<std::uint8_t>('A' + row), 0x4E);
        }
    }
}

// The glyphs of `count` cells of `row` from column `from` on, as UTF-8.
std::string row_text(int row, int from, int count)
{
    std::string text;
    for (int column = from; column < from + count; ++column) {
        // Code page 437 glyphs take at most three bytes in UTF-8, and glyph_utf8 returns how many
        // it wrote; no terminator is needed because append is given that length.
        char glyph[3];
        text.append(glyph, glyph_utf8(screen_char(row, column), glyph));
    }
    return text;
}

class TextScreenTest : public ::testing::Test
{
  protected:
    // init_screen comes after the terminal reset because it takes the adapter kind from the
    // terminal, as CursorShapes shows. It keeps the cells, so clearing them is left to
    // screen_reset.
    void SetUp() override
    {
        test_terminal_reset();
        screen_reset();
        set_colours(t(""));
        init_screen();
    }
    void TearDown() override
    {
        set_colours(t(""));
        screen_reset();
    }
};

TEST_F(TextScreenTest, StartsOnBlankCellsAtCellZero)
{
    EXPECT_EQ(screen_cursor(), 0);
    for (int row = 0; row < 25; ++row) {
        EXPECT_EQ(test_screen_row(row), std::string(80, ' ')) << row;
        for (int column = 0; column < 80; ++column) {
            ASSERT_EQ(screen_attribute(row, column), 0x07);
        }
    }
}

TEST_F(TextScreenTest, InitScreenKeepsTheCells)
{
    fill_rows();
    set_cursor(5, 5);
    init_screen();
    EXPECT_EQ(screen_cursor(), 0);
    EXPECT_EQ(screen_char(12, 40), 'A' + 12);
}

TEST_F(TextScreenTest, SetCursorTakesTheLowBytes)
{
    // set_cursor takes the column first, then the row, while at() and the cell functions take the
    // row first.
    set_cursor(7, 3);
    EXPECT_EQ(screen_cursor(), at(3, 7));
    // 0x105 keeps 5 as the column and 0x203 keeps 3 as the row.
    set_cursor(0x105, 0x203);
    EXPECT_EQ(screen_cursor(), at(3, 5));
}

TEST_F(TextScreenTest, WriteTextCutsAndPadsToWidth)
{
    struct Case {
        // A width of -1 writes the text at its own length. Other negative widths and those above
        // 255 count as 255, so 300 is capped and not cut to its low byte, 44.
        std::int16_t width;
        const char* text;
        int cells_written;
        // Null stands for the long cases, "xyz" followed by 252 blanks.
        const char* expected; // the written cells
    } cases[] = {
        {5, "abc", 5, "abc  "},    {3, "abcdef", 3, "abc"},       {-1, "abcdef", 6, "abcdef"},
        {1, "", 1, " "},           {255, "xyz", 255, nullptr},    {300, "xyz", 255, nullptr},
        {-2, "xyz", 255, nullptr}, {-32768, "xyz", 255, nullptr},
    };
    for (const Case& c : cases) {
        screen_reset();
        fill_rows();
        set_colours(t("w/b"));
        set_cursor(10, 3);
        write_text(c.width, t(c.text));
        std::string expected =
            c.expected ? std::string(c.expected) : std::string("xyz") + std::string(252, ' ');
        int start = at(3, 10);
        for (int i = 0; i < c.cells_written; ++i) {
            // Long writes run on over the following rows, so the running number is split again.
            // From 250, 255 cells end at 505, which is row 6, column 25.
            int index = start + i;
            ASSERT_EQ(screen_char(index / 80, index % 80), std::uint8_t(expected[i]))
                << c.width << " cell " << i;
            ASSERT_EQ(screen_attribute(index / 80, index % 80), 0x17) << c.width;
        }
        // The first cell past the write must still hold the fill, and the cursor must stand on it.
        int after = start + c.cells_written;
        EXPECT_EQ(screen_char(after / 80, after % 80), 'A' + after / 80) << c.width;
        EXPECT_EQ(screen_attribute(after / 80, after % 80), 0x4E) << c.width;
        EXPECT_EQ(screen_cursor(), after) << c.width;
    }
}

TEST_F(TextScreenTest, WidthZeroDoesNothingAtAll)
{
    screen_use_terminal(1);
    set_cursor(4, 4);
    // Without this the show count would stay at 0 whatever write_text did, and the comparison
    // below would prove nothing.
    write_field(t("x")); // enters the terminal
    std::uint16_t shows = test_terminal().show_count;
    write_text(0, t("abc"));
    EXPECT_EQ(screen_cursor(), at(4, 5));
    EXPECT_EQ(screen_char(4, 5), ' ');
    EXPECT_EQ(test_terminal().show_count, shows);
}

TEST_F(TextScreenTest, EmptyTextMovesTheHardwareCursorOnly)
{
    screen_use_terminal(1);
    write_field(t("x"));
    set_cursor(20, 9);
    // Read after set_cursor, so that only write_text is counted. Unlike a width of zero, an empty
    // text at width -1 still shows the screen once, which carries the cursor to the terminal.
    std::uint16_t shows = test_terminal().show_count;
    write_text(-1, t(""));
    EXPECT_EQ(test_terminal().show_count, shows + 1);
    EXPECT_EQ(test_terminal().cursor_row, 9);
    EXPECT_EQ(test_terminal().cursor_column, 20);
    EXPECT_EQ(test_screen_row(9), std::string(80, ' '));
}

TEST_F(TextScreenTest, ConsoleOutputTable)
{
    struct Case {
        const char* name;
        int row, column;
        std::string text;
        // A tab writes blanks up to the next multiple of 8, a full eight when it starts on one:
        // from column 8 it ends at 16, and the 'x' after it leaves the cursor at 17. From column
        // 76 it fills four cells and ends at cell 240, which is at(3, 0).
        int end_cursor;
        // Control characters other than bell, tab, line feed and carriage return are expected as
        // glyphs: backspace and escape move nothing and take a cell each.
        int check_row; // a row to compare afterwards, with its text
        std::string check_text;
    } cases[] = {
        {"carriage return", 6, 10, "ab\rX", at(6, 1), 6,
         std::string("X") + std::string(9, 'G') + "ab" + std::string(68, 'G')},
        {"line feed keeps the column", 3, 0, "ab\nc", at(4, 3), 4,
         std::string("EEcE") + std::string(76, 'E')},
        {"wrap at column 79", 5, 79, "ab", at(6, 1), 6, std::string("b") + std::string(79, 'G')},
        {"tab at column 0", 2, 0, "\t", at(2, 8), 2, std::string(8, ' ') + std::string(72, 'C')},
        {"tab at column 5", 2, 5, "\t", at(2, 8), 2,
         std::string(5, 'C') + "   " + std::string(72, 'C')},
        {"tab at column 8", 2, 8, "\tx", at(2, 17), 2,
         std::string(8, 'C') + std::string(8, ' ') + "x" + std::string(63, 'C')},
        {"tab at column 76", 2, 76, "\t", at(3, 0), 2, std::string(76, 'C') + "    "},
        {"tab at column 79", 2, 79, "\t", at(3, 0), 2, std::string(79, 'C') + " "},
        {"bell", 7, 3, "a\ab", at(7, 5), 7, std::string("HHHab") + std::string(75, 'H')},
        {"control glyphs", 8, 0, "\x01\x08\x0b\x0c\x0e\x1b\x7f\xff", at(8, 8), 8,
         std::string("\u263A\u25D8\u2642\u2640\u266B\u2190\u2302\u00A0") + std::string(72, 'I')},
    };
    for (const Case& c : cases) {
        screen_reset();
        // Clears the beep count, so each case is judged on its own.
        test_terminal_reset();
        fill_rows();
        set_cursor(static_cast<std::uint16_t>(c.column), static_cast<std::uint16_t>(c.row));
        write_text(-1, t(c.text));
        EXPECT_EQ(screen_cursor(), c.end_cursor) << c.name;
        EXPECT_EQ(test_screen_row(c.check_row), c.check_text) << c.name;
        EXPECT_EQ(test_terminal().beep_count, c.text.find('\a') != std::string::npos ? 1 : 0)
            << c.name;
    }
}

TEST_F(TextScreenTest, TabWritesBlanksInTheStandardColour)
{
    fill_rows();
    set_colours(t("r/g"));
    set_cursor(3, 0);
    write_text(-1, t("\t"));
    // From column 3 the tab writes five blanks, columns 3 to 7, and column 8 keeps the fill.
    for (int column = 3; column < 8; ++column) {
        EXPECT_EQ(screen_attribute(0, column), 0x24) << column;
    }
    EXPECT_EQ(screen_attribute(0, 8), 0x4E);
}

TEST_F(TextScreenTest, NewlineOnTheLastRowScrollsTheScreen)
{
    fill_rows();
    set_colours(t("w/b"));
    set_cursor(5, 24);
    write_newline();
    // Rows move up with their attributes; only the row that comes free takes the standard colour,
    // 0x17.
    for (int row = 0; row < 24; ++row) {
        EXPECT_EQ(test_screen_row(row), std::string(80, char('A' + row + 1))) << row;
        EXPECT_EQ(screen_attribute(row, 0), 0x4E);
    }
    EXPECT_EQ(test_screen_row(24), std::string(80, ' '));
    for (int column = 0; column < 80; ++column) {
        ASSERT_EQ(screen_attribute(24, column), 0x17);
    }
    EXPECT_EQ(screen_cursor(), at(24, 0));
}

TEST_F(TextScreenTest, NewlineAboveTheLastRowMovesDown)
{
    fill_rows();
    set_cursor(5, 10);
    // A newline goes to column 0 as well as down a row, whereas a line feed inside a text keeps
    // the column.
    write_newline();
    EXPECT_EQ(screen_cursor(), at(11, 0));
    EXPECT_EQ(test_screen_row(0), std::string(80, 'A'));
}

TEST_F(TextScreenTest, EightyCharactersOnTheLastRowScrollAtOnce)
{
    fill_rows();
    set_cursor(0, 24);
    std::string line;
    for (int i = 0; i < 80; ++i) {
        line += static_cast<char>('0' + i % 10);
    }
    // The 80th character fills cell 1999 and the scroll follows at once, without waiting for
    // another character, so the line ends up on row 23.
    write_text(-1, t(line));
    EXPECT_EQ(test_screen_row(23), line);
    EXPECT_EQ(test_screen_row(24), std::string(80, ' '));
    EXPECT_EQ(test_screen_row(0), std::string(80, 'B'));
    EXPECT_EQ(screen_cursor(), at(24, 0));
}

TEST_F(TextScreenTest, TabToTheLastCellLeavesTheCursorOnePast)
{
    fill_rows();
    // Four blanks fill columns 76 to 79 and leave the cursor at 2000, a position the steps below
    // depend on; each starts from the state the one before it left.
    set_cursor(76, 24);
    write_text(-1, t("\t"));
    EXPECT_EQ(screen_cursor(), 2000);
    EXPECT_EQ(test_screen_row(0), std::string(80, 'A')) << "a tab never scrolls";
    EXPECT_EQ(test_screen_row(24), std::string(76, 'Y') + "    ");

    // A carriage return keeps it there.
    write_text(-1, t("\r"));
    EXPECT_EQ(screen_cursor(), 2000);
    EXPECT_EQ(test_screen_row(0), std::string(80, 'A'));

    // A line feed scrolls once and keeps it there.
    write_text(-1, t("\n"));
    EXPECT_EQ(screen_cursor(), 2000);
    EXPECT_EQ(test_screen_row(0), std::string(80, 'B'));
    EXPECT_EQ(test_screen_row(23), std::string(76, 'Y') + "    ");
    EXPECT_EQ(test_screen_row(24), std::string(80, ' '));

    // A glyph brings it back first: one more scroll, then column 0 of row 24.
    write_text(-1, t("x"));
    EXPECT_EQ(test_screen_row(0), std::string(80, 'C'));
    EXPECT_EQ(test_screen_row(24), std::string("x") + std::string(79, ' '));
    EXPECT_EQ(screen_cursor(), at(24, 1));
}

TEST_F(TextScreenTest, TabFromOnePastScrollsBeforeItsBlanks)
{
    fill_rows();
    set_cursor(72, 24);
    // The first tab fills columns 72 to 79 and stops at 2000. The second has to scroll before it
    // can write, then blanks columns 0 to 7 of the new last row.
    write_text(-1, t("\t\t"));
    EXPECT_EQ(test_screen_row(0), std::string(80, 'B'));
    EXPECT_EQ(test_screen_row(23), std::string(72, 'Y') + std::string(8, ' '));
    // Written as two parts: the tab's eight blanks, then the row the scroll had already blanked.
    EXPECT_EQ(test_screen_row(24), std::string(8, ' ') + std::string(72, ' '));
    EXPECT_EQ(screen_cursor(), at(24, 8));
}

TEST_F(TextScreenTest, WriteFieldShowsEveryByteAsItsGlyph)
{
    fill_rows();
    set_colours(t("n/w"));
    set_cursor(78, 1);
    // Six bytes from column 78 wrap after two: 'a' and the carriage return's note end row 1, and
    // the line feed, tab, bell and 'b' take columns 0 to 3 of row 2. None of them acts, so nothing
    // beeps and column 4 keeps its 'C'.
    write_field(t("a\r\n\t\ab"));
    EXPECT_EQ(row_text(1, 78, 2), "a\u266A");
    EXPECT_EQ(row_text(2, 0, 5), "\u25D9\u25CB\u2022bC");
    EXPECT_EQ(screen_attribute(2, 3), 0x70);
    EXPECT_EQ(screen_attribute(2, 4), 0x4E);
    EXPECT_EQ(screen_cursor(), at(2, 4));
    EXPECT_EQ(test_terminal().beep_count, 0);
}

TEST_F(TextScreenTest, WriteFieldOfNothingLeavesTheCursor)
{
    set_cursor(9, 9);
    write_field(t(""));
    EXPECT_EQ(screen_cursor(), at(9, 9));
}

TEST_F(TextScreenTest, WriteFieldNeverScrolls)
{
    fill_rows();
    set_cursor(78, 24);
    // Filling the last cell leaves the cursor at 2000 without a scroll, where console output would
    // have moved every row up.
    write_field(t("ab"));
    EXPECT_EQ(screen_cursor(), 2000);
    EXPECT_EQ(test_screen_row(0), std::string(80, 'A'));
    EXPECT_EQ(row_text(24, 78, 2), "ab");
}

TEST_F(TextScreenTest, WriteFieldWidthCutsAndPads)
{
    fill_rows();
    set_cursor(1, 4);
    // The line feed counts as one visible cell, so three glyphs and two blanks fill columns 1 to
    // 5.
    write_field_width(5, t("a\nb"));
    EXPECT_EQ(row_text(4, 0, 7), "Ea\u25D9b  E");
    EXPECT_EQ(screen_cursor(), at(4, 6));
    set_cursor(1, 5);
    write_field_width(3, t("abcdef"));
    EXPECT_EQ(row_text(5, 0, 5), "FabcF");
    set_cursor(1, 6);
    // Width zero writes no cell and leaves the cursor where it was.
    write_field_width(0, t("abc"));
    EXPECT_EQ(row_text(6, 0, 3), "GGG");
    EXPECT_EQ(screen_cursor(), at(6, 1));
}

TEST_F(TextScreenTest, CursorShapes)
{
    EXPECT_EQ(screen_cursor_shape(), cursor_shape_colour);
    screen_set_cursor_shape(0x0E0F); // as recorded at start-up
    hide_cursor();
    EXPECT_EQ(screen_cursor_shape(), 0x2020);
    // Showing the cursor sets the adapter's standard shape, not the 0x0E0F in force before it was
    // hidden; screen_put_back is what brings a recorded shape back.
    show_cursor();
    EXPECT_EQ(screen_cursor_shape(), 0x0607);

    test_terminal_set_colours(0);
    // The adapter kind changes only through init_screen, so it has to run again after the
    // terminal's colours are switched off.
    init_screen();
    EXPECT_EQ(screen_adapter_kind(), AdapterKind::monochrome);
    hide_cursor();
    show_cursor();
    EXPECT_EQ(screen_cursor_shape(), 0x0C0D);
}

// The exit's put back on a shown window: the terminal closed and no longer
// taken as entered, and the start-up shape back in place of the hidden one.
TEST_F(TextScreenTest, PutBackClosesTheTerminalAndSetsTheShape)
{
    screen_use_terminal(1);
    write_field(t("shown"));
    hide_cursor();
    // Asserted first, since the checks on closing would mean little if the terminal had never been
    // entered.
    ASSERT_EQ(screen_terminal_entered(), 1);
    screen_put_back(0x0E0F);
    EXPECT_EQ(test_terminal().closed, 1);
    EXPECT_EQ(test_terminal().entered, 0);
    EXPECT_EQ(screen_terminal_entered(), 0);
    EXPECT_EQ(screen_cursor_shape(), 0x0E0F);
}

TEST_F(TextScreenTest, ConsoleOutputAloneNeverEntersTheTerminal)
{
    // Allowing the terminal is not enough to enter it: console output and cursor calls leave it
    // alone until a field write or a region save enters it.
    screen_use_terminal(1);
    write_text(-1, t("hello"));
    write_newline();
    set_cursor(1, 1);
    hide_cursor();
    EXPECT_EQ(test_terminal().enter_count, 0);
    EXPECT_EQ(test_terminal().show_count, 0);
}

TEST_F(TextScreenTest, DirectWritesEnterAndEveryOperationMirrorsOnce)
{
    write_field(t("own")); // terminal not in use: the cells are ours only
    EXPECT_EQ(test_terminal().enter_count, 0);

    screen_use_terminal(1);
    hide_cursor();
    set_cursor(3, 0);
    // The first show carries all cells, including the "own" written before the terminal was in
    // use. Seven characters from column 3 put the cursor at 10, still hidden.
    write_field(t("[title]"));
    EXPECT_EQ(test_terminal().enter_count, 1);
    EXPECT_EQ(test_terminal().show_count, 1);
    EXPECT_EQ(test_terminal_shown_row(0).substr(0, 10), "own[title]");
    EXPECT_EQ(test_terminal().cursor_row, 0);
    EXPECT_EQ(test_terminal().cursor_column, 10);
    EXPECT_EQ(test_terminal().cursor_visible, 0);

    // Once the terminal is entered, console output is mirrored too, with one show for the whole
    // call however many lines it holds.
    write_text(-1, t("\r\nabc"));
    EXPECT_EQ(test_terminal().show_count, 2);
    EXPECT_EQ(test_terminal_shown_row(1).substr(0, 3), "abc");

    show_cursor();
    EXPECT_EQ(test_terminal().show_count, 3);
    EXPECT_EQ(test_terminal().cursor_visible, 1);

    // Inside a batch the five writes change cells but show nothing; ending it shows them all at
    // once.
    screen_begin_batch();
    for (int row = 5; row < 10; ++row) {
        set_cursor(0, static_cast<std::uint16_t>(row));
        write_field(t("row"));
    }
    EXPECT_EQ(test_terminal().show_count, 3);
    screen_end_batch();
    EXPECT_EQ(test_terminal().show_count, 4);
    EXPECT_EQ(test_terminal_shown_row(9).substr(0, 3), "row");

    screen_leave_terminal();
    EXPECT_EQ(test_terminal().leave_count, 1);
    EXPECT_EQ(screen_terminal_entered(), 0);
    // After leaving, console output goes to the cells only, so the count stays at 4.
    write_text(-1, t("x"));
    EXPECT_EQ(test_terminal().show_count, 4);
}

// Console output written while a stream is set, as the stream received it.
std::string stream_of(ConsoleStream stream, void (*write)())
{
    // Standard error and standard output have separate captures, so the one started here must also
    // be the one read at the end.
    bool on_error = stream == ConsoleStream::standard_error;
    if (on_error) {
        ::testing::internal::CaptureStderr();
    } else {
        ::testing::internal::CaptureStdout();
    }
    screen_set_console_stream(stream);
    write();
    // The stream is ended before the capture is read, because an unfinished last line gets its
    // line break only then.
    screen_finish_console_stream();
    screen_set_console_stream(ConsoleStream::none);
    return on_error ? ::testing::internal::GetCapturedStderr()
                    : ::testing::internal::GetCapturedStdout();
}

TEST_F(TextScreenTest, MessagesOnStandardErrorAreLinesOfTheirOwn)
{
    // On standard error the leading newline gives no blank line, and the second text, left without
    // a newline, still ends in one.
    std::string written = stream_of(ConsoleStream::standard_error, [] {
        write_newline();
        write_text(-1, t("invalid signature!"));
        write_newline();
        write_text(-1, t("invalid signature!"));
    });
    EXPECT_EQ(written, "invalid signature!\ninvalid signature!\n");
    // The cells took the same output: a line break first, then the lines.
    EXPECT_EQ(row_text(1, 0, 18), "invalid signature!");
    EXPECT_EQ(row_text(2, 0, 18), "invalid signature!");
}

TEST_F(TextScreenTest, HelpOnStandardOutputIsThreeLines)
{
    // The last line is already ended by its own newline, so finishing the stream must not add
    // another.
    std::string written = stream_of(ConsoleStream::standard_output, [] {
        write_text(-1, t("one"));
        write_newline();
        write_text(-1, t("two"));
        write_newline();
        write_text(-1, t("three"));
        write_newline();
    });
    EXPECT_EQ(written, "one\ntwo\nthree\n");
}

TEST_F(TextScreenTest, StreamBytesBeyondAsciiAreTheirGlyphs)
{
    // Bytes above 0x7F and control codes such as 0x01 become UTF-8 glyphs, tab and carriage return
    // pass through as they are, the bell is dropped, and a line break closes the unfinished line.
    std::string written = stream_of(ConsoleStream::standard_output,
                                    [] { write_text(-1, t("\xc9\xcd\xbb a\tb\a \x01\x7f\rc")); });
    EXPECT_EQ(written, "\u2554\u2550\u2557 a\tb \u263A\u2302\rc\n");
}

TEST_F(TextScreenTest, BlankLinesOnStandardOutputStay)
{
    // Unlike standard error, standard output keeps a leading newline, and the last of the three
    // gives a blank line at the end.
    std::string written = stream_of(ConsoleStream::standard_output, [] {
        write_newline();
        write_text(-1, t("x"));
        write_newline();
        write_newline();
    });
    EXPECT_EQ(written, "\nx\n\n");
}

TEST_F(TextScreenTest, ChangingTheStreamEndsItsLine)
{
    ::testing::internal::CaptureStdout();
    screen_set_console_stream(ConsoleStream::standard_output);
    write_text(-1, t("abc"));
    // Switching to none ends the open line itself, with no call to screen_finish_console_stream.
    screen_set_console_stream(ConsoleStream::none);
    write_text(-1, t("not in the stream"));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "abc\n");
}

// A character from each cell's row and column, in an attribute of its own too.
std::uint8_t cell_pattern(int row, int column)
{
    return static_cast<std::uint8_t>('!' + (row * 7 + column) % 90);
}

// Ranges from 0x10 to 0x6F and so never equals 0x07, the attribute of the blank cells a larger
// size adds.
ColourAttribute attribute_pattern(int row, int column)
{
    return static_cast<ColourAttribute>(0x10 + (row + column) % 0x60);
}

TEST_F(TextScreenTest, SetSizeKeepsTheCellsInsideBothSizes)
{
    // From 25 x 80 to each size in turn, and the cells checked against the
    // smallest size they have been through since they were filled.
    const struct {
        int rows, columns;           // asked for
        // Cells once cut off do not come back: after 30 by 50 and then 20 by 100, only 20 rows of
        // 50 columns still hold the pattern.
        int kept_rows, kept_columns; // the cells that still hold the pattern
        // Sizes are held between 1 by 1 and 256 by 512, so 0 by -3 and 1000 by 900 end at those
        // limits.
        int got_rows, got_columns;
    } steps[] = {
        {40, 120, 25, 80, 40, 120}, {30, 50, 25, 50, 30, 50}, {20, 100, 20, 50, 20, 100},
        {25, 80, 20, 50, 25, 80},   {0, -3, 1, 1, 1, 1},      {1000, 900, 1, 1, 256, 512},
        {256, 512, 1, 1, 256, 512},
    };
    for (int row = 0; row < 25; ++row) {
        for (int column = 0; column < 80; ++column) {
            screen_put(row, column, cell_pattern(row, column), attribute_pattern(row, column));
        }
    }
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.rows) + " x " + std::to_string(step.columns));
        screen_set_size(step.rows, step.columns);
        ASSERT_EQ(screen_row_count(), step.got_rows);
        ASSERT_EQ(screen_column_count(), step.got_columns);
        for (int row = 0; row < step.got_rows; ++row) {
            for (int column = 0; column < step.got_columns; ++column) {
                const bool kept = row < step.kept_rows && column < step.kept_columns;
                ASSERT_EQ(screen_char(row, column), kept ? cell_pattern(row, column) : ' ')
                    << row << "," << column;
                ASSERT_EQ(screen_attribute(row, column),
                          kept ? attribute_pattern(row, column) : 0x07)
                    << row << "," << column;
            }
        }
    }
}

TEST_F(TextScreenTest, SetSizeKeepsTheCursorsRowAndColumnInside)
{
    const struct {
        // The row and column are kept, not the cell number: cell 870 at width 80 is row 10, column
        // 70, and becomes 1270 at width 120. At 8 by 50 both are pulled in to 7 and 49, and
        // growing again does not undo that.
        int rows, columns, cursor_row, cursor_column;
    } steps[] = {{40, 120, 10, 70}, {30, 200, 10, 70}, {8, 50, 7, 49}, {25, 80, 7, 49}};
    set_cursor(70, 10);
    for (const auto& step : steps) {
        SCOPED_TRACE(std::to_string(step.rows) + " x " + std::to_string(step.columns));
        screen_set_size(step.rows, step.columns);
        EXPECT_EQ(screen_cursor(), step.cursor_row * step.columns + step.cursor_column);
    }
}

TEST_F(TextScreenTest, AWideScreenTakesNineBitsOfTheColumn)
{
    screen_set_size(40, 300);
    // Column 290 does not fit in a byte, so at width 300 the ninth bit counts. 0x205 then drops
    // only the bit above and gives 5, while the row still takes its low byte, 3 out of 0x103.
    set_cursor(290, 5);
    EXPECT_EQ(screen_cursor(), 5 * 300 + 290);
    set_cursor(0x205, 0x103);
    EXPECT_EQ(screen_cursor(), 3 * 300 + 5);
    write_field(t("end"));
    EXPECT_EQ(row_text(3, 5, 3), "end");
    // At 256 columns a byte reaches every column, and the ninth bit of 0x105 is dropped again.
    screen_set_size(40, 256);
    set_cursor(0x105, 2);
    EXPECT_EQ(screen_cursor(), 2 * 256 + 5);
}

TEST_F(TextScreenTest, ConsoleOutputWrapsAndScrollsAtTheSetSize)
{
    screen_set_size(6, 30);
    set_cursor(0, 5);
    write_text(-1, t(std::string(29, 'a') + "bc"));
    // The 30th character ends the last row: the screen scrolls up at once.
    EXPECT_EQ(row_text(4, 0, 30), std::string(29, 'a') + "b");
    EXPECT_EQ(row_text(5, 0, 2), "c ");
    EXPECT_EQ(screen_cursor(), 5 * 30 + 1);
    // A second scroll takes the line from row 4 to row 3, where its last two cells read "ab".
    write_newline();
    EXPECT_EQ(row_text(3, 28, 2), "ab");
    EXPECT_EQ(row_text(5, 0, 30), std::string(30, ' '));
    EXPECT_EQ(screen_cursor(), 5 * 30);
}

TEST_F(TextScreenTest, TheTerminalIsShownTheCellsAtTheirSize)
{
    screen_use_terminal(1);
    screen_set_size(40, 120);
    // Row 39 and column 110 exist only at the new size, and six characters leave the cursor at
    // column 116.
    set_cursor(110, 39);
    write_field(t("corner"));
    EXPECT_EQ(test_terminal().shown.height, 40);
    EXPECT_EQ(test_terminal().shown.width, 120);
    EXPECT_EQ(test_terminal_shown_row(39).substr(110, 6), "corner");
    EXPECT_EQ(test_terminal().cursor_row, 39);
    EXPECT_EQ(test_terminal().cursor_column, 116);
    screen_leave_terminal();
}

} // namespace

// Cells beyond code page 437: a wide character is a lead cell and its tail,
// which every way of moving cells keeps together, and which a plain write
// over them turns back into bytes.
TEST_F(TextScreenTest, CodeCellsMoveWithTheirBytes)
{
    const ScreenCell row[] = {
        {'a', 0}, {0, cell_code(U'\u4E2D', 2)}, {0, cell_wide_tail}, {0, cell_code(U'\u2026', 1)}};
    set_cursor(3, 24);
    write_composed(row, 4);
    EXPECT_EQ(screen_cursor(), at(24, 7));
    // The tail adds nothing to the row's text, so four cells read as three characters between the
    // blanks.
    const std::string shown = "   a\u4E2D\u2026   ";
    EXPECT_EQ(test_screen_row(24).substr(0, shown.size()), shown);
    // Read as bytes, a lead cell gives '?' and its tail a blank.
    EXPECT_EQ(screen_char(24, 4), '?');
    EXPECT_EQ(screen_char(24, 5), ' ');
    EXPECT_EQ(screen_code(24, 3), 0u);
    EXPECT_EQ(screen_code(24, 5), cell_wide_tail);

    // Console output scrolls the screen: the cells go up a row whole.
    write_newline();
    EXPECT_EQ(screen_code(23, 4), cell_code(U'\u4E2D', 2));
    EXPECT_EQ(screen_code(23, 6), cell_code(U'\u2026', 1));
    EXPECT_EQ(screen_code(24, 4), 0u);

    // A larger screen keeps them at their row and column.
    screen_set_size(30, 100);
    EXPECT_EQ(screen_code(23, 5), cell_wide_tail);
    screen_set_size(25, 80);
    EXPECT_EQ(screen_code(23, 4), cell_code(U'\u4E2D', 2));

    // A plain write makes them bytes again.
    set_cursor(4, 23);
    // Three bytes from column 4 cover the lead, its tail and the narrow code cell after them, so
    // no half of the wide character is left.
    write_field(t("xyz"));
    EXPECT_EQ(test_screen_row(23).substr(0, 8), "   axyz ");
    EXPECT_EQ(screen_code(23, 5), 0u);
    screen_put(23, 3, 'b', 0x07);
    EXPECT_EQ(screen_code(23, 3), 0u);
}
