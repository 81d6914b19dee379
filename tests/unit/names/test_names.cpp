/*
 * Checks how an entry name or path of unknown encoding is judged and then shown in two forms: code
 * page 437 with one byte for each character, and UTF-8 limited by terminal columns. Most tests
 * walk a table of cases through small helpers, which first judge the encoding and hand that
 * verdict to the converter, so one row tests both stages. Other tests sweep code points or byte
 * values and compare the result with the width tables or with lists written out by hand. The rest
 * feed single code points through a shared run state, and look for a Unicode name in hand-built
 * zip extra fields.
 */
#include "names/name_widths.h"
#include "names/names.h"
#include "zip/entry_names.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// The span owns nothing: it points into `text`, which must outlive it. A temporary string passed
// here is good only until the end of the full expression.
std::span<const std::uint8_t> bytes_of(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Judges the encoding with the same `cut` flag that the case describes, then converts. The window
// form spends one byte on each character, so `width` is both the limit and the size of the buffer;
// it has to be a number that can really be allocated, which SIZE_MAX is not.
std::string cp437_of(const std::string& name, bool cut, std::size_t width)
{
    const auto bytes = bytes_of(name);
    std::vector<std::uint8_t> out(width);
    const std::size_t count = name_to_cp437(bytes, name_encoding(bytes, cut), out.data(), width);
    return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count)};
}

struct Utf8Form {
    std::string text;
    std::size_t columns;
};

// The buffer is exactly as large as the contract asks, so that the sanitizer
// build catches a write past it.
Utf8Form utf8_of(const std::string& name, bool cut, std::size_t columns)
{
    const auto bytes = bytes_of(name);
    const NameEncoding encoding = name_encoding(bytes, cut);
    // The room depends on the name's length and encoding and not on `columns`, because marks of
    // zero width add bytes without using a column.
    std::vector<char> out(name_utf8_room(bytes.size(), encoding));
    // A value that no case expects, so a converter that forgets to store the column count fails
    // the comparison.
    std::size_t used = 12345;
    const std::size_t length = name_to_utf8(bytes, encoding, out.data(), columns, &used);
    EXPECT_LE(length, out.size());
    return {std::string(out.data(), length), used};
}

// Repeats a whole string, since a mark such as U+0301 is two bytes and the fill constructor of
// std::string repeats only a single char.
std::string repeated(const std::string& piece, std::size_t count)
{
    std::string text;
    for (std::size_t k = 0; k < count; ++k) {
        text += piece;
    }
    return text;
}

// False covers both plain ASCII and code page 437, so the cases that use this do not tell those
// two apart.
bool is_utf8(const std::string& name, bool cut)
{
    return name_encoding(bytes_of(name), cut) == NameEncoding::utf8;
}

struct EncodingCase {
    const char* what;
    std::string bytes;
    // Says that the name was shortened before it got here, so an incomplete last character may be
    // excused.
    bool cut;
    bool utf8;
};

// A cut excuses a tail only if more bytes could have made it valid. E4 B8 can still become a
// character, but after E0 the next byte must be at least A0 and after ED at most 9F, so E0 80 and
// ED A0 are refused even on a cut name. One bad byte anywhere turns the whole name away from
// UTF-8. The literal "\xff" stands apart from "abc" because a hex escape would otherwise take
// those letters as further digits.
const EncodingCase encoding_cases[] = {
    {"ascii", "readme.txt", false, false},
    {"empty", "", false, false},
    {"two-byte letters", "ümlaut.txt", false, true},
    {"CJK", "中文文件.txt", false, true},
    {"four-byte emoji", "\xf0\x9f\x98\x80.png", false, true},
    {"highest code point", "\xf4\x8f\xbf\xbf", false, true},
    {"code page 437 letter", "K\x84SE.TXT", false, false},
    {"latin-1 letter", "K\xe4se.txt", false, false},
    {"lone continuation byte", "a\x80z", false, false},
    {"overlong two bytes", "\xc0\xae", false, false},
    {"overlong C1 lead", "\xc1\xbf", false, false},
    {"overlong three bytes", "\xe0\x80\xaf", false, false},
    {"overlong four bytes", "\xf0\x80\x80\xaf", false, false},
    {"surrogate", "\xed\xa0\x80", false, false},
    {"past U+10FFFF", "\xf4\x90\x80\x80", false, false},
    {"F5 lead", "\xf5\x80\x80\x80", false, false},
    {"valid run in a name that is not UTF-8", "\xc3\xa9\xff", false, false},
    {"sequence cut in the middle", "\xe4\xb8x", false, false},
    {"cut name ends inside a character", "abc\xe4\xb8", true, true},
    {"cut name ends inside a four-byte character", "abc\xf0\x9f\x98", true, true},
    {"same tail on a name that was not cut", "abc\xe4\xb8", false, false},
    {"cut name ends inside an overlong form", "abc\xe0\x80", true, false},
    {"cut name ends inside a surrogate", "abc\xed\xa0", true, false},
    {"cut name broken before its tail",
     "\xff"
     "abc\xe4\xb8",
     true, false},
    {"NUL inside a UTF-8 name", std::string("a\0\xc3\xbc", 4), false, true},
};

TEST(Names, EncodingIsUtf8OnlyWhenValidAndNotAscii)
{
    for (const EncodingCase& encoding_case : encoding_cases) {
        EXPECT_EQ(is_utf8(encoding_case.bytes, encoding_case.cut), encoding_case.utf8)
            << encoding_case.what;
    }
}

// One input with both of its forms, so that a change to a shared rule shows up on each side. The
// limit of 14 means characters for the window form and columns for the plain one.
struct NameCase {
    const char* what;
    std::string bytes;
    bool cut;
    std::string cp437;   // window form at width 14
    std::string utf8;    // plain output form at 14 columns
    std::size_t columns; // columns it takes
};

// In "abcdefghijklm中x" thirteen letters leave one column, and 中 needs two, so the plain form stops
// at 13 columns while the window form still has room for a "?". For "a", nine marks and "b", the
// letter takes a column, four marks take none, the other five share one "?", and "b" makes 3
// columns; the window form gives every mark its own "?". Control bytes in a code page 437 name
// stay as they are in the window form, except NUL, which becomes "?".
const NameCase name_cases[] = {
    {"umlaut and sharp s", "ümlaut-straße.txt", false,
     "\x81mlaut-stra\xe1"
     "e.",
     "ümlaut-straße.", 14},
    {"CJK is wide", "中文文件.txt", false, "????.txt", "中文文件.txt", 12},
    {"Cyrillic", "ПРИВЕТ", false, "??????", "ПРИВЕТ", 6},
    {"emoji is wide", "\xf0\x9f\x98\x80 party.zip", false, "? party.zip",
     "\xf0\x9f\x98\x80 party.zip", 12},
    {"wide character past the limit is left out", "abcdefghijklm中x", false, "abcdefghijklm?",
     "abcdefghijklm", 13},
    {"wide character just fitting", "abcdefghijkl中x", false, "abcdefghijkl?x", "abcdefghijkl中",
     14},
    {"combining mark takes no column", "Cafe\xcc\x81 menu.txt", false, "Cafe? menu.txt",
     "Cafe\xcc\x81 menu.txt", 13},
    {"combining mark after the last column stays", "abcdefghijklmn\xcc\x81op", false,
     "abcdefghijklmn", "abcdefghijklmn\xcc\x81", 14},
    {"ascii cut to the width", "abcdefghijklmnopqrstuvwxyz", false, "abcdefghijklmn",
     "abcdefghijklmn", 14},
    {"first letters of the upper half", "ÇüéâäàåçêëèïîìÄÅ", false,
     "\x80\x81\x82\x83\x84\x85\x86\x87\x88\x89\x8a\x8b\x8c\x8d", "Çüéâäàåçêëèïîì", 14},
    {"Greek, box drawing and the glyphs outside 0x80-0xFF", "αβ═╬ñé\u00a0⌂☺", false,
     "\xe0?\xcd\xce\xa4\x82\xff??", "αβ═╬ñé\u00a0⌂☺", 9},
    {"cut name drops its incomplete tail", "ab\xc3\xbc\xe4\xb8", true, "ab\x81", "abü", 3},
    {"same bytes not cut are glyphs", "ab\xc3\xbc\xe4\xb8", false, "ab\xc3\xbc\xe4\xb8", "ab├╝Σ╕",
     6},
    {"overlong form shows its glyphs", "\xc0\xaf.txt", false, "\xc0\xaf.txt", "└».txt", 6},
    {"surrogate shows its glyphs", "\xed\xa0\x80x", false, "\xed\xa0\x80x", "φáÇx", 4},
    {"valid run in a name that is not UTF-8", "\xc3\xa9\xff", false, "\xc3\xa9\xff", "├⌐\u00a0", 3},
    {"code page 437 name", "K\x84SE.TXT", false, "K\x84SE.TXT", "KäSE.TXT", 8},
    {"code page 437 name cut to 14 columns", std::string(20, '\xdb'), false,
     std::string(14, '\xdb'), "██████████████", 14},
    {"NUL in a code page 437 name", std::string("invoice.pdf\0.exe", 16), false, "invoice.pdf?.e",
     "invoice.pdf?.e", 14},
    {"NUL in a UTF-8 name", std::string("\xc3\xbc\0x", 4), false, "\x81?x", "ü?x", 3},
    {"controls in a UTF-8 name", "\xc3\xbc\t\x1b\x7f\xc2\x85\xc2\x9f.", false, "\x81?????.",
     "ü?????.", 7},
    {"controls in a code page 437 name are glyphs in the window", "\x84\t\x1b\x7f\x01\x1f.", false,
     "\x84\t\x1b\x7f\x01\x1f.", "ä?????.", 7},
    {"right-to-left override", "abc\u202etxt.exe", false, "abc?txt.exe", "abc?txt.exe", 11},
    {"zero-width space", "a\u200bb", false, "a?b", "a?b", 3},
    {"other invisible formatting characters", "\u00e9\u200f\u202a\u2060\u2064\u2066\u2069\ufeff",
     false, "\x82???????", "é???????", 8},
    {"visible neighbours of the invisible ranges", "\u00e9\u200a\u2010\u2070\ufefc", false,
     "\x82????", "\u00e9\u200a\u2010\u2070\ufefc", 5},
    {"soft hyphen and Mongolian vowel separator", "ab\u00adc\u180ed", false, "ab?c?d", "ab?c?d", 6},
    {"deprecated format characters", "\u206a\u206b\u206c\u206d\u206e\u206fx", false, "??????x",
     "??????x", 7},
    {"interlinear annotation", "a\ufff9b\ufffac\ufffb", false, "a?b?c?", "a?b?c?", 6},
    {"musical formatting", "\U0001d173\U0001d17ax", false, "??x", "??x", 3},
    {"tag characters", "ab\U000e0041\U000e0020\U000e007f.txt", false, "ab???.txt", "ab???.txt", 9},
    {"language tag", "\U000e0001x", false, "?x", "?x", 2},
    {"Arabic number sign, a format character",
     "\u0600"
     "1",
     false, "?1", "?1", 2},
    {"fillers and the grapheme joiner", "\u115f\u1160\u3164\uffa0a\u034f\U0001bca0\ufff0", false,
     "????a???", "????a???", 8},
    {"other variation selectors", "a\ufe00b\U000e0100\u180bc", false, "a?b??c", "a?b??c", 6},
    {"emoji style after a visible character stays", "\u2764\ufe0f.txt", false, "??.txt",
     "\u2764\ufe0f.txt", 5},
    {"text style after a letter stays", "a\ufe0e", false, "a?", "a\ufe0e", 1},
    {"style selector at the start", "\ufe0fa", false, "?a", "?a", 2},
    {"second style selector", "\u2764\ufe0f\ufe0f", false, "???", "\u2764\ufe0f?", 2},
    {"style selector after a mark", "e\u0301\ufe0f", false, "e??", "e\u0301?", 2},
    {"style selector after a replaced character", "\u200b\ufe0f", false, "??", "??", 2},
    {"zero-width joiner in an emoji sequence", "\U0001f468\u200d\U0001f469", false, "???",
     "\U0001f468\u200d\U0001f469", 4},
    {"zero-width joiner after an emoji only", "\U0001f468\u200da", false, "??a", "\U0001f468?a", 4},
    {"four marks on a letter stay", "a" + repeated("\u0301", 4), false, "a????",
     "a" + repeated("\u0301", 4), 1},
    {"a fifth mark and the rest are one question mark", "a" + repeated("\u0301", 9) + "b", false,
     "a?????????b", "a" + repeated("\u0301", 4) + "?b", 3},
    {"each base character has marks of its own",
     "a" + repeated("\u0301", 6) + "b" + repeated("\u0308", 6), false, "a??????b??????",
     "a" + repeated("\u0301", 4) + "?b" + repeated("\u0308", 4) + "?", 4},
    {"marks of every kind count together", "a\u0301\u0308\u20dd\u0302\u0327", false, "a?????",
     "a\u0301\u0308\u20dd\u0302?", 2},
    {"32,000 marks on one letter", "a" + repeated("\u0301", 32000) + ".txt", false,
     "a" + std::string(13, '?'), "a" + repeated("\u0301", 4) + "?.txt", 6},
    {"marks past the last column", "abcdefghijklmn" + repeated("\u0301", 6), false,
     "abcdefghijklmn", "abcdefghijklmn" + repeated("\u0301", 4), 14},
    {"joining jamo count as marks", "\u1100" + repeated("\u1161", 6), false, "???????",
     "\u1100" + repeated("\u1161", 4) + "?", 3},
    {"marks at the start of a name", repeated("\u0301", 6) + "x", false, "??????x",
     repeated("\u0301", 4) + "?x", 2},
    {"replacement character, the mark of a byte lost in decoding", "a\ufffdb\ufffd", false, "a?b?",
     "a?b?", 4},
    {"neighbours of the replacement character", "\ufffc\ufffd\ufffe\ufff8", false, "????",
     "\ufffc???", 4},
    {"noncharacters of plane 0", "a\ufdd0\ufdefb\ufdcf\ufdf0\uffff", false, "a??b???",
     "a??b\ufdcf\ufdf0?", 7},
    {"noncharacters at the end of the other planes",
     "\U0001fffe\U0001ffff\U0001fffd\U0010fffe\U0010ffff\U0010fffd", false, "??????",
     "??\U0001fffd??\U0010fffd", 6},
    {"private use stays", "\ue000\uf8ff\U000f0000\U0010fffd", false, "????",
     "\ue000\uf8ff\U000f0000\U0010fffd", 4},
};

TEST(Names, WindowFormIsCodePage437)
{
    for (const NameCase& name_case : name_cases) {
        EXPECT_EQ(cp437_of(name_case.bytes, name_case.cut, 14), name_case.cp437) << name_case.what;
    }
}

// Columns are compared as well as text, because a mark wrongly counted as a column would leave the
// text of a short name unchanged.
TEST(Names, PlainFormIsUtf8OfCountedColumns)
{
    for (const NameCase& name_case : name_cases) {
        const Utf8Form form = utf8_of(name_case.bytes, name_case.cut, 14);
        EXPECT_EQ(form.text, name_case.utf8) << name_case.what;
        EXPECT_EQ(form.columns, name_case.columns) << name_case.what;
    }
}

struct WidthCase {
    const char* what;
    std::string bytes;
    // Counts characters for the window form and columns for the plain form; SIZE_MAX stands for no
    // limit.
    std::size_t limit;
    std::string cp437;
    std::string utf8;
    std::size_t columns;
};

// "a中" at limit 2 shows the two ways of counting: the window form writes two bytes, "a?", while
// the plain form would need 1 + 2 = 3 columns and stops after "a". "한글" at 3 keeps one syllable,
// since two would take 4 columns. With no limit, 300 letters and one wide character make 302
// columns.
const WidthCase width_cases[] = {
    {"width 0", "abc", 0, "", "", 0},
    {"one wide character does not fit one column", "中", 1, "?", "", 0},
    {"wide after a narrow at the edge", "a中", 2, "a?", "a", 1},
    {"Hangul syllable is wide", "한글", 3, "??", "한", 2},
    {"leading jamo wide, joining jamo none", "\u1100\u1161\u11a8x", 3, "???", "\u1100\u1161\u11a8x",
     3},
    {"fullwidth forms", "\uff21\uff22", 4, "??", "\uff21\uff22", 4},
    {"ideograph of plane 2", "\U00020000", 2, "?", "\U00020000", 2},
    {"enclosing mark", "a\u20dd", 1, "a", "a\u20dd", 1},
    {"variation selector", "\u2764\ufe0f", 1, "?", "\u2764\ufe0f", 1},
    {"tone mark of the ideographs combines", "\u3000\u302a", 2, "??", "\u3000\u302a", 2},
    {"no limit", std::string(300, 'x') + "中", SIZE_MAX, std::string(300, 'x') + "?",
     std::string(300, 'x') + "中", 302},
};

TEST(Names, WidthLimitsCountCharactersAndColumns)
{
    for (const WidthCase& width_case : width_cases) {
        // cp437_of allocates `width` bytes, so SIZE_MAX cannot be passed on. 1000 is more than the
        // 301 characters of the row without a limit, so nothing is cut there either.
        const std::size_t cp437_width = width_case.limit == SIZE_MAX ? 1000 : width_case.limit;
        EXPECT_EQ(cp437_of(width_case.bytes, false, cp437_width), width_case.cp437)
            << width_case.what;
        // SIZE_MAX can go straight through here, as this buffer is sized from the name and not
        // from the limit.
        const Utf8Form form = utf8_of(width_case.bytes, false, width_case.limit);
        EXPECT_EQ(form.text, width_case.utf8) << width_case.what;
        EXPECT_EQ(form.columns, width_case.columns) << width_case.what;
    }
}

TEST(Names, LongestGlyphsFitTheBuffer)
{
    // Every byte of a code page 437 name as a three-byte glyph, no limit.
    const std::string name(65535, '\xdb');
    // A DB byte followed by another DB is not valid UTF-8, so the name is read as code page 437
    // and each byte becomes the full block, three bytes long. 65535 is the most that a 16-bit
    // length field can hold; the output is 196605 bytes and 65535 columns.
    const Utf8Form form = utf8_of(name, false, SIZE_MAX);
    EXPECT_EQ(form.text.size(), 3 * name.size());
    EXPECT_EQ(form.columns, name.size());
}

// Both ends of a range belong to it. The plain scan from the front does not rely on the ranges
// being sorted, so it still gives the right answer if the tables are out of order.
bool in_table(std::span<const WidthRange> ranges, char32_t code_point)
{
    for (const WidthRange& range : ranges) {
        if (code_point >= range.first && code_point <= range.last) {
            return true;
        }
    }
    return false;
}

// Takes code points from 0x80 up; a smaller one would come out as an overlong two-byte form, so
// callers write ASCII as a single byte themselves. Surrogates are not refused here either. For
// example, U+20AC takes the middle branch: E0 | 2 gives E2, then 80 | 02 gives 82, and the last
// line adds 80 | 2C = AC.
std::string utf8_encoded(char32_t code_point)
{
    std::string text;
    if (code_point < 0x800) {
        text += static_cast<char>(0xC0 | (code_point >> 6));
    } else if (code_point < 0x10000) {
        text += static_cast<char>(0xE0 | (code_point >> 12));
        text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | (code_point >> 18));
        text += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
        text += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    }
    // The low six bits always go into the last byte, whatever the length, so the branches above
    // stop one byte short.
    return text + static_cast<char>(0x80 | (code_point & 0x3F));
}

// Each character alone, past ASCII, through the first three planes: where
// the blocks that show alike let the tables be passed by, what shows must
// still be what the tables say; and a character is plain exactly when it
// shows as itself in a column or more.
TEST(Names, EveryCodePointShowsAsTheTablesSay)
{
    // ASCII is asked of the predicate alone, because a one-byte name is not judged as UTF-8 and
    // would take the code page 437 path instead.
    for (char32_t code_point = 0; code_point < 0x80; ++code_point) {
        EXPECT_EQ(name_code_point_plain(code_point), code_point >= 0x20 && code_point < 0x7F)
            << static_cast<unsigned>(code_point);
    }
    for (char32_t code_point = 0x80; code_point < 0x40000; ++code_point) {
        // Surrogates have no valid UTF-8 form. The bytes ED A0 80 for U+D800 would be read as code
        // page 437 and show as three glyphs, which says nothing about the tables.
        if (code_point >= 0xD800 && code_point <= 0xDFFF) {
            continue;
        }
        const std::string name = utf8_encoded(code_point);
        // A code point in none of the tables is expected to show as itself in one column.
        Utf8Form expected{name, 1};
        // The order of these checks decides for a code point that stands in more than one table:
        // hidden wins over zero width, and zero width over wide.
        if (in_table(hidden_ranges, code_point)) {
            expected = {"?", 1};
        } else if (in_table(zero_width_ranges, code_point)) {
            expected.columns = 0;
        } else if (in_table(wide_ranges, code_point)) {
            expected.columns = 2;
        }
        const Utf8Form form = utf8_of(name, false, SIZE_MAX);
        // ASSERT ends the test at the first mismatch; a broken table could otherwise report
        // failures for a great part of some 260,000 code points.
        ASSERT_EQ(form.text, expected.text) << std::hex << static_cast<std::uint32_t>(code_point);
        ASSERT_EQ(form.columns, expected.columns)
            << std::hex << static_cast<std::uint32_t>(code_point);
        // Both conditions are needed: a combining mark alone comes back with its text unchanged
        // but takes no column, so it must not count as plain.
        ASSERT_EQ(name_code_point_plain(code_point), form.text == name && form.columns != 0)
            << std::hex << static_cast<std::uint32_t>(code_point);
    }
}

// What every form shows as "?", written out here apart from the table: the
// controls, format characters and default-ignorable code points of Unicode
// 14.0 that a terminal would not draw, and the noncharacters of every plane.
// Each alone shows as "?" in the window's form and plain output's, and the
// code points just outside them do not.
TEST(Names, OneRuleHidesEveryInvisibleCharacterAndNoncharacter)
{
    // Many of these are the first and last code points of a range, so that a range one too short
    // is noticed. `shown` holds neighbours on the other side: FDCF is shown and FDD0 hidden, 034E
    // shown and 034F hidden.
    std::vector<char32_t> hidden = {
        0x0000,  0x001F,  0x007F,  0x0085,  0x009F,  0x00AD,  0x034F,  0x0600,  0x0605,  0x061C,
        0x06DD,  0x070F,  0x0890,  0x0891,  0x08E2,  0x115F,  0x1160,  0x17B4,  0x17B5,  0x180B,
        0x180E,  0x180F,  0x200B,  0x200D,  0x200F,  0x2028,  0x202E,  0x2060,  0x2065,  0x2066,
        0x206A,  0x206F,  0x3164,  0xFDD0,  0xFDEF,  0xFE00,  0xFE0D,  0xFE0F,  0xFEFF,  0xFFA0,
        0xFFF0,  0xFFF9,  0xFFFB,  0xFFFD,  0x110BD, 0x110CD, 0x13430, 0x13438, 0x1BCA0, 0x1BCA3,
        0x1D173, 0x1D17A, 0xE0000, 0xE0001, 0xE007F, 0xE0FFF};
    for (char32_t plane = 0; plane <= 0x10; ++plane) {
        // The shift binds before the OR, so plane 0x10 gives 0x10FFFE and, on the next line,
        // 0x10FFFF.
        hidden.push_back(plane << 16 | 0xFFFE);
        hidden.push_back(plane << 16 | 0xFFFF);
    }
    const char32_t shown[] = {0x0020, 0x007E,  0x00A0,  0x00AC,  0x00AE,  0x034E, 0x0606,
                              0x2010, 0x2070,  0xFDCF,  0xFDF0,  0xFE10,  0xFFFC, 0xE000,
                              0xF8FF, 0x1FFFD, 0xE1000, 0xF0000, 0x10FFFD};
    for (const char32_t code_point : hidden) {
        // Names the code point in every failure reported during this pass, so the checks below
        // need no message of their own.
        SCOPED_TRACE(testing::Message() << std::hex << static_cast<std::uint32_t>(code_point));
        EXPECT_TRUE(name_hidden_code_point(code_point));
        // utf8_encoded has no one-byte form, so ASCII is built here. The count of 1 also keeps
        // U+0000 as a name of one byte instead of an empty one.
        const std::string name = code_point < 0x80 ? std::string(1, static_cast<char>(code_point))
                                                   : utf8_encoded(code_point);
        // A name of one byte below 0x80 is code page 437, whose controls
        // the window paints as glyphs; the plain form shows them as "?".
        if (code_point >= 0x80) {
            EXPECT_EQ(cp437_of(name, false, 14), "?");
        }
        EXPECT_EQ(utf8_of(name, false, 14).text, "?");
        // But a style selector, which stays after a visible character.
        if (code_point != 0xFE0F) {
            // The é in front makes the name UTF-8 even when the code point is an ASCII control, so
            // the control is also tested on that path, and behind a visible character.
            EXPECT_EQ(utf8_of("\xc3\xa9" + name, false, 14).text, "\xc3\xa9?");
        }
    }
    for (const char32_t code_point : shown) {
        SCOPED_TRACE(testing::Message() << std::hex << static_cast<std::uint32_t>(code_point));
        EXPECT_FALSE(name_hidden_code_point(code_point));
        // The leading é keeps U+0020 and U+007E on the UTF-8 path like the other code points here.
        const std::string name =
            "\xc3\xa9" + (code_point < 0x80 ? std::string(1, static_cast<char>(code_point))
                                            : utf8_encoded(code_point));
        EXPECT_EQ(utf8_of(name, false, 14).text, name);
    }
}

// The rule for what stands next to other characters, one character at a time
// as JSON asks it.
TEST(Names, ShownCharFollowsTheCharactersBefore)
{
    // What is expected for one code point, given all the steps before it.
    struct Step {
        char32_t code_point;
        NameShown how;
        std::uint8_t columns;
    };
    // The steps are one continuous sequence, so adding or moving one can change what later ones
    // should give. After 4E00 four marks stay, the fifth becomes "?" with one column, and the
    // sixth gives nothing. The joiner between 1F468 and 1F469 stays; the one before 'b' fails
    // because of what follows, and the one after 'b' because of what came before.
    const Step steps[] = {
        {0xFE0F, NameShown::question_mark, 1},
        {'a', NameShown::itself, 1},
        {0xFE0F, NameShown::itself, 0},
        {0xFE0E, NameShown::question_mark, 1},
        {0x4E00, NameShown::itself, 2},
        {0x0301, NameShown::itself, 0},
        {0x0301, NameShown::itself, 0},
        {0x0301, NameShown::itself, 0},
        {0x0301, NameShown::itself, 0},
        {0x0301, NameShown::question_mark, 1},
        {0x0301, NameShown::nothing, 0},
        {0x1F468, NameShown::itself, 2},
        // A joiner between two emoji joins them; anywhere else it hides.
        {0x200D, NameShown::itself, 0},
        {0x1F469, NameShown::itself, 2},
        {0xFE0F, NameShown::itself, 0},
        {0x200D, NameShown::itself, 0},
        {0x1F467, NameShown::itself, 2},
        {0x200D, NameShown::question_mark, 1},
        {'b', NameShown::itself, 1},
        {0x200D, NameShown::question_mark, 1},
        {0x1F468, NameShown::itself, 2},
        {0x200D, NameShown::question_mark, 1},
        {0xFFFE, NameShown::question_mark, 1},
        {0xE000, NameShown::itself, 1},
    };
    // Starts empty and is shared by all steps. It carries the count of marks and the character
    // before; clearing it inside the loop would make the fifth mark look like the first.
    NameRun run = {};
    for (std::size_t index = 0; index < std::size(steps); ++index) {
        // A joiner can be judged only with the character after it, so the next code point is
        // handed over too; 0 means that nothing follows.
        const char32_t next = index + 1 < std::size(steps) ? steps[index + 1].code_point : 0;
        const NameChar got = name_shown_char(steps[index].code_point, run, next);
        EXPECT_EQ(got.how, steps[index].how) << "step " << index;
        EXPECT_EQ(got.columns, steps[index].columns) << "step " << index;
    }
}

// An extra field record: id, size, data, little-endian.
std::string record(std::uint16_t id, const std::string& data)
{
    std::string bytes;
    bytes += static_cast<char>(id & 0xFF);
    bytes += static_cast<char>(id >> 8);
    // The size field has 16 bits, so `data` must stay below 65536 bytes or the record would state
    // a wrong length.
    bytes += static_cast<char>(data.size() & 0xFF);
    bytes += static_cast<char>(data.size() >> 8);
    return bytes + data;
}

// Builds a Unicode path record: a version byte, the CRC of the name in the header, then the UTF-8
// text. The CRC ties the text to one header name, so a record left over after a renaming can be
// told from a current one.
std::string unicode_path(std::uint8_t version, std::uint32_t crc, const std::string& text)
{
    std::string data(1, static_cast<char>(version));
    // Lowest byte first: 0xA0976E8F is stored as 8F 6E 97 A0.
    for (int shift = 0; shift < 32; shift += 8) {
        data += static_cast<char>((crc >> shift) & 0xFF);
    }
    return record(0x7075, data + text);
}

// CRC-32 values as python's zlib.crc32 gives them.
constexpr std::uint32_t crc_of_cafe_cp437 = 0xA0976E8F; // b"caf\x82.txt"
// The usual check value of CRC-32, which lets the checksum be tested on a well-known input.
constexpr std::uint32_t crc_of_check = 0xCBF43926;      // b"123456789"

struct UnicodePathCase {
    const char* what;
    std::string header_name;
    std::string extra;
    bool found;
    // Compared only when `found` is true; the failing rows leave it empty.
    std::string name;
};

// The complete café record has 4 bytes of head, 5 of version and CRC and 9 of text, 18 in all, so
// keeping 12 leaves its size field promising more than is there. In the row where an earlier
// record runs past, that record states 3 data bytes but has one, so it swallows the 75 70 of the
// next head; stepping by sizes then never meets the real record, although all its bytes are
// present.
const UnicodePathCase unicode_path_cases[] = {
    {"matching", "caf\x82.txt", unicode_path(1, crc_of_cafe_cp437, "café.txt"), true, "café.txt"},
    {"matching on the check string", "123456789", unicode_path(1, crc_of_check, "一二三"), true,
     "一二三"},
    {"after another record", "caf\x82.txt",
     record(0x5455, std::string("\x01\x00\x00\x00\x00", 5)) +
         unicode_path(1, crc_of_cafe_cp437, "café.txt"),
     true, "café.txt"},
    {"records after it do not matter", "caf\x82.txt",
     unicode_path(1, crc_of_cafe_cp437, "café.txt") + "\x01", true, "café.txt"},
    {"wrong CRC", "caf\x82.txt", unicode_path(1, crc_of_cafe_cp437 ^ 1, "café.txt"), false, ""},
    {"CRC of another name", "cafe.txt", unicode_path(1, crc_of_cafe_cp437, "café.txt"), false, ""},
    {"wrong version", "caf\x82.txt", unicode_path(2, crc_of_cafe_cp437, "café.txt"), false, ""},
    {"text not UTF-8", "caf\x82.txt", unicode_path(1, crc_of_cafe_cp437, "caf\xe9.txt"), false, ""},
    {"empty text", "caf\x82.txt", unicode_path(1, crc_of_cafe_cp437, ""), false, ""},
    {"record cut by the end of the field", "caf\x82.txt",
     unicode_path(1, crc_of_cafe_cp437, "café.txt").substr(0, 12), false, ""},
    {"record too short for its version and CRC", "caf\x82.txt", record(0x7075, "\x01\x8f\x6e"),
     false, ""},
    {"record before it runs past the field", "caf\x82.txt",
     record(0x5455, "abc").substr(0, 5) + unicode_path(1, crc_of_cafe_cp437, "café.txt"), false,
     ""},
    {"no such record", "caf\x82.txt", record(0x5455, std::string("\x01\x00\x00\x00\x00", 5)), false,
     ""},
    {"empty extra field", "caf\x82.txt", "", false, ""},
    {"only part of a record head", "caf\x82.txt", "\x75\x70\x05", false, ""},
};

TEST(Names, UnicodePathFieldNeedsVersionCrcAndUtf8)
{
    for (const UnicodePathCase& path_case : unicode_path_cases) {
        std::span<const std::uint8_t> name;
        // Kept in a variable because the range check below compares the returned name against this
        // very span.
        const auto extra = bytes_of(path_case.extra);
        const bool found = entry_unicode_path(extra, bytes_of(path_case.header_name), &name);
        EXPECT_EQ(found, path_case.found) << path_case.what;
        if (found) {
            EXPECT_EQ(std::string(name.begin(), name.end()), path_case.name) << path_case.what;
            // The name must be a view into the extra field and not a copy, so it is valid only as
            // long as those bytes are.
            EXPECT_TRUE(name.data() >= extra.data() &&
                        name.data() + name.size() <= extra.data() + extra.size())
                << path_case.what;
        }
    }
}

struct DisplayCase {
    const char* what;
    std::string path;
    std::string utf8;
    std::string cp437;
};

// Unlike the window form of a name, the code page 437 form here also turns control bytes into "?",
// as the row with FF and an escape shows. C2 9B is the single character U+009B and gives one "?",
// not two. Its literal is split so that the digits of "31m" are not read as part of the hex
// escape.
const DisplayCase display_cases[] = {
    {"ascii as it is", "dir/archive.zip", "dir/archive.zip", "dir/archive.zip"},
    {"escape sequence in a name", "/tmp/\x1b]0;x\x07.zip", "/tmp/?]0;x?.zip", "/tmp/?]0;x?.zip"},
    {"UTF-8 path", "daten/ümlaut.zip", "daten/ümlaut.zip", "daten/\x81mlaut.zip"},
    {"invalid bytes are glyphs", "K\xe4se.zip", "KΣse.zip", "K\xe4se.zip"},
    {"escape among invalid bytes", "\xff\x1b[31m.zip", "\u00a0?[31m.zip", "\xff?[31m.zip"},
    {"right-to-left override", "evil\u202egpj.zip", "evil?gpj.zip", "evil?gpj.zip"},
    {"CSI as a C1 control",
     "a\xc2\x9b"
     "31m.zip",
     "a?31m.zip", "a?31m.zip"},
    {"long path has no limit", std::string(400, 'a') + "/中.zip", std::string(400, 'a') + "/中.zip",
     std::string(400, 'a') + "/?.zip"},
};

TEST(Names, DisplayPathsShowNoControls)
{
    for (const DisplayCase& display_case : display_cases) {
        EXPECT_EQ(name_display_utf8(display_case.path), display_case.utf8) << display_case.what;
        EXPECT_EQ(name_display_cp437(display_case.path), display_case.cp437) << display_case.what;
    }
}

TEST(Names, NoByteOfAPathPassesAsAControl)
{
    // Every byte, inside an ascii, a UTF-8 and a code page 437 path, and as
    // the second byte of a C1 control.
    const char* const surroundings[][2] = {
        {"a", "b"}, {"\xc3\xbc", "b"}, {"\xff", "b"}, {"\xc3\xbc\xc2", "b"}};
    for (int byte = 0; byte < 256; ++byte) {
        for (const auto& around : surroundings) {
            // Built with a count of 1 so that byte 0 stays inside the path instead of ending it.
            const std::string path =
                around[0] + std::string(1, static_cast<char>(byte)) + around[1];
            const std::string utf8 = name_display_utf8(path);
            for (std::size_t i = 0; i < utf8.size(); ++i) {
                // Where char is signed, bytes from 0x80 up would be negative and pass for controls
                // below 0x20, so the value is made unsigned first.
                const auto shown = static_cast<unsigned char>(utf8[i]);
                EXPECT_FALSE(shown < 0x20 || shown == 0x7F) << byte;
                // U+0080 to U+009F are written as C2 80 to C2 9F, while C2 A0 is the no-break
                // space and allowed. C2 is never a continuation byte, so finding it always means
                // the start of a character.
                const bool c1 = shown == 0xC2 && i + 1 < utf8.size() &&
                                static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
                EXPECT_FALSE(c1) << byte;
            }
            // Only the low controls and 7F are looked for here: in code page 437 the bytes 0x80 to
            // 0x9F are letters and signs, not C1 controls.
            for (const unsigned char shown : name_display_cp437(path)) {
                EXPECT_FALSE(shown < 0x20 || shown == 0x7F) << byte;
            }
        }
    }
}

} // namespace
