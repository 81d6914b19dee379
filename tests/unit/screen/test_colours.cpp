#include "screen/colours.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

Text t(const std::string& s)
{
    return text_from(s);
}

// Slots before each specification case: distinct from the defaults, so that
// a slot left alone can be told from one set to a default.
constexpr ColourSet before = {0x04, 0x02, 0x01};

void start_from(const ColourSet& slots)
{
    // r/n gives 0x04, g/n 0x02, b/n 0x01.
    set_colours(t("r/n,g/n,b/n"));
    ASSERT_EQ(colour_set().standard, slots.standard);
    ASSERT_EQ(colour_set().enhanced, slots.enhanced);
    ASSERT_EQ(colour_set().third, slots.third);
}

class Colours : public ::testing::Test
{
  protected:
    void TearDown() override
    {
        set_colours(t(""));
    }
};

TEST_F(Colours, StartWithTheDefaults)
{
    ColourSet slots = colour_set();
    EXPECT_EQ(slots.standard, 0x07);
    EXPECT_EQ(slots.enhanced, 0x70);
    EXPECT_EQ(slots.third, 0x07);
}

TEST_F(Colours, SpecificationsFillSlotsInOrder)
{
    struct Case {
        const char* specification;
        ColourSet expected;
    } cases[] = {
        {"", {0x07, 0x70, 0x07}},
        {"   ", {0x07, 0x70, 0x07}},
        {"\t \t", {0x07, 0x70, 0x07}},
        {"w/n,", {0x07, 0x02, 0x01}},
        {",n/w", {0x04, 0x70, 0x01}},
        {"w/n,,n/w", {0x07, 0x02, 0x70}},
        {"x/n,n/w", {0x04, 0x70, 0x01}},
        {"w/n,w/n,w/n,n/w", {0x07, 0x07, 0x07}},
        {"w/n,         n/w", {0x07, 0x00, 0x01}}, // nine blanks: the word is "n"
        {"w/n,,,", {0x07, 0x02, 0x01}},
        {"  gr/b  ", {0x16, 0x02, 0x01}},
        {"bg+/b,n/bg", {0x1B, 0x30, 0x01}},
        {"n/bg,n/bg", {0x30, 0x30, 0x01}},
        {"BG+/B,N/BG", {0x1B, 0x30, 0x01}},
        {"w/n,?,r/b", {0x07, 0x02, 0x14}},
    };
    for (const Case& c : cases) {
        start_from(before);
        set_colours(t(c.specification));
        ColourSet slots = colour_set();
        EXPECT_EQ(slots.standard, c.expected.standard) << '"' << c.specification << '"';
        EXPECT_EQ(slots.enhanced, c.expected.enhanced) << '"' << c.specification << '"';
        EXPECT_EQ(slots.third, c.expected.third) << '"' << c.specification << '"';
    }
}

TEST_F(Colours, WordsGiveTheirAttribute)
{
    struct Case {
        std::string word;
        std::int16_t expected;
    } cases[] = {
        {"bg+/b", 0x1B},
        {"n/bg", 0x30},
        {"w/n", 0x07},
        {"n/w", 0x70},
        {"n/w       +", 0x70}, // the plus is the 11th character
        {"n/w      +", 0xF0},  // the 10th
        {"/", 0x00},
        {"w", 0x70},
        {"bg+", 0xB0},
        {"*w/n", 0x87},
        {"w/n*", 0x87},
        {"**w/n", 0x87},
        {"+n/b", 0x10},
        {"w+n/b", 0x10},
        {"r/g/b", 0x16},
        {"gr/n", 0x06},
        {"ww/n", 0x0E},
        {"w/ww", 0xE7},
        {"u/u", 0x11},
        {"bbbbbbbbbbb", 0xA0}, // eleven letters, ten counted
        {" \t\fw /\f n", 0x07},
        {"   n/w", 0x70},
        {"W/N", 0x07},
        {"Bg+/b", 0x1B},
        {"", -1},
        {"  ", -1},
        {"x", -1},
        {"w/x", -1},
        {"w-n", -1},
        {"a/n", -1},
        {"\x96/\x97", 0x11}, // u with circumflex and grave count as U
        {"\xa3", 0x10},      // u acute
        {"\x83", -1},        // a circumflex is A, not a colour
        {"\x81", -1},        // u umlaut upper-cases to its own capital
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_colour_pair(t(c.word)), c.expected) << '"' << c.word << '"';
    }
}

TEST_F(Colours, SwapExchangesStandardAndEnhancedOnly)
{
    set_colours(t("bg+/b,n/bg,r/n"));
    swap_colours();
    EXPECT_EQ(colour_set().standard, 0x30);
    EXPECT_EQ(colour_set().enhanced, 0x1B);
    EXPECT_EQ(colour_set().third, 0x04);
    swap_colours();
    EXPECT_EQ(colour_set().standard, 0x1B);
    EXPECT_EQ(colour_set().enhanced, 0x30);
    EXPECT_EQ(colour_set().third, 0x04);
}

} // namespace
