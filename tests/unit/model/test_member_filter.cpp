// Member filters: the glob's tokens against decoded names (UTF-8 with stray
// bytes, code page 437), hostile globs and names, and the filter's include
// and exclude rules; then the filtered sink, which hands on only what the
// filter lets through and counts it.
#include "cli/archive_walk.h"
#include "cli/forms.h"
#include "model/member_filter.h"
#include "model/model.h"
#include "names/decoded_name.h"
#include "runtime/memory.h"
#include "screen/text_screen.h"
#include "support/sinks.h"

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

bool matches(const std::string& pattern, const std::string& name, bool utf8 = true)
{
    return glob_matches(glob_compile(pattern), DecodedName{bytes_of(name), utf8});
}

struct GlobCase {
    const char* pattern;
    const char* name;
    bool utf8;
    bool matches;
};

const GlobCase glob_cases[] = {
    {"", "", true, true},
    {"", "a", true, false},
    {"a.txt", "a.txt", true, true},
    {"a.txt", "A.TXT", true, false},  // case counts
    {"a.txt", "a.txt2", true, false}, // the whole name
    {"*", "", true, true},
    {"*", "dir/sub/file", true, true},
    {"*.class", "org/x/Y.class", true, true}, // "*" passes "/"
    {"*.class", "org/x/Y.class.bak", true, false},
    {"org/*/Y.class", "org/a/b/Y.class", true, true},
    {"**a", "bba", true, true},
    {"a*b*c", "aXbYbZc", true, true},
    {"a*b*c", "aXbYcZ", true, false},
    {"?", "a", true, true},
    {"?", "", true, false},
    {"??", "a", true, false},
    // "?" is one character of the decoded name, not one byte.
    {"?.txt", "\xc3\xa9.txt", true, true},
    {"??.txt", "\xc3\xa9.txt", true, false},
    {"?", "\xe4\xb8\x80", true, true},
    {"?", "\xf0\x9f\x98\x80", true, true},
    // A stray byte of a UTF-8 name is one character, U+FFFD.
    {"a?b",
     "a\xff"
     "b",
     true, true},
    {"a\xef\xbf\xbd"
     "b",
     "a\xff"
     "b",
     true, true},
    {"a??b",
     "a\xe2\x82"
     "b",
     true, true}, // a sequence cut short: two strays
    // Code page 437 bytes stand for their characters.
    {"caf\xc3\xa9", "caf\x82", false, true},
    {"caf?", "caf\x82", false, true},
    {"caf\x82", "caf\x82", false, false}, // the glob is UTF-8: a stray byte matches nothing
    {"\xe2\x96\x91*", "\xb0rest", false, true},
    // Sets.
    {"[abc].txt", "b.txt", true, true},
    {"[abc].txt", "d.txt", true, false},
    {"[a-c]x", "cx", true, true},
    {"[a-c]x", "Cx", true, false},
    {"[!a-c]x", "dx", true, true},
    {"[^a-c]x", "ax", true, false},
    {"[]]", "]", true, true},
    {"[!]]", "]", true, false},
    {"[a-]", "-", true, true},
    {"[-a]", "-", true, true},
    {"[*?[]", "*", true, true},
    {"[*?[]", "x", true, false},
    {"[\xc3\xa0-\xc3\xbf]", "\xc3\xa9", true, true},
    {"[\xc3\xa0-\xc3\xbf]", "e", true, false},
    {"[/]", "/", true, true},
    {"[z-a]", "m", true, false}, // a backward range holds nothing
    // An unclosed "[" is itself.
    {"[abc", "[abc", true, true},
    {"a[", "a[", true, true},
    {"a[", "ab", true, false},
    // A backslash is a character like any other (Windows names hold them).
    {"dir\\*", "dir\\file", true, true},
    {"\\*", "*", true, false},
};

} // namespace

TEST(Glob, MatchesTheWholeDecodedName)
{
    for (const GlobCase& c : glob_cases) {
        SCOPED_TRACE(std::string(c.pattern) + " against " + c.name);
        EXPECT_EQ(matches(c.pattern, c.name, c.utf8), c.matches);
    }
}

TEST(Glob, HostileGlobsAndNamesStayWithinNameTimesGlob)
{
    // Each of these takes exponential time in a matcher that tries every
    // way to split the name between the stars.
    const std::string name(20000, 'a');
    std::string stars;
    for (int i = 0; i < 40; ++i) {
        stars += "*a";
    }
    EXPECT_FALSE(matches(stars + "b", name));
    EXPECT_TRUE(matches(stars, name));
    EXPECT_FALSE(matches(std::string(30, '?') + "*b", name));
    // A long run of stars is one star.
    EXPECT_EQ(glob_compile(std::string(5000, '*')).tokens.size(), 1u);
    EXPECT_TRUE(matches(std::string(5000, '*') + "a", name));
}

// A glob of ASCII and stars matches by its pieces, on the name's bytes; the
// same glob read token by token, character by character, must agree on
// every name, with characters past ASCII and stray bytes among them.
TEST(Glob, PiecesBetweenStarsMatchAsTheTokensDo)
{
    std::mt19937 random(7);
    const char* const name_parts[] = {"a", "b", "/", "\xc3\xa9", "\xe1", "ab"};
    const char* const glob_parts[] = {"a", "b", "/", "*", "ab", "**"};
    for (int round = 0; round < 20000; ++round) {
        std::string pattern;
        std::string name;
        for (unsigned k = random() % 6; k > 0; --k) {
            pattern += glob_parts[random() % 6];
        }
        for (unsigned k = random() % 8; k > 0; --k) {
            name += name_parts[random() % 6];
        }
        Glob glob = glob_compile(pattern);
        ASSERT_TRUE(glob.literal) << pattern;
        for (const bool utf8 : {true, false}) {
            const DecodedName decoded{bytes_of(name), utf8};
            const bool by_pieces = glob_matches(glob, decoded);
            Glob by_tokens = glob;
            by_tokens.literal = false;
            ASSERT_EQ(by_pieces, glob_matches(by_tokens, decoded))
                << "'" << pattern << "' against '" << name << "' utf8 " << utf8;
        }
    }
    EXPECT_FALSE(glob_compile("?.txt").literal);
    EXPECT_FALSE(glob_compile("[ab]*").literal);
    EXPECT_FALSE(glob_compile("\xc3\xa9*").literal);
}

TEST(Glob, StrayBytesOfTheGlobMatchNothing)
{
    EXPECT_FALSE(matches("\xff", "\xff"));
    EXPECT_FALSE(matches("\xff", "\xc3\xbf"));
    EXPECT_FALSE(matches("[\xff]", "\xef\xbf\xbd"));
    EXPECT_FALSE(matches("[a-\xff]", "b")); // a range to a stray byte holds nothing
    EXPECT_TRUE(matches("[!\xff]", "b"));
}

namespace
{

EntryFacts facts_named(const std::string& name, NameSource source, std::uint16_t flags = 0)
{
    EntryFacts facts{};
    facts.name = bytes_of(name);
    facts.header_name = facts.name;
    facts.name_source = source;
    facts.flags = flags;
    facts.fields_whole = true;
    return facts;
}

} // namespace

TEST(DecodedName, ReadsEachNameAsTheWalkFoundIt)
{
    const std::string invalid = "a\xff";
    EXPECT_FALSE(entry_decoded_name(facts_named(invalid, NameSource::cp437)).utf8);
    // Flag bit 11 makes it UTF-8 even when it is not valid.
    EXPECT_TRUE(entry_decoded_name(facts_named(invalid, NameSource::cp437, entry_flag_utf8)).utf8);
    for (const NameSource source :
         {NameSource::utf8_by_flag, NameSource::utf8_by_validity, NameSource::unicode_path}) {
        EXPECT_TRUE(entry_decoded_name(facts_named("\xc3\xa9", source)).utf8);
    }
}

TEST(DecodedName, StepsOverCharactersAndStrayBytes)
{
    struct Step {
        char32_t code_point;
        std::uint8_t length;
        bool invalid;
    };
    struct Case {
        std::string bytes;
        bool utf8;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"a\xc3\xa9\xe4\xb8\x80\xf0\x9f\x98\x80",
         true,
         {{'a', 1, false}, {0xE9, 2, false}, {0x4E00, 3, false}, {0x1F600, 4, false}}},
        // Overlong, surrogate, past U+10FFFF, a lone continuation, cut short.
        {"\xc0\x80", true, {{0xFFFD, 1, true}, {0xFFFD, 1, true}}},
        {"\xed\xa0\x80", true, {{0xFFFD, 1, true}, {0xFFFD, 1, true}, {0xFFFD, 1, true}}},
        {"\xf4\x90\x80\x80",
         true,
         {{0xFFFD, 1, true}, {0xFFFD, 1, true}, {0xFFFD, 1, true}, {0xFFFD, 1, true}}},
        {"\x80", true, {{0xFFFD, 1, true}}},
        {"\xe4\xb8", true, {{0xFFFD, 1, true}, {0xFFFD, 1, true}}},
        {"\xe4\xb8x", true, {{0xFFFD, 1, true}, {0xFFFD, 1, true}, {'x', 1, false}}},
        // Code page 437: controls stay themselves, the upper half its letters.
        {"\x1b\x82\xe1\xff",
         false,
         {{0x1B, 1, false}, {0xE9, 1, false}, {0xDF, 1, false}, {0xA0, 1, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const DecodedName name{bytes_of(c.bytes), c.utf8};
        std::size_t at = 0;
        for (const Step& want : c.steps) {
            ASSERT_LT(at, c.bytes.size());
            const DecodedStep got = decoded_name_step(name, at);
            EXPECT_EQ(got.code_point, want.code_point);
            EXPECT_EQ(got.length, want.length);
            EXPECT_EQ(got.invalid, want.invalid);
            at += got.length;
        }
        EXPECT_EQ(at, c.bytes.size());
    }
}

TEST(DecodedName, EncodesEveryCodePointBackAsUtf8)
{
    for (const char32_t code_point :
         {0x24u, 0xA2u, 0x7FFu, 0x800u, 0x20ACu, 0xFFFDu, 0xFFFFu, 0x10000u, 0x10348u, 0x10FFFFu}) {
        char out[4];
        const std::size_t length = utf8_encode(code_point, out);
        const std::string text(out, length);
        const DecodedStep step = decoded_name_step(DecodedName{bytes_of(text), true}, 0);
        EXPECT_EQ(step.code_point, code_point);
        EXPECT_EQ(step.length, length);
        EXPECT_FALSE(step.invalid);
    }
}

TEST(MemberFilter, IncludesAnyExcludesNone)
{
    struct Case {
        std::vector<std::string> includes;
        std::vector<std::string> excludes;
        std::vector<bool> listed; // of a.txt, b/c.txt, d.bin
    };
    const Case cases[] = {
        {{}, {}, {true, true, true}},
        {{"*.txt"}, {}, {true, true, false}},
        {{"*.txt", "*.bin"}, {}, {true, true, true}},
        {{}, {"b/*"}, {true, false, true}},
        {{}, {"b/*", "*.bin"}, {true, false, false}},
        {{"*.txt"}, {"b/*"}, {true, false, false}},
        {{"*.txt"}, {"*"}, {false, false, false}},
        {{"none"}, {}, {false, false, false}},
    };
    const std::string names[] = {"a.txt", "b/c.txt", "d.bin"};
    for (const Case& c : cases) {
        const MemberFilter filter = member_filter_make(c.includes, c.excludes);
        EXPECT_EQ(member_filter_active(filter), !c.includes.empty() || !c.excludes.empty());
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(names[i]);
            EXPECT_EQ(member_filter_accepts(filter, facts_named(names[i], NameSource::cp437)),
                      c.listed[i]);
        }
    }
}

TEST(FilteredSink, HandsOnWhatTheFilterLetsThroughAndCountsIt)
{
    setup_memory(memory_program_units);
    screen_reset();
    model_reset();
    const std::vector<std::string> includes{"*.txt"};
    const MemberFilter filter = member_filter_make(includes, {});
    FilteredSink<WindowLongSink> sink{WindowLongSink{}, &filter, 0};
    const std::string names[] = {"a.txt", "b.bin", "c.txt"};
    sink_archive_begins(sink, "one.zip");
    for (const std::string& name : names) {
        sink_entry(sink, facts_named(name, NameSource::cp437));
    }
    EXPECT_EQ(sink.listed, 2u);
    EXPECT_EQ(model_count(), 2u);
    // The window counts every entry walked, kept out or not: its looks at the
    // keyboard come by that count.
    EXPECT_EQ(sink.inner.entries, 3u);
    sink_archive_ends(sink, WalkResult{3, WalkEnd::closed, false, 0, 0});
    // The next archive counts afresh; its mark stands after the lines kept.
    sink_archive_begins(sink, "two.zip");
    sink_entry(sink, facts_named("d.bin", NameSource::cp437));
    EXPECT_EQ(sink.listed, 0u);
    ASSERT_EQ(sink.inner.marks.size(), 2u);
    EXPECT_EQ(sink.inner.marks[1].first_item, 3u);
}
