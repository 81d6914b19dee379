// The parts of the check that need no archive: the unsafe names, against a
// plain byte-by-byte reading of the rule over many names built from the
// bytes that matter; the folded hash and the names given twice; the
// repeated hashes among many; the walked starts past 4 GiB; the sweep over
// byte ranges.
#include "check/check_codes.h"
#include "check/check_names.h"
#include "check/check_ranges.h"
#include "check/check_walked.h"
#include "out/check_report.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{

std::span<const std::uint8_t> bytes_of(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

CheckName ascii(const std::string& text)
{
    return {bytes_of(text), NameEncoding::cp437};
}

CheckName utf8(const std::string& text)
{
    return {bytes_of(text), NameEncoding::utf8};
}

// The rule, read byte by byte: what makes a name unsafe, first to last.
std::string reference_reason(const std::string& name, bool is_utf8)
{
    if (name.empty()) {
        return "empty name";
    }
    if (name[0] == '/') {
        return "absolute path";
    }
    const char first = static_cast<char>(name[0] | 0x20);
    if (name.size() >= 2 && first >= 'a' && first <= 'z' && name[1] == ':') {
        return "drive letter";
    }
    bool backslash = false;
    bool control = false;
    std::size_t component = 0;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        const bool ends = i == name.size() || name[i] == '/' || name[i] == '\\';
        if (ends) {
            if (name.compare(component, i - component, "..") == 0) {
                return "\"..\" component";
            }
            component = i + 1;
        }
        if (i == name.size()) {
            break;
        }
        const auto byte = static_cast<std::uint8_t>(name[i]);
        backslash = backslash || byte == '\\';
        control = control || byte < 0x20 || byte == 0x7F ||
                  (is_utf8 && byte == 0xC2 && i + 1 < name.size() &&
                   static_cast<std::uint8_t>(name[i + 1]) >= 0x80 &&
                   static_cast<std::uint8_t>(name[i + 1]) <= 0x9F);
    }
    if (backslash) {
        return "backslash";
    }
    return control ? "control character" : "";
}

} // namespace

TEST(CheckNames, UnsafeFormsAreNamed)
{
    const struct {
        std::string name;
        bool is_utf8;
        std::string reason;
    } cases[] = {
        {"", false, "empty name"},
        {"/etc/passwd", false, "absolute path"},
        {"C:\\x", false, "drive letter"},
        {"c:x", false, "drive letter"},
        {"../../etc/cron.d/x", false, "\"..\" component"},
        {"a/b/..", false, "\"..\" component"},
        {"a\\..\\b", false, "\"..\" component"},
        {"abcdef/../x", false, "\"..\" component"}, // ".." across two words
        {"1234567/../x", false, "\"..\" component"},
        {"abcdefghijklmn/../x", false, "\"..\" component"},
        {"12345678/..", false, "\"..\" component"},
        {"back\\slash", false, "backslash"},
        {"tab\there", false, "control character"},
        {"del\x7f", false, "control character"},
        {"0123456789abcde\x1b", false, "control character"},
        {"c1-\xc2\x85.txt", true, "control character"},
        {"nbsp-\xc2\xa0.txt", true, ""},
        {"\xc2\x85 in cp437", false, ""},
        {"a..b/c...d/..e/f..", false, ""},
        {".hidden/.x", false, ""},
        {"1:x", false, ""},
        {"ordinary/path/name.txt", false, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const CheckName name{bytes_of(test.name),
                             test.is_utf8 ? NameEncoding::utf8 : NameEncoding::cp437};
        EXPECT_EQ(check_unsafe_reason(name), test.reason);
        EXPECT_EQ(test.reason, reference_reason(test.name, test.is_utf8));
    }
}

// The quick test over words must let no unsafe name through: many names of
// every length up to 40, built of the bytes the rule looks at, each against
// the byte-by-byte reading.
TEST(CheckNames, TheWordWiseLookMissesNothing)
{
    // Mostly dots and slashes, so that ".." components fall on every place
    // of a word; then every byte that matters.
    const std::string alphabets[] = {"../x",
                                     std::string("..//\\\\aZ9-_ \x01\x1f\x7f\xc2\x85\xc3", 18)};
    std::mt19937 random(20261222);
    for (int round = 0; round < 200000; ++round) {
        const std::string& alphabet = alphabets[round % 4 == 0 ? 1 : 0];
        std::string name(random() % 41, 'a');
        for (char& c : name) {
            c = random() % 2 == 0 ? alphabet[random() % alphabet.size()] : 'x';
        }
        const bool is_utf8 = round % 2 == 0;
        const CheckName checked{bytes_of(name), is_utf8 ? NameEncoding::utf8 : NameEncoding::cp437};
        ASSERT_EQ(check_unsafe_reason(checked), reference_reason(name, is_utf8))
            << testing::PrintToString(name);
    }
}

TEST(CheckNames, NamesThatDifferInCaseHashAlike)
{
    EXPECT_EQ(check_name_hash(ascii("README.TXT")), check_name_hash(ascii("readme.txt")));
    EXPECT_EQ(check_name_hash(ascii("Some/Long/Path/Name-Of-Thirty.c")),
              check_name_hash(ascii("some/long/path/name-of-thirty.C")));
    EXPECT_EQ(check_name_hash(utf8("\xc3\x84pfel")), check_name_hash(utf8("\xc3\xa4pfel")));
    EXPECT_EQ(check_name_hash(utf8("\xd0\x94\xd0\xbe\xd0\xbc")),
              check_name_hash(utf8("\xd0\xb4\xd0\xbe\xd0\xbc")));
    EXPECT_NE(check_name_hash(ascii("readme.txt")), check_name_hash(ascii("readme.txu")));
    EXPECT_NE(check_name_hash(ascii("a")), check_name_hash(ascii("a ")));
    // Code page 437's letters above 0x7F are left as they are.
    EXPECT_NE(check_name_hash(ascii("\x8e")), check_name_hash(ascii("\x84")));
    // "[" and "{" are 0x20 apart, and no letters.
    EXPECT_NE(check_name_hash(ascii("[x]")), check_name_hash(ascii("{x}")));
}

TEST(CheckNames, PairsAreFoundWithTheirFirstPartner)
{
    const std::vector<std::string> texts = {"README", "a", "readme", "b", "a", "A", "ReadMe"};
    std::vector<CheckName> names;
    for (const std::string& text : texts) {
        names.push_back(ascii(text));
    }
    const std::vector<NamePair> pairs = check_name_pairs(names);
    ASSERT_EQ(pairs.size(), 4u);
    EXPECT_TRUE(pairs[0].later == 2 && pairs[0].earlier == 0 && !pairs[0].exact);
    EXPECT_TRUE(pairs[1].later == 4 && pairs[1].earlier == 1 && pairs[1].exact);
    EXPECT_TRUE(pairs[2].later == 5 && pairs[2].earlier == 1 && !pairs[2].exact);
    EXPECT_TRUE(pairs[3].later == 6 && pairs[3].earlier == 0 && !pairs[3].exact);
}

TEST(CheckNames, RepeatedHashesAmongManyAreFoundOnce)
{
    for (const std::size_t count : {std::size_t{10}, std::size_t{100000}}) {
        std::mt19937_64 random(count);
        // Distinct and never 0, spread over the top bits that choose the
        // buckets: an odd factor takes 1 to 2^64 - 1 to themselves in
        // another order.
        std::vector<NameHash> hashes(count);
        for (std::size_t i = 0; i < count; ++i) {
            hashes[i] = (i + 1) * NameHash{0x9E3779B97F4A7C15u};
        }
        const std::vector<NameHash> twice = {hashes[3], hashes[count / 2], hashes[count - 1]};
        hashes.push_back(hashes[3]);
        hashes.push_back(hashes[count / 2]);
        hashes.push_back(hashes[count - 1]);
        hashes.push_back(hashes[3]);
        std::shuffle(hashes.begin(), hashes.end(), random);
        std::vector<NameHash> want = twice;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(check_repeated_hashes(hashes), want);
    }
}

// Offsets kept as their low halves read back whole, and are found, however
// they pass 4 GiB: one step at a time, a leap over several, a run of many
// in one span, a last one past the rest.
TEST(CheckWalked, StartsPast4GiBReadBackAndAreFound)
{
    constexpr std::uint64_t gib4 = std::uint64_t{1} << 32;
    const std::vector<std::uint64_t> offsets = {0,
                                                30,
                                                gib4 - 1,
                                                gib4,
                                                gib4 + 5,
                                                3 * gib4 + 7,
                                                3 * gib4 + 8,
                                                5 * gib4 - 2,
                                                5 * gib4 + 1,
                                                40 * gib4 + 9};
    WalkedStarts starts{};
    for (const std::uint64_t offset : offsets) {
        walked_append(starts, offset);
    }
    ASSERT_EQ(walked_count(starts), offsets.size());
    for (std::size_t i = 0; i < offsets.size(); ++i) {
        EXPECT_EQ(walked_at(starts, i), offsets[i]) << i;
    }
    std::vector<std::uint64_t> sought = {41 * gib4, 2 * gib4, 6 * gib4 + 3};
    for (const std::uint64_t offset : offsets) {
        sought.push_back(offset);
        sought.push_back(offset + 1);
        if (offset != 0) {
            sought.push_back(offset - 1);
        }
    }
    for (const std::uint64_t offset : sought) {
        const auto want =
            std::lower_bound(offsets.begin(), offsets.end(), offset) - offsets.begin();
        EXPECT_EQ(walked_find(starts, offset), static_cast<std::size_t>(want)) << offset;
    }
    walked_clear(starts);
    EXPECT_EQ(walked_count(starts), 0u);
    EXPECT_EQ(walked_find(starts, 0), 0u);
}

TEST(CheckRanges, TheSweepMeetsEachRangeAsItCame)
{
    RangeSweep sweep{};
    const struct {
        ByteRange range;
        RangeMeeting meeting;
        std::uint64_t at;
        std::uint64_t bytes;
    } steps[] = {
        {{100, 200, 0}, RangeMeeting::first, 100, 0},
        {{200, 300, 0}, RangeMeeting::follows, 200, 0},
        {{250, 280, 1}, RangeMeeting::overlaps, 250, 30}, // inside the last
        {{290, 400, 2}, RangeMeeting::overlaps, 290, 10}, // runs past it
        {{450, 500, 0}, RangeMeeting::gap, 400, 50},
    };
    for (const auto& step : steps) {
        const RangeEvent event = check_sweep_add(sweep, step.range);
        EXPECT_EQ(event.meeting, step.meeting);
        EXPECT_EQ(event.at, step.at);
        EXPECT_EQ(event.bytes, step.bytes);
    }
    EXPECT_EQ(sweep.first_start, 100u);
    EXPECT_EQ(sweep.reaching.end, 500u);
}
