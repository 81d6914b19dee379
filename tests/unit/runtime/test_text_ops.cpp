/*
 * Checks the text helpers that format dates, times and numbers and that pad, cut, join, trim,
 * search and upper-case texts. Two small converters turn a std::string into a Text and back, so
 * results compare as ordinary strings. The tests share no state and can run in any order. Much of
 * the weight is on limits: some functions shorten a result that is too long, while others end the
 * process with a numbered error, which the death tests observe in a child process.
 */
#include "runtime/text_ops.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

Text t(const std::string& s)
{
    return text_from(s);
}

std::string s(const Text& text)
{
    return std::string(text_view(text));
}

TEST(DosDate, FormatsFieldsAsTheyAre)
{
    // The year since 1980 sits from bit 9 up, the month in bits 5 to 8, the day in the low five:
    // 7918 = 15 * 512 + 7 * 32 + 14. Only the year's last two digits are printed.
    struct Case {
        std::uint16_t packed;
        const char* expected;
    } cases[] = {
        {7918, "07/14/95"},                        // year 15, month 7, day 14
        {0, "00/00/80"},                           // no calendar check
        {(19 << 9) | (12 << 5) | 31, "12/31/99"},  // last year before 2000
        {(20 << 9) | (1 << 5) | 1, "01/01/00"},    // 2000
        {(44 << 9) | (2 << 5) | 29, "02/29/24"},   // 2024
        {(127 << 9) | (15 << 5) | 31, "15/31/07"}, // 2107, month 15
        {(13 << 5), "13/00/80"},                   // month 13, day 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s(format_dos_date(c.packed)), c.expected) << c.packed;
    }
}

TEST(DosTime, FormatsEveryValueInEightCharacters)
{
    // Hours start at bit 11, minutes at bit 5, and the low five bits count two-second steps: 28093
    // = 13 * 2048 + 45 * 32 + 29, and 29 steps are 58 seconds.
    EXPECT_EQ(s(format_dos_time(28093)), "13:45:58");
    EXPECT_EQ(s(format_dos_time(0)), "00:00:00");
    EXPECT_EQ(s(format_dos_time(31)), "00:00:62");
    EXPECT_EQ(s(format_dos_time(0xFFFF)), "31:63:62");
    // The counter is wider than the packed value: 16 bits could never exceed 0xFFFF, and the loop
    // would not end.
    for (std::uint32_t packed = 0; packed <= 0xFFFF; packed += 97) {
        EXPECT_EQ(text_length(format_dos_time(static_cast<std::uint16_t>(packed))), 8);
        EXPECT_EQ(text_length(format_dos_date(static_cast<std::uint16_t>(packed))), 8);
    }
}

TEST(NumberToText, DecimalWithoutLeadingZeros)
{
    EXPECT_EQ(s(number_to_text(0)), "0");
    EXPECT_EQ(s(number_to_text(7)), "7");
    EXPECT_EQ(s(number_to_text(999999999)), "999999999");
    EXPECT_EQ(s(number_to_text(4294967295u)), "4294967295");
}

TEST(Padding, AlignsCutsAndFills)
{
    EXPECT_EQ(s(pad_left(t("12345"), 9)), "    12345");
    // Too long a text loses its right end here as well, although the blanks go in on the left.
    EXPECT_EQ(s(pad_left(t("1234567890"), 9)), "123456789");
    EXPECT_EQ(s(pad_left(t("abc"), 0)), "");
    EXPECT_EQ(s(pad_right(t("ABC"), 5)), "ABC  ");
    EXPECT_EQ(s(pad_right(t("ABCDEFGHIJKLMNOP"), 14)), "ABCDEFGHIJKLMN");
    EXPECT_EQ(s(pad_right(t(""), 14)), std::string(14, ' '));
    EXPECT_EQ(s(pad_right(t("x"), 255)), "x" + std::string(254, ' '));
    EXPECT_EQ(text_length(pad_left(t("x"), 255)), 255);
}

TEST(PaddingDeathTest, WidthAbove255IsAnIndexFault)
{
    EXPECT_EXIT(pad_left(t("x"), 256), ::testing::ExitedWithCode(3), "000292");
    EXPECT_EXIT(pad_right(t("x"), 256), ::testing::ExitedWithCode(3), "000292");
}

TEST(LeftPart, LimitedTo254)
{
    EXPECT_EQ(s(left_part(t("13:45:58"), 5)), "13:45");
    EXPECT_EQ(s(left_part(t("13:45:58"), 0)), "");
    EXPECT_EQ(s(left_part(t("abc"), 10)), "abc");
    std::string long_text(255, 'x');
    // The limit is one below the 255 characters a Text can hold, and larger counts are lowered to
    // it.
    EXPECT_EQ(text_length(left_part(t(long_text), 255)), 254);
    EXPECT_EQ(text_length(left_part(t(long_text), 0xFFFF)), 254);
}

TEST(Concat, JoinsUpTo254)
{
    EXPECT_EQ(s(concat(t("["), t("NAME.ZIP"))), "[NAME.ZIP");
    EXPECT_EQ(s(concat(t(""), t(""))), "");
    EXPECT_EQ(text_length(concat(t(std::string(100, 'a')), t(std::string(154, 'b')))), 254);
}

TEST(ConcatDeathTest, ResultOf255IsAnError)
{
    // One character more than the 254 joined above ends the process; the result is not cut.
    EXPECT_EXIT(concat(t(std::string(100, 'a')), t(std::string(155, 'b'))),
                ::testing::ExitedWithCode(3), "TALON Run-Time Error # 000303");
}

TEST(Trimming, BlanksAndTabsOnly)
{
    EXPECT_EQ(s(trim_leading(t("\t A B "))), "A B ");
    EXPECT_EQ(s(trim_leading(t(" \t \t"))), "");
    // A line feed is not trimmed and also shields what follows it.
    EXPECT_EQ(s(trim_leading(t("\nA"))), "\nA");
    EXPECT_EQ(s(trim_trailing(t(" A B \t "))), " A B");
    EXPECT_EQ(s(trim_trailing(t("  "))), "");
    EXPECT_EQ(s(trim_both(t(" \tA B\t "))), "A B");
}

TEST(Searching, ContainsAndPositionOf)
{
    EXPECT_FALSE(contains(t(""), t("?")));
    EXPECT_TRUE(contains(t(" A?"), t("?")));
    EXPECT_FALSE(contains(t("abc"), t("")));
    EXPECT_FALSE(contains(t("abc"), t("C")));
    // The text sought comes first here but second in contains. Positions count from 1, which
    // leaves 0 for "not found", also the answer for an empty text sought.
    EXPECT_EQ(position_of(t(","), t("bg+/b,n/bg")), 6);
    EXPECT_EQ(position_of(t("ab"), t("xxab")), 3);
    EXPECT_EQ(position_of(t(""), t("abc")), 0);
    EXPECT_EQ(position_of(t("a"), t("")), 0);
    EXPECT_EQ(position_of(t("abcd"), t("abc")), 0);
}

TEST(Substring, OneBasedAndBounded)
{
    EXPECT_EQ(s(substring(t("hello"), 2, 3)), "ell");
    EXPECT_EQ(s(substring(t("hello"), 4, 250)), "lo");
    // A start below 1 gives an empty text and is not moved up to 1.
    EXPECT_EQ(s(substring(t("hello"), 0, 3)), "");
    EXPECT_EQ(s(substring(t("hello"), -1, 3)), "");
    EXPECT_EQ(s(substring(t("hello"), 6, 3)), "");
    EXPECT_EQ(s(substring(t("hello"), 1, 0)), "");
}

TEST(UpperCase, CodePage437Table)
{
    EXPECT_EQ(s(upper_case(t("bg+/b,n/bg"))), "BG+/B,N/BG");
    struct Case {
        std::uint8_t from;
        // Accented letters without a capital of their own in the code page become the plain
        // letter, as 0x83 becomes 'A'.
        std::uint8_t to;
    } cases[] = {{0x81, 0x9A}, {0x82, 0x90}, {0x83, 'A'},  {0x84, 0x8E}, {0x85, 'A'},
                 {0x86, 0x8F}, {0x87, 0x80}, {0x88, 'E'},  {0x8B, 'I'},  {0x91, 0x92},
                 {0x93, 'O'},  {0x94, 0x99}, {0x96, 'U'},  {0x97, 'U'},  {0xA3, 'U'},
                 {0x98, 'Y'},  {0xA4, 0xA5}, {0x9A, 0x9A}, {0xE1, 0xE1}, {'Z', 'Z'}};
    for (const Case& c : cases) {
        Text text = t(std::string(1, static_cast<char>(c.from)));
        // The cast matters where char is signed: 0x9A would be negative and never equal the
        // table's value.
        EXPECT_EQ(static_cast<std::uint8_t>(upper_case(text).chars[0]), c.to) << int(c.from);
    }
}

} // namespace
