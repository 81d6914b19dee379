// The character set conversion: which names open, which sets read ASCII as
// ASCII and may be read through tables, names decoded into UTF-8 with U+FFFD
// for bytes not valid in the set and a cut tail left out, output that never
// passes its room, and the tables giving what iconv over the whole name
// gives, byte for byte, in every set tried; and which decoded names every
// form may copy as they are.
#include "names/name_charset.h"
#include "names/names.h"
#include "platform/charset.h"

#include <cerrno>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace
{

std::span<const std::uint8_t> bytes_of(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Decoded {
    std::string text;
    std::size_t replaced;
    bool out_full;
};

// The buffer is exactly `room` bytes, so that the sanitizer build catches a
// write past it.
Decoded decode(const std::string& bytes, bool cut, std::size_t room, bool by_iconv = false)
{
    std::vector<char> out(room);
    const CharsetConversion done =
        by_iconv ? charset_to_utf8_by_iconv(bytes_of(bytes), cut, out.data(), room)
                 : charset_to_utf8(bytes_of(bytes), cut, out.data(), room);
    EXPECT_LE(done.written, room);
    return {std::string(out.data(), done.written), done.replaced, done.out_full};
}

Decoded decode(const std::string& bytes, bool cut = false)
{
    return decode(bytes, cut, 3 * bytes.size() + 4);
}

bool valid_utf8(const std::string& text)
{
    const auto bytes = bytes_of(text);
    bool ascii = true;
    for (const std::uint8_t byte : bytes) {
        ascii = ascii && byte < 0x80;
    }
    return ascii || name_encoding(bytes, false) == NameEncoding::utf8;
}

class Charset : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        charset_close();
    }
};

struct OpenCase {
    const char* name;
    int status;
};

const OpenCase open_cases[] = {
    {"CP932", 0},
    {"cp932", 0},
    {"Shift_JIS", 0},
    {"GBK", 0},
    {"cp866", 0},
    {"ISO-8859-2", 0},
    {"UTF-8", 0},
    {"NO-SUCH-SET", EINVAL},
    {"", EINVAL},
    // iconv would take these for the locale's set, or with a suffix.
    {"?", EINVAL},
    {"--", EINVAL},
    {"CP932//IGNORE", EINVAL},
    {"CP932//TRANSLIT", EINVAL},
    {"//", EINVAL},
};

TEST_F(Charset, OpensTheNamesIconvKnowsAndNoOthers)
{
    for (const OpenCase& open_case : open_cases) {
        EXPECT_EQ(charset_open(open_case.name).code, open_case.status) << open_case.name;
        EXPECT_EQ(charset_is_open(), open_case.status == 0) << open_case.name;
    }
    charset_close();
    EXPECT_FALSE(charset_is_open());
    charset_close();
    EXPECT_EQ(decode("abc").text, "");
}

struct KindCase {
    const char* name;
    bool ascii_compatible;
    bool by_table;
};

const KindCase kind_cases[] = {
    {"CP932", true, true},
    {"GBK", true, true},
    {"BIG5", true, true},
    {"EUC-KR", true, true},
    {"CP866", true, true},
    {"ISO-8859-2", true, true},
    {"UTF-8", true, true},
    // The yen sign at 0x5C and the overline at 0x7E.
    {"SHIFT_JIS", false, false},
    {"UTF-16LE", false, false},
    {"ISO-2022-JP", false, false},
    // Letters held back for an accent that may follow: Hebrew ones, and
    // ASCII ones too.
    {"CP1255", true, false},
    {"CP1258", false, false},
};

TEST_F(Charset, AsciiAndTablesOnlyWhereEveryCharacterReadsAlone)
{
    for (const KindCase& kind_case : kind_cases) {
        ASSERT_TRUE(charset_open(kind_case.name).ok()) << kind_case.name;
        EXPECT_EQ(charset_ascii_compatible(), kind_case.ascii_compatible) << kind_case.name;
        EXPECT_EQ(charset_by_table(), kind_case.by_table) << kind_case.name;
    }
}

struct DecodeCase {
    const char* charset;
    std::string bytes;
    bool cut;
    std::string utf8;
    std::size_t replaced;
};

const DecodeCase decode_cases[] = {
    {"CP932", "\x83\x65\x83\x58\x83\x67.txt", false, "テスト.txt", 0},
    // The second byte of 表 is 0x5C, a backslash when read alone.
    {"CP932", "\x95\x5c.txt", false, "表.txt", 0},
    {"SHIFT_JIS", "\x95\x5c.txt", false, "表.txt", 0},
    {"SHIFT_JIS", "a\\b~", false, "a¥b‾", 0},
    {"CP932", "a\\b~", false, "a\\b~", 0},
    {"CP932", "\xb1\xb2\xb3", false, "ｱｲｳ", 0},
    {"GBK", "\xd6\xd0\xce\xc4.txt", false, "中文.txt", 0},
    {"CP866", "\x8f\xe0\xa8\xa2\xa5\xe2.txt", false, "Привет.txt", 0},
    {"ISO-8859-2", "\xa3\xf3\x64\xbc.txt", false, "Łódź.txt", 0},
    {"CP1255", "\xf9\xec\xe5\xed", false, "שלום", 0},
    {"UTF-16LE", std::string("a\0b\0", 4), false, "ab", 0},
    {"ISO-2022-JP", "\x1b$B%F%9%H\x1b(B.txt", false, "テスト.txt", 0},
    // A lead byte before a byte it does not go with is lost alone.
    {"CP932", "\x81 bad\xff", false, "\ufffd bad\ufffd", 2},
    {"CP932", "\x80x", false, "\ufffdx", 1},
    {"GBK", "\xff\xff", false, "\ufffd\ufffd", 2},
    {"UTF-8", "a\xc3(\xe4\xb8\xad", false, "a\ufffd(中", 1},
    // A lead byte at the end: lost on a whole name, left out on a cut one.
    {"CP932", "ab\x83", false, "ab\ufffd", 1},
    {"CP932", "ab\x83", true, "ab", 0},
    {"UTF-8", "ab\xe4\xb8", true, "ab", 0},
    {"UTF-8", "ab\xe4\xb8", false, "ab\ufffd\ufffd", 2},
    // A sequence of four bytes, which the tables leave to iconv.
    {"GB18030", "\x81\x30\x81\x30z", false, "\u0080z", 0},
    {"GB18030", "\x81\x30\x81", true, "", 0},
    {"CP932", std::string("a\0b", 3), false, std::string("a\0b", 3), 0},
    // A letter held back for an accent comes before the byte lost after it.
    {"CP1255", "a\xe0\xcax", false, "a\u05d0\ufffdx", 1},
    {"CP1258", "A\xcc\x81\xd2", false, "\u00c0\ufffd\u0309", 1},
    // iconv stops past a sequence it cannot read here, not on it.
    {"CP949", "\xa2\xe8xyz", false, "\ufffdxyz", 1},
    {"CP949", "a\x93\x62\xa2\xe8", false, "a\ubc37\ufffd", 1},
};

TEST_F(Charset, NamesDecodeWithLostBytesAsReplacementCharacters)
{
    for (const DecodeCase& decode_case : decode_cases) {
        ASSERT_TRUE(charset_open(decode_case.charset).ok()) << decode_case.charset;
        for (const bool by_iconv : {false, true}) {
            const Decoded decoded = decode(decode_case.bytes, decode_case.cut,
                                           3 * decode_case.bytes.size() + 4, by_iconv);
            EXPECT_EQ(decoded.text, decode_case.utf8)
                << decode_case.charset << " " << decode_case.utf8 << " by iconv " << by_iconv;
            EXPECT_EQ(decoded.replaced, decode_case.replaced) << decode_case.utf8;
            EXPECT_FALSE(decoded.out_full) << decode_case.utf8;
        }
    }
}

struct PlainCase {
    const char* charset;
    std::string bytes;
    bool plain;
};

const PlainCase plain_cases[] = {
    {"CP932", "\x93\xfa\x96\x7b\x8c\xea.txt", true}, // 日本語.txt
    {"CP932", "plain.txt", true},                    // ASCII as it is
    {"CP932", "tab\there", false},
    {"CP932", "\x93\xfa\x01", false},
    {"CP932", "\x93\xfa\x82", false}, // a lead byte at the end: U+FFFD
    {"CP932", "\x93\xfa\x7f", false},
    {"CP1252", "caf\xe9", true},
    {"CP1252",
     "a\xad"
     "b",
     false},                        // the soft hyphen is shown as "?"
    {"CP1252", "\x80 \x99", true},  // € ™
    {"TIS-620", "\xa1\xd1", false}, // a combining vowel joins the one before
    {"ISO-2022-JP", "abc", false},  // iconv's own path is not judged
};

TEST_F(Charset, PlainNamesAreTheOnesEveryFormShowsAsTheyAre)
{
    for (const PlainCase& plain_case : plain_cases) {
        ASSERT_TRUE(name_charset_choose(plain_case.charset).ok()) << plain_case.charset;
        const CharsetName decoded = name_charset_convert(bytes_of(plain_case.bytes), false);
        EXPECT_EQ(decoded.plain, plain_case.plain) << plain_case.charset << " " << plain_case.bytes;
        if (decoded.plain) {
            std::string shown(decoded.text.size() + 4, '\0');
            std::size_t columns = 0;
            shown.resize(
                name_to_utf8(decoded.text, NameEncoding::utf8, shown.data(), SIZE_MAX, &columns));
            EXPECT_EQ(shown, std::string(decoded.text.begin(), decoded.text.end()))
                << plain_case.bytes;
        }
    }
    name_charset_reset();
}

TEST_F(Charset, OutputStopsBeforeACharacterThatDoesNotFit)
{
    ASSERT_TRUE(charset_open("CP932").ok());
    const std::string name = "a\x83\x65\x83\x58\xff";
    // a, テ and ス take 1, 3 and 3 bytes; the lost byte's U+FFFD 3.
    const std::string whole = "aテス\ufffd";
    const std::size_t ends[] = {0, 1, 4, 7, 10};
    for (std::size_t room = 0; room <= whole.size(); ++room) {
        std::size_t fits = 0;
        for (const std::size_t end : ends) {
            fits = end <= room ? end : fits;
        }
        for (const bool by_iconv : {false, true}) {
            const Decoded decoded = decode(name, false, room, by_iconv);
            EXPECT_EQ(decoded.text, whole.substr(0, fits)) << room << " " << by_iconv;
            EXPECT_EQ(decoded.out_full, room < whole.size()) << room;
        }
    }
}

// Bytes that meet the sets' lead and trail bytes often: ASCII, 0x5C, and
// the whole upper half.
std::string random_name(std::mt19937& random)
{
    std::uniform_int_distribution<int> length(0, 12);
    std::uniform_int_distribution<int> kind(0, 9);
    std::uniform_int_distribution<int> any(0, 255);
    std::uniform_int_distribution<int> high(0x80, 0xFF);
    std::string name;
    for (int k = length(random); k > 0; --k) {
        const int what = kind(random);
        const int byte = what < 2    ? 'a' + what
                         : what == 2 ? 0x5C
                         : what < 6  ? high(random)
                                     : any(random);
        name += static_cast<char>(byte);
    }
    return name;
}

const char* const table_sets[] = {
    "CP932",  "EUC-JP",      "GBK",    "GB18030",      "BIG5",   "BIG5-HKSCS", "EUC-KR",
    "CP949",  "JOHAB",       "EUC-TW", "EUC-JISX0213", "CP866",  "ISO-8859-2", "KOI8-R",
    "CP1251", "CP1252",      "UTF-8",  "CP1255",       "CP1258", "TCVN5712-1", "SHIFT_JISX0213",
    "UTF-16", "ISO-2022-JP",
};

TEST_F(Charset, TablesGiveWhatIconvGivesInEverySet)
{
    std::size_t opened = 0;
    for (const char* const set : table_sets) {
        if (!charset_open(set).ok()) {
            continue;
        }
        ++opened;
        std::mt19937 random(2024);
        for (int round = 0; round < 4000; ++round) {
            const std::string name = random_name(random);
            const bool cut = round % 3 == 0;
            const std::size_t room = round % 5 == 0 ? round % 17 : 3 * name.size() + 4;
            const Decoded by_table = decode(name, cut, room, false);
            const Decoded by_iconv = decode(name, cut, room, true);
            ASSERT_EQ(by_table.text, by_iconv.text) << set << " round " << round;
            ASSERT_EQ(by_table.replaced, by_iconv.replaced) << set << " round " << round;
            ASSERT_EQ(by_table.out_full, by_iconv.out_full) << set << " round " << round;
            ASSERT_TRUE(valid_utf8(by_table.text)) << set << " round " << round;
        }
    }
    EXPECT_GE(opened, 20u);
}

} // namespace
