// The names' two ways to the same forms: runs of printable ASCII copied eight
// bytes at a time, and every character on its own. On the names the other
// tests use (code page 437, UTF-8, Unicode path texts, invalid UTF-8, control
// and invisible characters), and on each of their special characters with
// ASCII around it at every offset of a word, both ways must give the same
// bytes and columns, at every limit, in either encoding.
#include "names/names.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

std::span<const std::uint8_t> bytes_of(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

const std::string corpus[] = {
    // Code page 437.
    "K\x84SE.TXT",
    "caf\x82 \x84\x94\x81 \xe1",
    "\xc9\xcd\xbb\xba\xc8\xcd\xbc",
    "\xff\xfe\xe0\xe3",
    std::string(20, '\xdb'),
    // UTF-8.
    "ümlaut-straße.txt",
    "中文文件.txt",
    "ПРИВЕТ",
    "\U0001F600 smile.txt",
    "e\u0301cole-слово.txt",
    "\uff21\uff22\uff23 fullwidth",
    "\u2764\ufe0f.txt",
    "\U0001f468\u200d\U0001f469 family",
    std::string("a") + "\u0301\u0301\u0301\u0301\u0301\u0301\u0301" + "bc",
    // Texts of Unicode path fields.
    "café-ünicode-名前.txt",
    "一二三",
    "d/" + std::string(248, 'x') + ".txt",
    // Not UTF-8.
    "\xc3\xa9t\xe9",
    "\xc0\xaf-overlong",
    "\xed\xa0\x80-surr",
    "a\x80z",
    "\xe4\xb8x",
    "abc\xe4\xb8",
    "\xc3\xa9\xff",
    // Control and invisible characters.
    "\x01\x1b[2J\x7f",
    std::string("invoice.pdf\0.exe", 16),
    "\xc3\xbc\t\x1b\x7f\xc2\x85\xc2\x9f.",
    "/tmp/\x1b]0;x\x07.zip",
    "abc\u202etxt.exe",
    "ab\U000e0041\U000e0020\U000e007f.txt",
    "\u00ad\u180e\u206a\ufff9\U0001d173",
    // Long.
    std::string(300, 'x') + "中",
    std::string(196, 'n') + ".txt",
};

// One character of each kind the step below handles, to stand between runs.
const std::string pieces[] = {
    "\xc3\xa9",
    "中",
    "\U0001F600",
    "\x01",
    "\x1f",
    "\x7f",
    std::string(1, '\0'),
    "\x80",
    "\xff",
    "\xe4\xb8",
    "\u0301",
    "\u200b",
    "\ufe0f",
    "\xc2\x85",
    "\u00a0",
    "\t",
    "\xf0\x9f",
    "\xdb",
    "\u0301\u0301\u0301\u0301\u0301\u0301",
};

std::vector<std::string> names_to_check()
{
    std::vector<std::string> names(std::begin(corpus), std::end(corpus));
    for (const std::string& piece : pieces) {
        for (std::size_t before = 0; before < 20; ++before) {
            for (std::size_t after : {0, 1, 7, 8, 9, 15, 16, 17}) {
                names.push_back(std::string(before, 'a') + piece + std::string(after, 'z'));
            }
        }
        names.push_back(piece + piece + "x" + piece + std::string(8, 'q') + piece);
    }
    for (std::size_t length = 0; length < 40; ++length) {
        std::string name;
        for (std::size_t k = 0; k < length; ++k) {
            name += static_cast<char>(0x20 + (k * 7) % 0x5F);
        }
        names.push_back(name);
    }
    return names;
}

std::vector<std::size_t> limits_for(std::size_t size)
{
    std::vector<std::size_t> limits;
    for (std::size_t limit = 0; limit <= 20; ++limit) {
        limits.push_back(limit);
    }
    limits.push_back(size);
    limits.push_back(254);
    return limits;
}

struct Utf8Form {
    std::string text;
    std::size_t columns;
};

// The buffers are exactly as large as the contracts ask, so that the
// sanitizer build catches a block stored past them; what lies past the bytes
// a form returns must be left as it was (a window's Text ends there).
constexpr std::uint8_t untouched = 0xA5;

template <typename Byte> bool untouched_from(const std::vector<Byte>& out, std::size_t from)
{
    for (std::size_t k = from; k < out.size(); ++k) {
        if (static_cast<std::uint8_t>(out[k]) != untouched) {
            return false;
        }
    }
    return true;
}

template <typename Convert>
Utf8Form utf8_form(Convert convert, const std::string& name, NameEncoding encoding,
                   std::size_t columns)
{
    std::vector<char> out(name_utf8_room(name.size(), encoding), static_cast<char>(untouched));
    std::size_t used = 12345;
    const std::size_t length = convert(bytes_of(name), encoding, out.data(), columns, &used);
    EXPECT_LE(length, out.size());
    EXPECT_TRUE(untouched_from(out, length)) << name << " at " << columns;
    return {std::string(out.data(), length), used};
}

template <typename Convert>
std::string cp437_form(Convert convert, const std::string& name, NameEncoding encoding,
                       std::size_t width)
{
    std::vector<std::uint8_t> out(width, untouched);
    const std::size_t count = convert(bytes_of(name), encoding, out.data(), width);
    EXPECT_LE(count, width);
    EXPECT_TRUE(untouched_from(out, count)) << name << " at " << width;
    return {out.begin(), out.begin() + static_cast<std::ptrdiff_t>(count)};
}

} // namespace

TEST(NameBlocks, BlocksAndStepsGiveTheSameBytes)
{
    for (const std::string& name : names_to_check()) {
        for (const NameEncoding encoding : {NameEncoding::cp437, NameEncoding::utf8}) {
            std::vector<std::size_t> limits = limits_for(name.size());
            for (const std::size_t limit : limits) {
                const Utf8Form blocks = utf8_form(name_to_utf8, name, encoding, limit);
                const Utf8Form steps = utf8_form(name_to_utf8_stepwise, name, encoding, limit);
                ASSERT_EQ(blocks.text, steps.text) << name << " at " << limit;
                ASSERT_EQ(blocks.columns, steps.columns) << name << " at " << limit;
                ASSERT_EQ(cp437_form(name_to_cp437, name, encoding, limit),
                          cp437_form(name_to_cp437_stepwise, name, encoding, limit))
                    << name << " at " << limit;
            }
            const Utf8Form whole = utf8_form(name_to_utf8, name, encoding, SIZE_MAX);
            ASSERT_EQ(whole.text, utf8_form(name_to_utf8_stepwise, name, encoding, SIZE_MAX).text)
                << name;
        }
    }
}

TEST(NameBlocks, PrintableAsciiIsCopiedWithAColumnEach)
{
    std::string name;
    for (std::size_t length = 0; length < 70; ++length) {
        for (const NameEncoding encoding : {NameEncoding::cp437, NameEncoding::utf8}) {
            const Utf8Form form = utf8_form(name_to_utf8, name, encoding, SIZE_MAX);
            EXPECT_EQ(form.text, name);
            EXPECT_EQ(form.columns, name.size());
            EXPECT_EQ(cp437_form(name_to_cp437, name, encoding, name.size()), name);
        }
        name += static_cast<char>(0x20 + (length * 13) % 0x5F);
    }
}

TEST(NameBlocks, EncodingIsJudgedPastEveryWordBoundary)
{
    // The first byte of 0x80 or more, and a bad one after a good one, at
    // every offset of the eight-byte steps.
    for (std::size_t before = 0; before < 20; ++before) {
        const std::string ascii(before, 'a');
        const auto encoding = [](const std::string& name, bool cut) {
            return name_encoding(bytes_of(name), cut);
        };
        EXPECT_EQ(encoding(ascii, false), NameEncoding::cp437) << before;
        EXPECT_EQ(encoding(ascii + "\xc3\xbc" + ascii, false), NameEncoding::utf8) << before;
        EXPECT_EQ(encoding(ascii + "\xff" + ascii, false), NameEncoding::cp437) << before;
        EXPECT_EQ(encoding(ascii + "\x80", false), NameEncoding::cp437) << before;
        EXPECT_EQ(encoding(ascii + "\xe4\xb8", true), NameEncoding::utf8) << before;
        EXPECT_EQ(encoding(ascii + "\xe4\xb8", false), NameEncoding::cp437) << before;
        EXPECT_EQ(encoding("\xc3\xbc" + ascii + "\xc3\xa9" + ascii, false), NameEncoding::utf8)
            << before;
        EXPECT_EQ(encoding("\xc3\xbc" + ascii + "\xe9" + ascii, false), NameEncoding::cp437)
            << before;
        EXPECT_EQ(encoding("\xc3\xbc" + ascii + std::string(1, '\0'), false), NameEncoding::utf8)
            << before;
    }
}

// The walk's judgement that lets the sinks copy a name as it is: it must
// match a byte-by-byte look, and a name it passes must come out of both forms
// as its bytes, copied as the sinks copy it.
TEST(NameBlocks, PrintableNamesAreJudgedAndCopiedAsTheyAre)
{
    for (const std::string& name : names_to_check()) {
        const bool each_printable = std::all_of(name.begin(), name.end(), [](char c) {
            return static_cast<std::uint8_t>(c) >= 0x20 && static_cast<std::uint8_t>(c) < 0x7F;
        });
        ASSERT_EQ(name_printable(bytes_of(name)), each_printable) << name;
        if (!each_printable) {
            continue;
        }
        for (const std::size_t limit : limits_for(name.size())) {
            const std::size_t count = std::min(limit, name.size());
            std::vector<char> out(count, static_cast<char>(untouched));
            name_copy_printable(bytes_of(name).data(), count, out.data());
            const Utf8Form steps =
                utf8_form(name_to_utf8_stepwise, name, NameEncoding::cp437, limit);
            ASSERT_EQ(std::string(out.begin(), out.end()), steps.text) << name << " at " << limit;
            ASSERT_EQ(count, steps.columns) << name << " at " << limit;
        }
    }
}
