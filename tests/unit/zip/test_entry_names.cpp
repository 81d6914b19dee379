// The run's character set of names: chosen by any name iconv knows, kept as
// given, refused for any other; names decoded only while one is chosen and
// only without flag bit 11; ASCII names taken as they are only where the set
// reads ASCII as ASCII.
#include "names/name_charset.h"
#include "zip/entry_names.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>

namespace
{

std::span<const std::uint8_t> bytes_of(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string text_of(std::span<const std::uint8_t> bytes)
{
    return {bytes.begin(), bytes.end()};
}

EntryFacts facts_named(const std::string& name, std::uint16_t flags = 0)
{
    EntryFacts facts{};
    facts.header_name = bytes_of(name);
    facts.name = facts.header_name;
    facts.name_source = NameSource::cp437;
    facts.flags = flags;
    return facts;
}

class NameCharset : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        name_charset_reset();
    }
};

} // namespace

TEST_F(NameCharset, ChosenByAnyNameIconvKnowsAndKeptAsGiven)
{
    EXPECT_EQ(name_charset_chosen(), "");
    EXPECT_TRUE(name_charset_choose("cp932").ok());
    EXPECT_EQ(name_charset_chosen(), "cp932");
    EXPECT_TRUE(name_charset_choose("ISO-8859-2").ok());
    EXPECT_EQ(name_charset_chosen(), "ISO-8859-2");
    for (const std::string& unknown : {std::string("NO-SUCH-SET"), std::string(), std::string("?"),
                                       std::string("CP932//IGNORE"), std::string("CP932\0X", 7)}) {
        EXPECT_FALSE(name_charset_choose(unknown).ok()) << unknown;
        EXPECT_EQ(name_charset_chosen(), "") << unknown;
        const std::string name = "\x83\x65";
        EntryFacts facts = facts_named(name);
        EXPECT_FALSE(entry_name_charset_take(facts, false)) << unknown;
    }
}

TEST_F(NameCharset, NothingIsDecodedWithoutASetOrWithTheUtf8Flag)
{
    const std::string name = "\x83\x65\x83\x58";
    EntryFacts facts = facts_named(name);
    EXPECT_FALSE(entry_name_charset_take(facts, false));
    EXPECT_EQ(facts.name_source, NameSource::cp437);
    EXPECT_EQ(facts.name.data(), facts.header_name.data());

    ASSERT_TRUE(name_charset_choose("CP932").ok());
    EntryFacts flagged = facts_named(name, entry_flag_utf8);
    EXPECT_FALSE(entry_name_charset_take(flagged, false));
    EXPECT_EQ(flagged.name_source, NameSource::cp437);

    EXPECT_TRUE(entry_name_charset_take(facts, false));
    EXPECT_EQ(facts.name_source, NameSource::charset);
    EXPECT_EQ(text_of(facts.name), "テス");
    EXPECT_FALSE(facts.name_replaced);
}

TEST_F(NameCharset, AsciiNamesAsTheyAreOnlyWhereTheSetKeepsAscii)
{
    const std::string name = "a\\b~.txt";
    ASSERT_TRUE(name_charset_choose("CP932").ok());
    EntryFacts kept = facts_named(name);
    ASSERT_TRUE(entry_name_charset_take(kept, false));
    EXPECT_EQ(kept.name.data(), kept.header_name.data());
    EXPECT_EQ(kept.name_source, NameSource::charset);

    // SHIFT_JIS puts the yen sign at 0x5C and the overline at 0x7E.
    ASSERT_TRUE(name_charset_choose("SHIFT_JIS").ok());
    EntryFacts moved = facts_named(name);
    ASSERT_TRUE(entry_name_charset_take(moved, false));
    EXPECT_EQ(text_of(moved.name), "a¥b‾.txt");
}

TEST_F(NameCharset, LostBytesAreMarked)
{
    ASSERT_TRUE(name_charset_choose("GBK").ok());
    const std::string name = "\xd6\xd0\xff.txt";
    EntryFacts facts = facts_named(name);
    ASSERT_TRUE(entry_name_charset_take(facts, false));
    EXPECT_EQ(text_of(facts.name), "中\ufffd.txt");
    EXPECT_TRUE(facts.name_replaced);
}

TEST_F(NameCharset, TheLongestNameDecodesWhole)
{
    // Every byte of the longest name field lost: three bytes of U+FFFD each.
    ASSERT_TRUE(name_charset_choose("CP932").ok());
    const std::string name(65535, '\x80');
    EntryFacts facts = facts_named(name);
    ASSERT_TRUE(entry_name_charset_take(facts, false));
    EXPECT_EQ(facts.name.size(), name_charset_longest);
    EXPECT_TRUE(facts.name_replaced);
}
