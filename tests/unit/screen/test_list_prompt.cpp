// The prompt's arithmetic: its editing keys, the cursor, the history of
// the texts entered, and the part of a long text the edge shows; no screen.
#include "platform/keys.h"
#include "screen/list_prompt.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

class ListPromptKeys : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        list_prompt_history_clear();
    }
    void TearDown() override
    {
        list_prompt_history_clear();
    }
};

TEST_F(ListPromptKeys, TypingEditingEnterAndEsc)
{
    ListPrompt prompt{ListPromptKind::search, U""};
    EXPECT_EQ(list_prompt_key(prompt, 'a', U'a'), PromptStep::edited);
    EXPECT_EQ(list_prompt_key(prompt, key_other, U'\u6587'), PromptStep::edited);
    EXPECT_EQ(list_prompt_key(prompt, 0x82, U'\u00e9'), PromptStep::edited);
    EXPECT_EQ(prompt.text, U"a\u6587\u00e9");
    EXPECT_EQ(list_prompt_key(prompt, key_backspace, 0), PromptStep::edited);
    EXPECT_EQ(list_prompt_key(prompt, 0x7F, 0), PromptStep::edited);
    EXPECT_EQ(prompt.text, U"a");
    EXPECT_EQ(list_prompt_key(prompt, key_down, 0), PromptStep::unchanged);
    EXPECT_EQ(list_prompt_key(prompt, key_resize, 0), PromptStep::unchanged);
    EXPECT_EQ(prompt.text, U"a");
    EXPECT_EQ(list_prompt_key(prompt, key_enter, 0), PromptStep::entered);
    EXPECT_EQ(list_prompt_key(prompt, 0x15, 0), PromptStep::edited);
    EXPECT_EQ(prompt.text, U"");
    EXPECT_EQ(list_prompt_key(prompt, key_backspace, 0), PromptStep::cancelled);
    EXPECT_EQ(list_prompt_key(prompt, key_esc, 0), PromptStep::cancelled);
    for (std::size_t k = 0; k < list_prompt_limit + 3; ++k) {
        list_prompt_key(prompt, 'x', U'x');
    }
    EXPECT_EQ(prompt.text.size(), list_prompt_limit);
}

// A key and what the prompt holds after it: its text, the characters
// before the cursor and the step.
struct KeyStep {
    std::uint16_t key;
    char32_t character;
    std::u32string text;
    std::size_t cursor;
    PromptStep step;
};

void check_steps(ListPrompt& prompt, const std::vector<KeyStep>& steps)
{
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const KeyStep& s = steps[k];
        SCOPED_TRACE("step " + std::to_string(k));
        EXPECT_EQ(list_prompt_key(prompt, s.key, s.character), s.step);
        EXPECT_EQ(prompt.text, s.text);
        EXPECT_EQ(list_prompt_cursor(prompt), s.cursor);
    }
}

constexpr PromptStep edited = PromptStep::edited;
constexpr PromptStep unchanged = PromptStep::unchanged;

TEST_F(ListPromptKeys, TheCursorMovesAndTheTextChangesWhereItStands)
{
    ListPrompt prompt{ListPromptKind::search, U"abc"};
    EXPECT_EQ(list_prompt_cursor(prompt), 3u); // a text alone: the cursor at its end
    check_steps(prompt, {
                            {key_left, 0, U"abc", 2, edited},
                            {key_left, 0, U"abc", 1, edited},
                            {'X', U'X', U"aXbc", 2, edited},
                            {key_home, 0, U"aXbc", 0, edited},
                            {key_left, 0, U"aXbc", 0, unchanged},
                            {key_backspace, 0, U"aXbc", 0, unchanged}, // nothing before it
                            {key_delete, 0, U"Xbc", 0, edited},
                            {key_right, 0, U"Xbc", 1, edited},
                            {0x7F, 0, U"bc", 0, edited},
                            {key_end, 0, U"bc", 2, edited},
                            {key_right, 0, U"bc", 2, unchanged},
                            {key_delete, 0, U"bc", 2, unchanged}, // nothing after it
                            {key_left, 0, U"bc", 1, edited},
                            {U'\u6587', U'\u6587', U"b\u6587c", 2, edited},
                            {key_backspace, 0, U"bc", 1, edited},
                            {0x15, 0, U"", 0, edited}, // Ctrl-U: all of it
                        });
}

TEST_F(ListPromptKeys, CtrlWTakesBackThePartOfAPathBeforeTheCursor)
{
    const struct {
        std::u32string text;
        std::size_t cursor;
        std::u32string after;
        std::size_t cursor_after;
    } cases[] = {
        {U"src/main.c", 10, U"src/", 4},
        {U"src/", 4, U"", 0},
        {U"lib/x.jar  ", 11, U"lib/", 4}, // the blanks, then the name
        {U"path/to/x", 8, U"path/x", 5},  // before the cursor only
        {U"one two", 7, U"one ", 4},
        {U"word", 0, U"word", 0},
        {U"", 0, U"", 0},
    };
    for (const auto& c : cases) {
        ListPrompt prompt{ListPromptKind::filter, c.text, c.text.size() - c.cursor};
        const bool changes = c.after != c.text;
        EXPECT_EQ(list_prompt_key(prompt, 0x17, 0), changes ? edited : unchanged);
        EXPECT_EQ(prompt.text, c.after);
        EXPECT_EQ(list_prompt_cursor(prompt), c.cursor_after);
    }
}

// Types `text` into a new prompt and enters it.
void enter_text(const std::u32string& text)
{
    ListPrompt prompt{ListPromptKind::search, U""};
    for (const char32_t character : text) {
        list_prompt_key(prompt, static_cast<std::uint16_t>(character), character);
    }
    EXPECT_EQ(list_prompt_key(prompt, key_enter, 0), PromptStep::entered);
}

TEST_F(ListPromptKeys, UpAndDownBringBackTheTextsEntered)
{
    for (const char32_t* text : {U"one", U"two", U"two", U"", U"three"}) {
        enter_text(text);
    }
    EXPECT_EQ(list_prompt_history_count(), 3u); // twice in a row and empty: not again
    ListPrompt prompt{ListPromptKind::filter, U"dra"};
    list_prompt_key(prompt, key_left, 0);
    check_steps(prompt, {
                            {key_down, 0, U"dra", 2, unchanged},
                            {key_up, 0, U"three", 5, edited},
                            {key_up, 0, U"two", 3, edited},
                            {key_up, 0, U"one", 3, edited},
                            {key_up, 0, U"one", 3, unchanged},
                            {key_down, 0, U"two", 3, edited},
                            {'!', U'!', U"two!", 4, edited},
                            {key_down, 0, U"three", 5, edited},
                            {key_down, 0, U"dra", 3, edited}, // the text typed, as it was
                            {key_down, 0, U"dra", 3, unchanged},
                        });
    // A text brought back and changed is a new one once entered.
    list_prompt_key(prompt, key_up, 0);
    list_prompt_key(prompt, 'X', U'X');
    EXPECT_EQ(list_prompt_key(prompt, key_enter, 0), PromptStep::entered);
    EXPECT_EQ(list_prompt_history_count(), 4u);
    ListPrompt next{ListPromptKind::search, U""};
    list_prompt_key(next, key_up, 0);
    EXPECT_EQ(next.text, U"threeX");
    // Escape keeps nothing.
    list_prompt_key(next, 'Z', U'Z');
    EXPECT_EQ(list_prompt_key(next, key_esc, 0), PromptStep::cancelled);
    EXPECT_EQ(list_prompt_history_count(), 4u);
}

TEST_F(ListPromptKeys, TheHistoryKeepsTheLatestTexts)
{
    const std::size_t entered = list_prompt_history_most + 5;
    for (std::size_t k = 1; k <= entered; ++k) {
        const std::string text = "text " + std::to_string(k);
        enter_text(std::u32string(text.begin(), text.end()));
    }
    EXPECT_EQ(list_prompt_history_count(), list_prompt_history_most);
    ListPrompt prompt{ListPromptKind::search, U""};
    for (std::size_t k = 0; k < entered; ++k) {
        list_prompt_key(prompt, key_up, 0);
    }
    EXPECT_EQ(prompt.text, U"text 6"); // the five oldest are gone
}

// The cells' starts of `count` characters one column wide each.
std::vector<std::uint32_t> narrow(std::uint32_t count)
{
    std::vector<std::uint32_t> starts;
    for (std::uint32_t k = 0; k <= count; ++k) {
        starts.push_back(k);
    }
    return starts;
}

TEST(ListPromptShown, ALongTextKeepsTheKindInSightAndItsEndAfterAMark)
{
    // 34 columns, as on the short window's edge: the kind's character, 32
    // cells of text and the cursor after them.
    const struct {
        std::uint32_t characters;
        std::size_t cursor;
        ListPromptShown shown;
    } cases[] = {
        {0, 0, {0, 0, false, false, 1}},
        {10, 10, {0, 10, false, false, 11}},
        {10, 4, {0, 10, false, false, 5}},
        {32, 32, {0, 32, false, false, 33}}, // just fits
        {33, 33, {2, 33, true, false, 33}},  // the mark and the last 31
        {43, 43, {12, 43, true, false, 33}},
        {43, 20, {12, 43, true, false, 10}}, // the cursor within the end shown
        {43, 12, {12, 43, true, false, 2}},
        {43, 5, {5, 35, true, true, 2}},  // before it: the text from the cursor on
        {43, 0, {0, 31, false, true, 1}}, // at the start: no mark there
        {255, 255, {224, 255, true, false, 33}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.characters) + " characters, cursor " +
                     std::to_string(c.cursor));
        const std::vector<std::uint32_t> starts = narrow(c.characters);
        const ListPromptShown shown = list_prompt_shown(starts, c.cursor, 34);
        EXPECT_EQ(shown.from, c.shown.from);
        EXPECT_EQ(shown.to, c.shown.to);
        EXPECT_EQ(shown.start_cut, c.shown.start_cut);
        EXPECT_EQ(shown.end_cut, c.shown.end_cut);
        EXPECT_EQ(shown.cursor_column, c.shown.cursor_column);
        // Everything shown fits the room, the cursor's column with it.
        const std::size_t columns =
            1 + (shown.start_cut ? 1 : 0) + (shown.to - shown.from) + (shown.end_cut ? 1 : 0);
        EXPECT_LE(columns, 34u);
        EXPECT_LT(shown.cursor_column, 34u);
    }
}

TEST(ListPromptShown, AWideCharacterIsNeverCutInTwo)
{
    // "ab", then 20 characters two columns wide, then a mark that takes none.
    std::vector<std::uint32_t> starts{0, 1};
    for (std::uint32_t k = 0; k <= 20; ++k) {
        starts.push_back(2 + 2 * k);
    }
    starts.push_back(starts.back());
    const std::size_t characters = starts.size() - 1;
    const ListPromptShown end = list_prompt_shown(starts, characters, 34);
    EXPECT_EQ(end.from, 12u); // 31 columns would split the character at 11
    EXPECT_EQ(end.to, 42u);
    EXPECT_TRUE(end.start_cut);
    EXPECT_EQ(end.cursor_column, 32u);
    const ListPromptShown start = list_prompt_shown(starts, 1, 34);
    EXPECT_EQ(start.from, 1u);
    EXPECT_EQ(start.to, 30u); // 30 columns from 1 would end inside the character at 30
    EXPECT_TRUE(start.end_cut);
}

} // namespace
