// The entry line and its size column: the column widths, names cut and
// padded, and sizes beyond nine digits written in whole 1024-byte units.
#include "out/entry_line.h"
#include "out/testing.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// Gives the nine-character size column as a string of its own. The result of size_column is a
// temporary that lives to the end of the return expression, so the characters are copied into the
// std::string before it goes.
std::string column(std::uint64_t size)
{
    return std::string(text_view(size_column(size)));
}

// Pads on the left to the nine characters of the size column, so "4194303K" gains one blank. The
// text must not be longer than nine: 9 - text.size() is unsigned and would wrap to a huge count.
std::string right(const std::string& text)
{
    return std::string(9 - text.size(), ' ') + text;
}

constexpr std::uint64_t kib = 1024;

// Fields not named here keep their zero values from the empty braces, which leaves the time to the
// DOS date and time. The test of extra-field times overwrites mtime_source and mtime afterwards.
EntryFacts facts_with(std::uint64_t size, bool known, std::uint16_t date, std::uint16_t time)
{
    EntryFacts facts{};
    facts.uncompressed_size = size;
    facts.uncompressed_known = known;
    facts.mod_date = date;
    facts.mod_time = time;
    return facts;
}

// The zone the long heads' extra-field times are shown in, set before the
// first conversion reads it.
const bool zone_set = setenv("TZ", "America/New_York", 1) == 0;

} // namespace

TEST(SizeColumn, PlainNumbersUpToNineDigits)
{
    // 999999999 fills all nine places, so it gets no blank in front; 0 must still show one digit.
    for (std::uint64_t size : {0ull, 7ull, 12345ull, 100000000ull, 999999999ull}) {
        EXPECT_EQ(column(size), right(std::to_string(size))) << size;
    }
}

TEST(SizeColumn, LargerSizesInWholeUnits)
{
    struct Case {
        std::uint64_t size;
        std::string text;
    };
    // A unit letter leaves eight digits, and a size moves to the next unit when its count needs
    // more. 99999999 units of 1024 bytes and 1023 bytes over still show as "99999999K", the rest
    // dropped; one byte more gives "97656M". In the same way 2^50 would need ten digits in M, so
    // it shows as "1048576G".
    const Case cases[] = {
        {1000000000ull, std::to_string(1000000000ull / kib) + "K"},
        {4294967295ull, "4194303K"},
        {99999999ull * kib + kib - 1, "99999999K"},
        {100000000ull * kib, std::to_string(100000000ull / kib) + "M"},
        {5ull * kib * kib * kib * kib, std::to_string(5ull * kib * kib) + "M"},
        {1ull << 63, std::to_string((1ull << 63) / (kib * kib * kib * kib)) + "T"},
        {1ull << 50, std::to_string((1ull << 50) / (kib * kib * kib)) + "G"},
        {~0ull, std::to_string(~0ull / (kib * kib * kib * kib)) + "T"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(column(c.size), right(c.text)) << c.size;
    }
}

TEST(SizeColumn, EveryNumberOfDigits)
{
    // Around each power of ten, where the digit pairs change in number, up to
    // the last plain size and the first sizes in units.
    std::vector<std::uint64_t> sizes;
    // The last power, 1000000000, gives both 999999999, still plain, and the first sizes in units.
    // The largest size made is 2000000003, or "1953125K", so the expected text needs no unit past
    // K.
    for (std::uint64_t power = 1; power <= 1000000000ull; power *= 10) {
        sizes.insert(sizes.end(), {power - 1, power, power + 1, 2 * power + 3});
    }
    for (const std::uint64_t size : sizes) {
        const std::string plain = std::to_string(size);
        const std::string expected =
            size <= 999999999ull ? right(plain) : right(std::to_string(size / kib) + "K");
        EXPECT_EQ(column(size), expected) << size;
    }
}

TEST(EntryLine, TailShowsEveryFieldValue)
{
    // Every value each packed field can hold, against printf's digits.
    for (unsigned year = 0; year < 128; ++year) {
        for (unsigned month = 0; month < 16; month += 5) {
            // Day, hour and minute all come from the year's number, so one loop moves them
            // together. Year 15 with month 5 packs to 15 * 512 + 5 * 32 + 15 = 7855 and shows as
            // 05/15/95. Values no calendar has, such as month 15 or hour 31, are printed as they
            // stand.
            const auto date = static_cast<std::uint16_t>(year << 9 | month << 5 | (year % 32));
            const auto time = static_cast<std::uint16_t>((year % 32) << 11 | (year % 64) << 5);
            char expected[32];
            std::snprintf(expected, sizeof expected, "%9u %02u/%02u/%02u %02u:%02u", year, month,
                          year % 32, (80 + year) % 100, year % 32, year % 64);
            // The tail is written without a terminating null into an array of exactly its width,
            // so the string must be built with the length given.
            char tail[entry_tail_width];
            entry_line_tail(tail, year, true, date, time);
            EXPECT_EQ(std::string(tail, entry_tail_width), expected) << year << " " << month;
        }
    }
}

TEST(EntryLine, AfterTheNameBlanksToTheColumnThenTheTail)
{
    // The last round has the name filling its whole column: no blanks are written and the tail
    // follows at once.
    for (std::size_t columns = 0; columns <= entry_name_width; ++columns) {
        // Eight marks lie past the longest possible line; they must still be there afterwards,
        // which shows that nothing was stored beyond entry_line_width.
        std::string out(entry_line_width + 8, '#');
        const std::size_t length = entry_line_after_name(out.data(), columns, 1234, true, 7918, 0);
        EXPECT_EQ(length, entry_line_width - columns);
        EXPECT_EQ(out.substr(0, length),
                  std::string(entry_name_width - columns, ' ') + "     1234 07/14/95 00:00");
        EXPECT_EQ(out.substr(entry_line_width), std::string(8, '#')) << columns;
    }
}

TEST(EntryLine, ColumnsInOrder)
{
    // 1995-07-14 and 13:45:58, packed.
    constexpr std::uint16_t date = 7918;
    constexpr std::uint16_t time = 28093;
    struct Case {
        std::string name;
        std::uint64_t size;
        std::string line;
    };
    // A name of 14 characters and a size of nine digits meet with no blank between them, as the
    // columns themselves have none. A longer name is cut at 14, and an empty one leaves its column
    // blank.
    const Case cases[] = {
        {"readme.txt", 1234, "readme.txt         1234 07/14/95 13:45"},
        {"exactly14chars", 123456789, "exactly14chars123456789 07/14/95 13:45"},
        {"a-name-longer-than-14", 5, "a-name-longer-        5 07/14/95 13:45"},
        {"", 0, "                      0 07/14/95 13:45"},
        {"big", 4294967295ull, "big            4194303K 07/14/95 13:45"},
    };
    for (const Case& c : cases) {
        Text line = entry_line(text_from(c.name), c.size, date, time);
        EXPECT_EQ(std::string(text_view(line)), c.line) << c.name;
        EXPECT_EQ(text_length(line), entry_line_width);
    }
}

TEST(EntryLine, AlwaysThirtyEightCharacters)
{
    // The same value serves as date and as time. 0xFFFF sets all bits, giving month 15, day 31 and
    // 31:63, which still take two digits each, so the width holds even with the longest name and
    // largest size here.
    for (std::uint16_t value : {0, 1, 0x7FFF, 0x8000, 0xFFFF}) {
        Text line = entry_line(text_from(std::string(254, 'n')), ~0ull, value, value);
        EXPECT_EQ(text_length(line), entry_line_width) << value;
    }
}

TEST(EntryLine, TailShowsAnUnknownSizeAsAQuestionMark)
{
    // The size passed with a false flag is 0, and a "?" must stand in its place, not the number. A
    // zero date is shown as 00/00/80, without being corrected to a real day.
    char tail[entry_tail_width];
    entry_line_tail(tail, 0, false, 7918, 28093);
    EXPECT_EQ(std::string(tail, entry_tail_width), "        ? 07/14/95 13:45");
    entry_line_tail(tail, 42, true, 0, 0);
    EXPECT_EQ(std::string(tail, entry_tail_width), "       42 00/00/80 00:00");
}

TEST(LongLine, ExactSizeFullDateAndTime)
{
    struct Case {
        std::uint64_t size;
        bool known;
        std::uint16_t date;
        std::uint16_t time;
        std::string head;
    };
    // The size is at least twelve wide and pushes the rest to the right when it has more digits,
    // so the length returned varies and the head is compared by it. All bits set in the date give
    // 1980 + 127 = 2107.
    const Case cases[] = {
        {1234, true, 7918, 28093, "        1234 1995-07-14 13:45  "},
        {0, true, 0, 0, "           0 1980-00-00 00:00  "},
        {999999999999ull, true, 7918, 28093, "999999999999 1995-07-14 13:45  "},
        // Wider than the column when it must be, never in units.
        {5368709243ull * 1000, true, 7918, 28093, "5368709243000 1995-07-14 13:45  "},
        {~0ull, true, 0xFFFF, 0xFFFF, "18446744073709551615 2107-15-31 31:63  "},
        {0, false, 7918, 28093, "           ? 1995-07-14 13:45  "},
    };
    for (const Case& c : cases) {
        char head[long_head_capacity];
        const std::size_t length =
            long_line_head_of(head, facts_with(c.size, c.known, c.date, c.time));
        EXPECT_EQ(std::string(head, length), c.head) << c.size;
    }
}

TEST(LongLine, AnExtraFieldsTimeInTheLocalZone)
{
    // The expected times hold for New York alone, so the test stops here if the zone could not be
    // set.
    ASSERT_TRUE(zone_set);
    struct Case {
        TimeSource source;
        std::int64_t mtime;
        std::string head;
    };
    // 1995-07-14 13:45 in the DOS fields; the extra field's time wins.
    const Case cases[] = {
        {TimeSource::dos, 0, "          42 1995-07-14 13:45  "},
        {TimeSource::extended, 1600000000, "          42 2020-09-13 08:26  "},   // EDT
        {TimeSource::unix_field, 1580000000, "          42 2020-01-25 19:53  "}, // EST
        {TimeSource::ntfs, -1, "          42 1969-12-31 18:59  "},
        // The night the clocks went back: 01:30 twice, an hour apart.
        {TimeSource::extended, 1604208600, "          42 2020-11-01 01:30  "},
        {TimeSource::extended, 1604212200, "          42 2020-11-01 01:30  "},
    };
    for (const Case& c : cases) {
        EntryFacts facts = facts_with(42, true, 7918, 28093);
        facts.mtime_source = c.source;
        facts.mtime = c.mtime;
        char head[long_head_capacity];
        const std::size_t length = long_line_head_of(head, facts);
        EXPECT_EQ(std::string(head, length), c.head) << c.mtime;
    }
}

TEST(LongLine, SizesOfEveryNumberOfDigits)
{
    std::uint64_t power = 1;
    // The digit count ends the loop, not the power: after the twentieth round power * 10 no longer
    // fits in 64 bits and wraps, but is not used again. The largest size tried,
    // 15000000000000000000, still fits.
    for (int digits = 1; digits <= 20; ++digits, power *= 10) {
        for (const std::uint64_t size : {power - 1, power, power + 7, power + power / 2}) {
            std::string text = std::to_string(size);
            // Without this test the unsigned subtraction would wrap for sizes wider than the
            // column.
            if (text.size() < long_size_width) {
                text.insert(0, long_size_width - text.size(), ' ');
            }
            char head[long_head_capacity];
            const std::size_t length = long_line_head_of(head, facts_with(size, true, 7918, 28093));
            EXPECT_EQ(std::string(head, length), text + " 1995-07-14 13:45  ") << size;
        }
    }
}
