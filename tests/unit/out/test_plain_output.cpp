/*
 * Feeds byte strings to the plain output writer and compares what reaches standard output. In the
 * table, valid UTF-8 comes out unchanged, control characters become question marks, and lines that
 * aren't valid UTF-8 come out as code page 437 glyphs, byte by byte. Written lines wait in a
 * buffer that the tests share, so each test flushes before its last capture ends; text left behind
 * would turn up in the next one.
 */
#include "out/plain_output.h"

#include <gtest/gtest.h>
#include <string>

// The line written for `bytes`, without its line feed.
static std::string utf8_of(const std::string& bytes)
{
    testing::internal::CaptureStdout();
    plain_output_write_line(bytes);
    plain_output_flush();
    std::string line = testing::internal::GetCapturedStdout();
    // Even an empty line gives its line feed, so there is a last byte to drop.
    line.pop_back();
    return line;
}

struct PlainCase {
    const char* what;
    std::string bytes;
    std::string expected;
};

// The glyphs are those of the code page 437 chart, written as their UTF-8.
static const PlainCase plain_cases[] = {
    {"ascii stays", "README.TXT      1234 01/02/95 10:20", "README.TXT      1234 01/02/95 10:20"},
    {"C0 controls",
     "a\x01"
     "b\tc\nd\re\x1b"
     "f\x1f",
     "a?b?c?d?e?f?"},
    {"delete", "x\x7fy", "x?y"},
    {"C1 controls", "\xc2\x80\xc2\x85\xc2\x9f", "???"},
    {"first char past C1 stays", "\xc2\xa0\xc3\xa9", "\xc2\xa0\xc3\xa9"},
    {"three and four bytes stay", "\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80"},
    {"lone continuation bytes", "\x82\x81", "\xc3\xa9\xc3\xbc"},
    {"box corner at end", "ab\xc9", "ab\xe2\x95\x94"},
    {"no-break space byte", "\xff", "\xc2\xa0"},
    {"overlong form", "\xc0\x80", "\xe2\x94\x94\xc3\x87"},
    {"overlong three bytes", "\xe0\x80\x80", "\xce\xb1\xc3\x87\xc3\x87"},
    {"surrogate", "\xed\xa0\x80", "\xcf\x86\xc3\xa1\xc3\x87"},
    {"past U+10FFFF", "\xf4\x90\x80\x80", "\xe2\x8c\xa0\xc3\x89\xc3\x87\xc3\x87"},
    {"F5 lead", "\xf5", "\xe2\x8c\xa1"},
    {"cut sequence",
     "\xe2\x82"
     "A",
     "\xce\x93\xc3\xa9"
     "A"},
    {"cut four bytes at end", "\xf0\x9f\x98", "\xe2\x89\xa1\xc6\x92\xc3\xbf"},
    {"code page 437 name", "K\x84SE.TXT", "K\xc3\xa4SE.TXT"},
    {"empty", "", ""},
};

TEST(PlainOutput, WritesUtf8ByTheRules)
{
    for (const PlainCase& plain_case : plain_cases) {
        EXPECT_EQ(utf8_of(plain_case.bytes), plain_case.expected) << plain_case.what;
    }
}

TEST(PlainOutput, LongLinesAreWrittenWhole)
{
    std::string expected;
    for (int i = 0; i < 4096; ++i) {
        expected += "\xe2\x96\x88";
    }
    // Each byte becomes a three-byte glyph, so 4,096 bytes in make 12,288 out, besides the line
    // feed.
    EXPECT_EQ(utf8_of(std::string(4096, '\xdb')), expected);
}

TEST(PlainOutput, LinesReachStandardOutputInOrder)
{
    // Enough lines to fill the output buffer several times.
    std::string expected;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 300; ++i) {
        // The number in front makes each line distinct, so a lost, repeated or swapped line shows.
        // All 300 come to 181,090 bytes.
        const std::string line = std::to_string(i) + std::string(200, '\xb0');
        plain_output_write_line(line);
        expected += std::to_string(i);
        for (int j = 0; j < 200; ++j) {
            expected += "\xe2\x96\x91";
        }
        expected += "\n";
    }
    plain_output_flush();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
}

TEST(PlainOutput, NothingBeforeTheFlush)
{
    testing::internal::CaptureStdout();
    plain_output_write_line("A");
    // Ends the first capture before the flush, so that text written too early would land in
    // `before`.
    const std::string before = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    plain_output_flush();
    EXPECT_EQ(before, "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "A\n");
}
