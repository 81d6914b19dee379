// The fuzz targets' checks of output (support/fuzz_checks.h) must catch what
// they are there for: a strict JSON reading that takes every object the JSON
// form writes and refuses each near miss, text with a hidden character, a
// cell that paints one. A check that passed everything would fuzz nothing.
#include "out/json_form.h"
#include "support/fuzz_checks.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>

namespace
{

TEST(FuzzChecks, StrictJsonTakesObjectsAndRefusesNearMisses)
{
    // Between them these take in each JSON value kind, numbers with sign, fraction and exponent,
    // the short escapes, a surrogate pair, raw characters of two, three and four bytes, and blanks
    // inside the object.
    const char* const good[] = {
        R"({"type":"entry"})",
        R"({"type":"entry","size":0,"n":-12.5e+3,"m":1E9,"z":-0,"x":0.25})",
        R"({"type":"a","list":[],"nested":[[1,2],{"k":null}],"t":true,"f":false})",
        R"({"type":"a","s":"\"\\\/\b\f\n\r\t\u0000\u00e9\ud83d\ude00"})",
        "{\"type\":\"a\",\"raw\":\"\xc3\xa9\xe4\xb8\x80\xf0\x9f\x98\x80\"}",
        R"({"type":"a" , "b" : [ 1 , 2 ] })",
    };
    for (const char* line : good) {
        EXPECT_TRUE(fuzz_json_object_line(line)) << line;
    }
    // Each line breaks one rule, so a refusal points to that rule: number syntax, trailing commas,
    // cut-off literals, lone or swapped surrogates, a key given twice, or raw characters that
    // should have been escaped.
    const char* const bad[] = {
        "",
        R"([1])",
        R"({"name":"x","type":"a"})", // "type" first
        R"({"type":"a")",
        R"({"type":"a"} )", // nothing after the object, blanks neither
        R"({"type":"a"}{})",
        R"({"type":"a",})",
        R"({"type":"a","b":[1,]})",
        R"({"type":"a","b":01})",
        R"({"type":"a","b":1.})",
        R"({"type":"a","b":.5})",
        R"({"type":"a","b":1e})",
        R"({"type":"a","b":+1})",
        R"({"type":"a","b":-})",
        R"({"type":"a","b":tru})",
        R"({"type":"a","b":nul})",
        R"({"type":"a","b":'x'})",
        R"({"type":"a","b":"\x"})",
        R"({"type":"a","b":"\u12"})",
        R"({"type":"a","b":"\ud800"})",
        R"({"type":"a","b":"\udc00\ud800"})",
        R"({"type":"a","b":"\ud800\u0041"})",
        R"({"type":"a","type":"b"})",
        R"({"type":"a","b":"unclosed})",
        "{\"type\":\"a\",\"b\":\"tab\there\"}",
        "{\"type\":\"a\",\"b\":\"bad \xff byte\"}",
        "{\"type\":\"a\",\"b\":\"\xe2\x80\xae\"}",     // U+202E raw
        "{\"type\":\"a\",\"b\":\"\xef\xbf\xbe\"}",     // U+FFFE raw
        "{\"type\":\"a\",\"b\":\"\xef\xbf\xbd\"}",     // U+FFFD raw
        "{\"type\":\"a\",\"b\":\"\x7f\"}",             // DEL raw
        "{\"type\":\"a\",\"b\":\"\xc2\xad\"}",         // soft hyphen raw
        "{\"type\":\"a\",\"b\":\"\xf3\xa0\x81\x81\"}", // a tag raw
    };
    for (const char* line : bad) {
        EXPECT_FALSE(fuzz_json_object_line(line)) << line;
    }
    // Seventy arrays, opened and closed in balance, are sound JSON, so the refusal here can come
    // from nothing but the limit on nesting.
    std::string deep = R"({"type":"a","b":)";
    deep += std::string(70, '[') + std::string(70, ']') + "}";
    EXPECT_FALSE(fuzz_json_object_line(deep));
}

// Whatever the JSON form makes of a name reads as one safe string.
TEST(FuzzChecks, TheJsonFormOfAnyNameIsTakenWhole)
{
    const std::string names[] = {"plain.txt",
                                 "ctl\x01\x1b[2J\t\n\r\x7f\"\\",
                                 "\xe2\x80\xae\xef\xbf\xbe\xf3\xa0\x81\x81",
                                 "bad \xff\xc3 bytes",
                                 "a\xcc\x81\xcc\x81\xcc\x81\xcc\x81\xcc\x81\xcc\x81",
                                 "\xef\xb8\x8f"};
    for (const std::string& name : names) {
        // A view of the string's own bytes; the name outlives both rounds of the inner loop.
        const std::span<const std::uint8_t> bytes(
            reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
        // The same bytes are read once as UTF-8 and once as code page 437, since either reading
        // may reach the JSON form, and bytes that are broken in one are plain glyphs in the other.
        for (const bool utf8 : {true, false}) {
            // The check takes whole objects with "type" first, so the string is wrapped in a small
            // one.
            const std::string line =
                "{\"type\":\"x\",\"name\":" + json_string_of_name(DecodedName{bytes, utf8}) + "}";
            EXPECT_TRUE(fuzz_json_object_line(line)) << line;
        }
    }
}

TEST(FuzzChecks, ShownSafelyRefusesWhatTheRuleHides)
{
    // A newline is allowed where a tab or carriage return is not. Marks are counted from the
    // character they stand on, four at most, and a style selector needs a visible character before
    // it on the line.
    EXPECT_TRUE(fuzz_shown_safely("plain line\nanother \xc3\xa9\xe4\xb8\x80\n"));
    EXPECT_TRUE(fuzz_shown_safely("\xe2\x9d\xa4\xef\xb8\x8f"));           // style after a heart
    EXPECT_TRUE(fuzz_shown_safely("a\xcc\x81\xcc\x81\xcc\x81\xcc\x81?")); // four marks
    EXPECT_FALSE(fuzz_shown_safely("a\xcc\x81\xcc\x81\xcc\x81\xcc\x81\xcc\x81")); // five
    EXPECT_FALSE(fuzz_shown_safely("\n\xef\xb8\x8f"));                            // style first
    EXPECT_FALSE(fuzz_shown_safely("tab\there"));
    EXPECT_FALSE(fuzz_shown_safely("cr\r"));
    EXPECT_FALSE(fuzz_shown_safely("esc\x1b[2J"));
    EXPECT_FALSE(fuzz_shown_safely("c1 \xc2\x9b"));
    EXPECT_FALSE(fuzz_shown_safely("zwj \xe2\x80\x8d"));
    EXPECT_FALSE(fuzz_shown_safely("nonchar \xef\xb7\x90"));
    EXPECT_FALSE(fuzz_shown_safely("broken \xe4\xb8"));
    EXPECT_FALSE(fuzz_shown_safely("overlong \xc0\xaf"));
    EXPECT_FALSE(fuzz_shown_safely("surrogate \xed\xa0\x80"));
}

TEST(FuzzChecks, CellsMustBeGlyphsShownAsThemselves)
{
    // With a code of 0 the glyph byte stands for itself: 0x01, 0x7F and 0xFF pass as glyphs, while
    // byte 0 is refused below.
    EXPECT_TRUE(fuzz_cells_printable({{'a', 0}, {0x01, 0}, {0x7F, 0}, {0xFF, 0}}));
    // A character two columns wide takes two cells, its code and then the tail. The refusals below
    // have the one without the other, and a width of 3.
    EXPECT_TRUE(fuzz_cells_printable(
        {{'?', cell_code(U'\u4e00', 2)}, {' ', cell_wide_tail}, {'?', cell_code(U'\u00e9', 1)}}));
    EXPECT_FALSE(fuzz_cells_printable({{0, 0}}));
    EXPECT_FALSE(fuzz_cells_printable({{'?', cell_code(U'\u202e', 1)}}));
    EXPECT_FALSE(fuzz_cells_printable({{'?', cell_code(U'\U000e0041', 1)}}));
    EXPECT_FALSE(fuzz_cells_printable({{'?', cell_code(U'\u4e00', 2)}}));
    EXPECT_FALSE(fuzz_cells_printable({{' ', cell_wide_tail}}));
    EXPECT_FALSE(fuzz_cells_printable({{'?', cell_code(U'a', 3)}}));
}

TEST(FuzzChecks, MemoryFilesHoldWhatWasWritten)
{
    const FuzzMemoryFile file = fuzz_memory_file("test-memory-file");
    const std::string text = "first, longer content";
    // The second, shorter text must replace the first whole: had the old length stayed, the read
    // would give "twost, longer content". The length 3 leaves out the literal's terminating null.
    fuzz_memory_file_set(file.fd, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    EXPECT_EQ(fuzz_memory_file_read(file.fd), text);
    fuzz_memory_file_set(file.fd, reinterpret_cast<const std::uint8_t*>("two"), 3);
    EXPECT_EQ(fuzz_memory_file_read(file.fd), "two");
    // Opening by path gives a descriptor with its own offset at the start, so the read sees the
    // file from its first byte. Eight bytes are asked for and three come back, which shows the
    // length as another reader finds it.
    const int again = open(file.path.c_str(), O_RDONLY);
    ASSERT_GE(again, 0);
    char bytes[8] = {};
    EXPECT_EQ(read(again, bytes, sizeof bytes), 3);
    close(again);
    close(file.fd);
}

} // namespace
