#include "platform/glyphs.h"
#include "runtime/memory.h"
#include "screen/colours.h"
#include "screen/list_prompt.h"
#include "screen/list_viewer.h"
#include "screen/list_viewer_help.h"
#include "screen/list_viewer_keys.h"
#include "screen/regions.h"
#include "screen/text_screen.h"
#include "support/test_terminal.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

Text t(const std::string& s)
{
    return text_from(s);
}

// The main flow's window: rows 2-21, columns 1-38, inside its frame.
constexpr int top_row = 2;
constexpr int left_col = 1;
constexpr int bottom_row = 21;
constexpr int right_col = 38;
constexpr int width = right_col - left_col + 1;
constexpr int rows = bottom_row - top_row + 1;
constexpr ColourAttribute standard = 0x1B; // bg+/b
constexpr ColourAttribute enhanced = 0x30; // n/bg
constexpr ColourAttribute outside = 0x4E;

// Item n of a test list: short, long (cut at the window's edge) or holding
// bytes that would act as controls in console output.
std::string item_text(int n)
{
    std::string text = "item " + std::to_string(n);
    if (n % 7 == 0) {
        text += " with a name far too long for the window";
    }
    if (n % 5 == 0) {
        text += "\r\n\t\a!";
    }
    return text;
}

struct Listing {
    StringList* list;
    std::vector<std::string> items;
};

Listing make_list(int count)
{
    Listing listing{string_list_create(), {}};
    for (int n = 1; n <= count; ++n) {
        listing.items.push_back(item_text(n));
        string_list_append(listing.list, t(listing.items.back()));
    }
    return listing;
}

std::string glyphs_of(const std::string& bytes)
{
    std::string text;
    for (char byte : bytes) {
        char glyph[3];
        text.append(glyph, glyph_utf8(static_cast<std::uint8_t>(byte), glyph));
    }
    return text;
}

std::string window_row(int row)
{
    std::string bytes;
    for (int column = left_col; column <= right_col; ++column) {
        bytes += static_cast<char>(screen_char(row, column));
    }
    return glyphs_of(bytes);
}

// The row an item shows as: its first 38 bytes, padded with blanks.
std::string shown_as(const std::string& item)
{
    std::string row = item.substr(0, width);
    row.resize(width, ' ');
    return glyphs_of(row);
}

// Rows of the window show items pick_top on (blank past the last), the
// current one in the enhanced colour when `highlighted`; the cells around the
// window are untouched.
void expect_window(const Listing& listing, int first, int current, bool highlighted = true)
{
    int count = static_cast<int>(listing.items.size());
    for (int k = 0; k < rows; ++k) {
        int n = first + k;
        int row = top_row + k;
        std::string expected = n <= count ? shown_as(listing.items[n - 1]) : shown_as("");
        EXPECT_EQ(window_row(row), expected) << "window row " << k << " item " << n;
        ColourAttribute attribute = n == current && highlighted ? enhanced : standard;
        for (int column = left_col; column <= right_col; ++column) {
            ASSERT_EQ(screen_attribute(row, column), attribute)
                << "window row " << k << " column " << column;
        }
        EXPECT_EQ(screen_attribute(row, 0), outside);
        EXPECT_EQ(screen_attribute(row, 39), outside);
    }
    for (int column = 0; column < 80; ++column) {
        EXPECT_EQ(screen_attribute(1, column), outside);
        EXPECT_EQ(screen_attribute(22, column), outside);
    }
}

std::int32_t run(const Listing& listing, std::int32_t choice,
                 std::initializer_list<std::uint16_t> keys, std::uint16_t draw_only = 0,
                 std::uint16_t exit_on_other_key = 0)
{
    test_terminal_push_keys(keys);
    pick_from_list(listing.list, top_row, left_col, bottom_row, right_col, &choice, draw_only,
                   exit_on_other_key);
    return choice;
}

class ListViewer : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        setup_memory(8192);
        test_terminal_reset();
        screen_reset();
        list_prompt_history_clear();
        for (int row = 0; row < 25; ++row) {
            for (int column = 0; column < 80; ++column) {
                screen_put(row, column, '.', outside);
            }
        }
        set_colours(t("bg+/b,n/bg"));
    }
    void TearDown() override
    {
        set_colours(t(""));
        screen_reset();
    }
};

struct Step {
    std::vector<std::uint16_t> keys; // taken in one call, then Enter
    std::uint32_t pick_top;
    std::int32_t choice;
};

// Each prefix of keys runs in one call of its own on a new list, so every
// (pick_top, choice) pair is what a single call reaches.
void run_steps(int count, std::initializer_list<Step> steps)
{
    for (const Step& step : steps) {
        SCOPED_TRACE("after " + std::to_string(step.keys.size()) + " keys");
        setup_memory(8192);
        Listing listing = make_list(count);
        test_terminal_reset();
        for (std::uint16_t key : step.keys) {
            test_terminal_push_keys({key});
        }
        std::int32_t choice = run(listing, 0, {key_enter});
        EXPECT_EQ(pick_top(), step.pick_top);
        EXPECT_EQ(choice, step.choice);
        expect_window(listing, static_cast<int>(step.pick_top), step.choice);
        EXPECT_EQ(colour_set().standard, standard);
        EXPECT_EQ(colour_set().enhanced, enhanced);
    }
}

std::vector<std::uint16_t> repeat(std::uint16_t key, int times,
                                  std::vector<std::uint16_t> then = {})
{
    std::vector<std::uint16_t> keys(static_cast<std::size_t>(times), key);
    keys.insert(keys.end(), then.begin(), then.end());
    return keys;
}

TEST_F(ListViewer, WorkedSequenceOfFiftyItems)
{
    std::vector<std::uint16_t> down4 = repeat(key_down, 4);
    auto then = [&](std::vector<std::uint16_t> more) {
        std::vector<std::uint16_t> keys = down4;
        keys.insert(keys.end(), more.begin(), more.end());
        return keys;
    };
    run_steps(50, {
                      {{}, 1, 1},
                      {down4, 1, 5},
                      {then({key_page_down}), 21, 25},
                      {then({key_page_down, key_page_down}), 31, 45},
                      {then(repeat(key_page_down, 3)), 31, 50},
                      {then(repeat(key_page_down, 3, {key_page_up})), 11, 30},
                      {then(repeat(key_page_down, 3, {key_page_up, key_page_up})), 1, 10},
                      {then(repeat(key_page_down, 3, repeat(key_page_up, 3))), 1, 1},
                      {repeat(key_down, 19), 1, 20},
                      {repeat(key_down, 20), 2, 21},
                      {repeat(key_down, 20, repeat(key_up, 19)), 2, 2},
                      {repeat(key_down, 20, repeat(key_up, 20)), 1, 1},
                      {{key_end}, 31, 50},
                      {{key_end, key_home}, 1, 1},
                      {repeat(key_down, 60), 31, 50},
                      {{key_up, key_page_up, key_home}, 1, 1},
                  });
}

TEST_F(ListViewer, FiveItemsStayOnTheFirstRows)
{
    run_steps(5, {
                     {{}, 1, 1},
                     {{key_page_down}, 1, 5},
                     {{key_end}, 1, 5},
                     {{key_end, key_page_up}, 1, 1},
                     {{key_end, key_home}, 1, 1},
                     {repeat(key_down, 4), 1, 5},
                     {repeat(key_down, 5), 1, 5},
                     {{key_up}, 1, 1},
                     {{key_page_down, key_page_down, key_up}, 1, 4},
                 });
}

constexpr std::uint16_t control_d = 0x04;
constexpr std::uint16_t control_u = 0x15;

TEST_F(ListViewer, HalfPagesMoveTheRowsAndTheHighlightByTen)
{
    run_steps(50, {
                      {{control_d}, 11, 11},
                      {{control_d, control_d}, 21, 21},
                      {{control_d, control_d, control_d}, 31, 31},
                      {{control_d, control_d, control_d, control_d}, 31, 41},
                      {{key_end, control_u}, 21, 40},
                      {{key_down, key_down, control_u}, 1, 1},
                      {{key_page_down, control_u}, 11, 11},
                  });
}

TEST_F(ListViewer, ANumberBeforeGOrGGoesToThatEntry)
{
    run_steps(60, {
                      {{'4', '5', 'g'}, 41, 45}, // on the last page, shown full
                      {{key_end, '1', '2', 'G'}, 12, 12},
                      {{'7', 'g'}, 1, 7}, // shown already: only the highlight moves
                      {{key_end, '3', '0', 'G'}, 30, 30},
                      {{key_end, '0', 'g'}, 1, 1},         // 0 is no number: g's own
                      {{'9', '9', '9', '9', 'g'}, 41, 60}, // past the end: the last
                      {{'2', '5', key_down, 'G'}, 41, 60}, // another key drops the number
                      {{'2', '5', key_home}, 25, 25},      // Home and End as g and G
                      {{'5', 'j', 'g'}, 1, 1},
                  });
    // Where another key ends the showing, a digit is such a key.
    Listing listing = make_list(60);
    test_terminal_reset();
    EXPECT_EQ(run(listing, 0, {key_down, '4', '5', 'g', key_enter}, 0, 1), 2);
    EXPECT_EQ(test_terminal().keys_read, 2);
}

TEST_F(ListViewer, CtrlLSendsTheWholeScreenAgainInTheKeysOneUpdate)
{
    screen_use_terminal(1);
    Listing listing = make_list(50);
    test_terminal_push_keys({key_down, 0x0C, key_down, key_enter});
    std::int32_t choice = 0;
    pick_from_list(listing.list, top_row, left_col, bottom_row, right_col, &choice, 0, 0);
    EXPECT_EQ(choice, 3);
    EXPECT_EQ(test_terminal().redraw_count, 1);
    EXPECT_EQ(test_terminal().show_count, 1 + 3); // the opening, then one a key
    expect_window(listing, 1, 3);
    screen_leave_terminal();
    // Not shown on the terminal: nothing to send again.
    screen_use_terminal(0);
    test_terminal_reset();
    run(listing, 0, {0x0C, key_enter});
    EXPECT_EQ(test_terminal().redraw_count, 0);
}

TEST_F(ListViewer, TwentyItemsNeverScroll)
{
    run_steps(20, {
                      {repeat(key_down, 19), 1, 20},
                      {repeat(key_down, 25), 1, 20},
                      {{key_page_down}, 1, 20},
                      {{key_end}, 1, 20},
                      {{key_end, key_up}, 1, 19},
                      {{key_end, key_page_up}, 1, 1},
                  });
}

TEST_F(ListViewer, ChoiceOnEntry)
{
    struct Case {
        int count;
        std::int32_t choice;
        std::uint32_t pick_top;
        std::int32_t current;
    } cases[] = {
        {50, 0, 1, 1},    // as the main flow passes it
        {50, 30, 30, 30}, // below the window: shown on the first row
        {35, 30, 30, 30}, // the rows past item 35 stay blank
        {50, 20, 1, 20},  // on the last row
        {50, 51, 1, 1},   // above the count
        {50, -5, 1, 1},   //
        {5, 70000, 1, 1}, //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("choice " + std::to_string(c.choice) + " of " + std::to_string(c.count));
        setup_memory(8192);
        Listing listing = make_list(c.count);
        std::int32_t choice = run(listing, c.choice, {key_enter});
        EXPECT_EQ(choice, c.current);
        EXPECT_EQ(pick_top(), c.pick_top);
        expect_window(listing, static_cast<int>(c.pick_top), c.current);
    }
}

TEST_F(ListViewer, ACallAgainWithTheLeftChoiceSeesTheSameWindow)
{
    Listing listing = make_list(50);
    std::int32_t choice = run(listing, 0, {key_end, key_up, key_up, key_enter});
    EXPECT_EQ(choice, 48);
    EXPECT_EQ(pick_top(), 31u);
    choice = run(listing, choice, {key_enter});
    EXPECT_EQ(choice, 48);
    EXPECT_EQ(pick_top(), 31u);
    expect_window(listing, 31, 48);
}

TEST_F(ListViewer, AChoiceAboveTheWindowGoesToItsFirstRow)
{
    Listing listing = make_list(50);
    run(listing, 40, {key_enter});
    EXPECT_EQ(pick_top(), 40u);
    std::int32_t choice = run(listing, 12, {key_enter});
    EXPECT_EQ(choice, 12);
    EXPECT_EQ(pick_top(), 12u);
    expect_window(listing, 12, 12);
}

TEST_F(ListViewer, EscGivesNothingEnterTheCurrentItem)
{
    Listing listing = make_list(50);
    EXPECT_EQ(run(listing, 0, {key_down, key_down, key_esc}), 0);
    expect_window(listing, 1, 3); // the current row stays highlighted
    EXPECT_EQ(run(listing, 0, {key_down, key_down, key_enter}), 3);
    expect_window(listing, 1, 3);
    EXPECT_EQ(test_terminal().keys_read, 6);
}

TEST_F(ListViewer, DrawOnlyDrawsAndReturns)
{
    Listing listing = make_list(50);
    test_terminal_reset();
    EXPECT_EQ(run(listing, 0, {}, 1), 1);
    EXPECT_EQ(test_terminal().keys_read, 0);
    expect_window(listing, 1, 1);
    EXPECT_EQ(run(listing, 45, {}, 1), 45);
    EXPECT_EQ(pick_top(), 45u);
    expect_window(listing, 45, 45);
}

TEST_F(ListViewer, OtherKeys)
{
    Listing listing = make_list(50);
    EXPECT_EQ(run(listing, 0, {key_down, key_enter}), 2);
    std::string before = test_screen_dump();
    std::vector<ColourAttribute> attributes_before;
    for (int i = 0; i < 2000; ++i) {
        attributes_before.push_back(screen_attribute(i / 80, i % 80));
    }

    EXPECT_EQ(run(listing, 0, {key_down, 'x', 0x803B, 0x8052, key_enter}), 2);
    EXPECT_EQ(test_screen_dump(), before);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(screen_attribute(i / 80, i % 80), attributes_before[static_cast<std::size_t>(i)]);
    }

    test_terminal_reset();
    EXPECT_EQ(run(listing, 0, {key_down, key_down, 'x', key_enter}, 0, 1), 3);
    EXPECT_EQ(test_terminal().keys_read, 3);
    expect_window(listing, 1, 3, false);
}

// The letters that stand for list keys, and the keys they stand for.
struct Alias {
    std::uint16_t letter;
    std::uint16_t key;
};
constexpr Alias aliases[] = {
    {'q', key_esc},      {'Q', key_esc},       {'j', key_down},
    {'k', key_up},       {' ', key_page_down}, {'b', key_page_up},
    {'g', key_home},     {'G', key_end},       {0x06, key_page_down}, // Ctrl-F
    {0x02, key_page_up},                                              // Ctrl-B
};

struct Outcome {
    std::int32_t choice;
    std::uint32_t pick_top;
    std::string screen;
    std::vector<ColourAttribute> attributes;
    int keys_read;
};

// One call on a new list of 50 items: `before`, then `last`, then Enter.
Outcome outcome_of(std::vector<std::uint16_t> before, std::uint16_t last,
                   std::uint16_t exit_on_other_key)
{
    setup_memory(8192);
    Listing listing = make_list(50);
    test_terminal_reset();
    for (std::uint16_t key : before) {
        test_terminal_push_keys({key});
    }
    std::int32_t choice = run(listing, 0, {last, key_enter}, 0, exit_on_other_key);
    Outcome outcome{choice, pick_top(), test_screen_dump(), {}, test_terminal().keys_read};
    for (int i = 0; i < 2000; ++i) {
        outcome.attributes.push_back(screen_attribute(i / 80, i % 80));
    }
    return outcome;
}

TEST_F(ListViewer, LettersActAsTheKeysTheyStandFor)
{
    // Places to press them from: the top, inside the list, its end, and on
    // the window's last row, where Down scrolls.
    std::vector<std::vector<std::uint16_t>> places = {
        {}, repeat(key_down, 25), {key_end}, repeat(key_down, 19), repeat(key_down, 20)};
    for (const Alias& alias : aliases) {
        for (const std::vector<std::uint16_t>& before : places) {
            for (std::uint16_t exit_on_other_key : {0, 1}) {
                SCOPED_TRACE(std::string("letter ") + static_cast<char>(alias.letter) + " after " +
                             std::to_string(before.size()) + " keys, exit on other key " +
                             std::to_string(exit_on_other_key));
                Outcome by_key = outcome_of(before, alias.key, exit_on_other_key);
                Outcome by_letter = outcome_of(before, alias.letter, exit_on_other_key);
                EXPECT_EQ(by_letter.choice, by_key.choice);
                EXPECT_EQ(by_letter.pick_top, by_key.pick_top);
                EXPECT_EQ(by_letter.screen, by_key.screen);
                EXPECT_EQ(by_letter.attributes, by_key.attributes);
                EXPECT_EQ(by_letter.keys_read, by_key.keys_read);
            }
        }
    }
}

TEST_F(ListViewer, QClosesAsEscDoes)
{
    Listing listing = make_list(50);
    for (std::uint16_t letter : {'q', 'Q'}) {
        test_terminal_reset();
        EXPECT_EQ(run(listing, 0, {key_down, key_down, letter, key_enter}), 0);
        EXPECT_EQ(test_terminal().keys_read, 3);
        expect_window(listing, 1, 3);
    }
    StringList* list = string_list_create();
    test_terminal_reset();
    EXPECT_EQ(run(Listing{list, {}}, 0, {'j', 'q', key_enter}), 0);
    EXPECT_EQ(test_terminal().keys_read, 2);
    // With exit on other key, a letter of the table is no other key.
    test_terminal_reset();
    EXPECT_EQ(run(Listing{list, {}}, 0, {'G', 'x', key_enter}, 0, 1), 0);
    EXPECT_EQ(test_terminal().keys_read, 2);
}

TEST_F(ListViewer, AnEmptyListShowsItsClearedWindow)
{
    StringList* list = string_list_create();
    Listing empty{list, {}};
    for (std::uint16_t last : {key_enter, key_esc}) {
        test_terminal_reset();
        std::int32_t choice = 7;
        test_terminal_push_keys({key_down, key_page_down, key_end, 'x', last, key_down});
        pick_from_list(list, top_row, left_col, bottom_row, right_col, &choice, 0, 0);
        EXPECT_EQ(choice, 0);
        EXPECT_EQ(test_terminal().keys_read, 5);
        expect_window(empty, 1, 0);
    }
    test_terminal_reset();
    EXPECT_EQ(run(empty, 0, {'x', key_enter}, 0, 1), 0);
    EXPECT_EQ(test_terminal().keys_read, 1);
    test_terminal_reset();
    EXPECT_EQ(run(empty, 0, {}, 1), 0);
    EXPECT_EQ(test_terminal().keys_read, 0);
}

TEST_F(ListViewer, TheTerminalIsBroughtUpToDateOncePerKey)
{
    screen_use_terminal(1);
    Listing listing = make_list(50);
    run(listing, 0, {key_down, key_page_down, 'x', key_end, key_up, key_enter});
    EXPECT_EQ(test_terminal().enter_count, 1);
    EXPECT_EQ(test_terminal().show_count, 1 + 5);
    for (int row = 0; row < 25; ++row) {
        EXPECT_EQ(test_terminal_shown_row(row), test_screen_row(row)) << row;
    }
    EXPECT_EQ(test_terminal().cursor_visible, 1);
    screen_leave_terminal();
}

TEST_F(ListViewer, ItemNumbersAbove32767)
{
    setup_memory(memory_program_units);
    StringList* list = string_list_create();
    for (int n = 1; n <= 65535; ++n) {
        string_list_append(list, t(std::to_string(n)));
    }
    ASSERT_EQ(string_list_count(list), 65535);
    std::int32_t choice = 40000;
    test_terminal_push_keys({key_down, key_enter});
    pick_from_list(list, top_row, left_col, bottom_row, right_col, &choice, 0, 0);
    EXPECT_EQ(choice, 40001);
    EXPECT_EQ(pick_top(), 40000u);
    EXPECT_EQ(window_row(top_row), shown_as("40000"));
    EXPECT_EQ(window_row(top_row + 1), shown_as("40001"));
    EXPECT_EQ(screen_attribute(top_row + 1, left_col), enhanced);

    test_terminal_push_keys({key_end, key_enter});
    pick_from_list(list, top_row, left_col, bottom_row, right_col, &choice, 0, 0);
    EXPECT_EQ(choice, 65535);
    EXPECT_EQ(pick_top(), 65516u);
    EXPECT_EQ(window_row(bottom_row), shown_as("65535"));
    EXPECT_EQ(screen_attribute(bottom_row, left_col), enhanced);
}

// What the hooks saw: the view after each key and the terminal's syncs by
// then, and the rectangle a resize lays the list out in.
struct HookRecord {
    std::vector<ListView> views;
    std::vector<std::uint16_t> shows;
    Rect laid_out;
    int lay_outs;
};

HookRecord hooks_saw;

Rect test_lay_out()
{
    ++hooks_saw.lay_outs;
    return hooks_saw.laid_out;
}

void test_draw_around(const ListShowing& showing)
{
    hooks_saw.views.push_back(showing.view);
    hooks_saw.shows.push_back(test_terminal().show_count);
}

TEST_F(ListViewer, TheLoopCallsAWindowsHooksInsideEachKeysSync)
{
    // The worked sequence of fifty items, then a resize to 10 rows from the
    // end: the current item stays shown and the rows stay full.
    const struct {
        std::uint16_t key;
        std::int32_t top;
        std::int32_t choice;
    } steps[] = {
        {key_down, 1, 2},        {key_down, 1, 3},        {key_page_down, 21, 23},
        {key_page_down, 31, 43}, {key_page_down, 31, 50}, {key_page_up, 11, 30},
        {key_home, 1, 1},        {key_up, 1, 1},          {key_end, 31, 50},
        {'x', 31, 50},           {key_resize, 41, 50},    {key_up, 41, 49},
    };
    Listing listing = make_list(50);
    screen_use_terminal(1);
    test_terminal_reset();
    hooks_saw = HookRecord{{}, {}, Rect{top_row, left_col, top_row + 9, right_col}, 0};
    for (const auto& step : steps) {
        test_terminal_push_keys({step.key});
    }
    test_terminal_push_keys({key_enter});
    screen_begin_batch();
    ListShowing showing =
        list_viewer_open(listing.list, Rect{top_row, left_col, bottom_row, right_col}, 0);
    screen_end_batch();
    const std::uint16_t opened = test_terminal().show_count;
    EXPECT_EQ(
        list_viewer_run(showing,
                        ListHooks{test_lay_out, test_draw_around, nullptr, nullptr, nullptr, false},
                        false),
        49);

    ASSERT_EQ(hooks_saw.views.size(), std::size(steps));
    for (std::size_t k = 0; k < std::size(steps); ++k) {
        SCOPED_TRACE("key " + std::to_string(steps[k].key));
        EXPECT_EQ(hooks_saw.views[k].top, steps[k].top);
        EXPECT_EQ(hooks_saw.views[k].choice, steps[k].choice);
        EXPECT_EQ(hooks_saw.views[k].rows, k < 10 ? rows : 10);
        EXPECT_EQ(hooks_saw.shows[k], opened + k); // the key's own sync comes after
    }
    EXPECT_EQ(hooks_saw.lay_outs, 1);
    EXPECT_EQ(test_terminal().show_count, opened + std::size(steps)); // none for Enter
    EXPECT_EQ(pick_top(), 41u);
    EXPECT_EQ(showing.area, hooks_saw.laid_out);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(window_row(top_row + k), shown_as(listing.items[40 + k])) << k;
        EXPECT_EQ(screen_attribute(top_row + k, left_col), k == 8 ? enhanced : standard) << k;
    }
    screen_leave_terminal();
}

TEST_F(ListViewer, AResizeEndsNoCall)
{
    Listing listing = make_list(50);
    EXPECT_EQ(run(listing, 0, {key_down, key_resize, key_down, key_enter}, 0, 1), 3);
    expect_window(listing, 1, 3);
    EXPECT_EQ(run(listing, 0, {key_down, key_resize, 'x', key_enter}, 0, 1), 2);
    expect_window(listing, 1, 2, false);
}

TEST_F(ListViewer, RowsWiderThanATextAreBlankPastIt)
{
    // 255 characters is the most an item holds; the row and its highlight
    // run on to the window's right edge.
    screen_set_size(30, 400);
    const std::string longest(255, 'w');
    StringList* list = string_list_create();
    string_list_append(list, t(longest));
    string_list_append(list, t("short"));
    for (int row = 0; row < 30; ++row) {
        for (int column = 0; column < 400; ++column) {
            screen_put(row, column, '.', outside);
        }
    }
    std::int32_t choice = 0;
    test_terminal_push_keys({key_down, key_up, key_enter});
    pick_from_list(list, 2, 1, 27, 398, &choice, 0, 0);
    EXPECT_EQ(choice, 1);
    for (int column = 1; column <= 398; ++column) {
        const bool in_item = column <= 255;
        ASSERT_EQ(screen_char(2, column), in_item ? 'w' : ' ') << column;
        ASSERT_EQ(screen_attribute(2, column), enhanced) << column;
        ASSERT_EQ(screen_char(3, column), column <= 5 ? "short"[column - 1] : ' ') << column;
        ASSERT_EQ(screen_attribute(3, column), standard) << column;
    }
    EXPECT_EQ(screen_attribute(2, 399), outside);
    EXPECT_EQ(screen_attribute(2, 0), outside);
}

} // namespace

namespace
{

// The item texts as names, for a showing with the search and the filter.
void name_is_the_text(StringList* list, std::uint32_t item, std::u32string& name)
{
    const std::string text(text_view(string_list_get(list, static_cast<std::uint16_t>(item))));
    name.assign(text.begin(), text.end());
}

struct Seen {
    std::vector<ListShowing> showings;
};
Seen seen;

void note_around(const ListShowing& showing)
{
    seen.showings.push_back(showing);
}

constexpr ListHooks finding{nullptr, note_around, nullptr, name_is_the_text, nullptr, true};

// A showing of `listing` through `keys` (typed text among them) one key at a
// time; the outcome of the last key.
ListOutcome feed(ListShowing& showing, const std::string& keys, const ListHooks& hooks = finding)
{
    ListOutcome outcome = ListOutcome::going_on;
    for (const char key : keys) {
        const auto code = static_cast<std::uint16_t>(key == '\n' ? key_enter : key);
        outcome = list_viewer_key(showing, hooks, code, key >= 0x20 ? key : 0, false);
    }
    return outcome;
}

TEST_F(ListViewer, SearchGoesToTheNextMatchAndSaysWhenItWentRound)
{
    Listing listing = make_list(50);
    ListShowing showing = list_viewer_open(listing.list, Rect{2, 1, 21, 38}, 0, finding);
    // "item 4" is in items 4 and 40 to 49; n goes on, N back, round the end.
    const struct {
        std::string keys;
        std::int32_t choice;
        ListNotice notice;
    } steps[] = {
        {"/item 4\n", 4, ListNotice::none},
        {"n", 40, ListNotice::none},
        {"N", 4, ListNotice::none},
        {"N", 49, ListNotice::wrapped},
        {"n", 4, ListNotice::wrapped},
        {"/\n", 40, ListNotice::none}, // nothing typed: the last text again
        {"/ITEM\n", 40, ListNotice::not_found},
        {"/far too\x1b", 40, ListNotice::none}, // Esc: no search
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.keys);
        EXPECT_EQ(feed(showing, step.keys), ListOutcome::going_on);
        EXPECT_EQ(showing.view.choice, step.choice);
        EXPECT_EQ(showing.notice, step.notice);
        EXPECT_EQ(showing.prompt.kind, ListPromptKind::none);
    }
    // A text not found is still the last one, as in less.
    EXPECT_EQ(showing.found.text, U"ITEM");
    feed(showing, "n");
    EXPECT_EQ(showing.notice, ListNotice::not_found);
    // Item 40 is below the first page: the rows moved as little as they can.
    expect_window(listing, 21, 40);
    // The prompt shows its text to the window as it is typed.
    seen.showings.clear();
    feed(showing, "/it\b");
    ASSERT_EQ(seen.showings.size(), 4u);
    EXPECT_EQ(seen.showings[1].prompt.kind, ListPromptKind::search);
    EXPECT_EQ(seen.showings[2].prompt.text, U"it");
    EXPECT_EQ(seen.showings[3].prompt.text, U"i");
    // Keys that move the list are text in the prompt; Esc closes it.
    feed(showing, "jq\x1b");
    EXPECT_EQ(showing.view.choice, 40);
    EXPECT_EQ(feed(showing, "q"), ListOutcome::closed);
}

TEST_F(ListViewer, AFilterShowsOnlyTheLinesThatHoldItAndCountsThem)
{
    Listing listing = make_list(50);
    ListShowing showing = list_viewer_open(listing.list, Rect{2, 1, 21, 38}, 0, finding);
    feed(showing, "jjjjjj"); // item 7
    feed(showing, "&7\n");
    EXPECT_EQ(showing.view.count, 5); // 7, 17, 27, 37, 47
    EXPECT_EQ(showing.view.choice, 1);
    EXPECT_EQ(list_current_item(showing), 7u);
    const std::int32_t kept[] = {7, 17, 27, 37, 47};
    for (int k = 0; k < rows; ++k) {
        const std::string expected = k < 5 ? shown_as(listing.items[kept[k] - 1]) : shown_as("");
        EXPECT_EQ(window_row(top_row + k), expected) << k;
    }
    feed(showing, "jj");
    EXPECT_EQ(list_current_item(showing), 27u);
    // The search goes through what the filter shows.
    feed(showing, "/item\n");
    EXPECT_EQ(list_current_item(showing), 37u);
    // The empty text shows every line again, the current one kept.
    feed(showing, "&\n");
    EXPECT_EQ(showing.view.count, 50);
    EXPECT_EQ(showing.view.choice, 37);
    EXPECT_FALSE(showing.shown.filtered);
    // A filter that nothing passes: an empty list, then all again.
    feed(showing, "&zzz\n");
    EXPECT_EQ(showing.view.count, 0);
    EXPECT_EQ(list_current_item(showing), 0u);
    feed(showing, "j&\n");
    EXPECT_EQ(showing.view.count, 50);
    EXPECT_EQ(showing.view.choice, 1);
}

TEST_F(ListViewer, TheKeysBoxStandsOverTheListUntilTheNextKey)
{
    Listing listing = make_list(50);
    ListShowing showing = list_viewer_open(listing.list, Rect{2, 1, 21, 38}, 0, finding);
    feed(showing, "j");
    list_viewer_key(showing, finding, key_f1, 0, false);
    EXPECT_TRUE(showing.help_shown);
    const std::string dump = test_screen_dump();
    EXPECT_NE(dump.find("PgUp, b, Ctrl-B"), std::string::npos) << dump;
    EXPECT_NE(dump.find("& text Enter"), std::string::npos) << dump;
    // Scrolling across is not this window's: its line is left out.
    EXPECT_EQ(dump.find("Left, h"), std::string::npos) << dump;
    // The next key only closes the box: Down does not move.
    list_viewer_key(showing, finding, key_down, 0, false);
    EXPECT_FALSE(showing.help_shown);
    EXPECT_EQ(showing.view.choice, 2);
    expect_window(listing, 1, 2);
    // ? shows the same box.
    list_viewer_key(showing, finding, '?', U'?', false);
    EXPECT_TRUE(showing.help_shown);
    EXPECT_EQ(test_screen_dump(), dump);
    list_viewer_key(showing, finding, key_esc, 0, false);
    EXPECT_FALSE(showing.help_shown);
    // Without the hook F1 and ? are other keys.
    ListShowing plain = list_viewer_open(listing.list, Rect{2, 1, 21, 38}, 0);
    list_viewer_key(plain, ListHooks{}, key_f1, 0, false);
    list_viewer_key(plain, ListHooks{}, '?', U'?', false);
    EXPECT_FALSE(plain.help_shown);
    expect_window(listing, 1, 1);
}

// The text of rows top..bottom, columns left..right.
std::string area_text(const Rect& area)
{
    std::string text;
    for (int row = area.top; row <= area.bottom; ++row) {
        std::string bytes;
        for (int column = area.left; column <= area.right; ++column) {
            bytes += static_cast<char>(screen_char(row, column));
        }
        text += glyphs_of(bytes) + "\n";
    }
    return text;
}

// The keys of the list and the prompt, as the box names them.
constexpr const char* every_key[] = {
    "Up, k / Down, j",
    "PgUp, b, Ctrl-B",
    "PgDn, Space, Ctrl-F",
    "Ctrl-U / Ctrl-D",
    "Home, g / End, G",
    "N g or N G",
    "/ text Enter",
    "n / N",
    "& text Enter",
    "Left, Right, Home, End",
    "Up / Down",
    "Backspace / Delete",
    "Ctrl-W / Ctrl-U",
    "Esc",
    "Ctrl-L",
    "F1, ?",
    "Enter, Esc, q, Q",
};

TEST_F(ListViewer, TheKeysBoxTurnsItsPagesInTheShortWindow)
{
    Listing listing = make_list(50);
    const Rect area{2, 1, 21, 38};
    ListShowing showing = list_viewer_open(listing.list, area, 0, finding);
    list_viewer_key(showing, finding, key_f1, 0, false);
    EXPECT_EQ(list_viewer_help_pages(showing, finding), 2);
    const std::string first = area_text(area);
    list_viewer_key(showing, finding, ' ', U' ', false);
    EXPECT_TRUE(showing.help_shown);
    EXPECT_EQ(showing.help_page, 1);
    const std::string second = area_text(area);
    // Every key is on one page or the other, inside the list's rectangle:
    // the cells around it are the window's own.
    for (const char* key : every_key) {
        EXPECT_NE((first + second).find(key), std::string::npos) << key;
    }
    EXPECT_NE(first.find("1/2, Space: next"), std::string::npos) << first;
    EXPECT_NE(second.find("2/2, b: back"), std::string::npos) << second;
    EXPECT_EQ(first.find("Enter, Esc, q, Q"), std::string::npos) << first;
    for (int row = 0; row < 25; ++row) {
        EXPECT_EQ(screen_char(row, 0), '.') << row;
        EXPECT_EQ(screen_char(row, 39), '.') << row;
    }
    // Back a page, the first again; a page key where there is no page that
    // way closes the box like any other key, and does not move the list.
    list_viewer_key(showing, finding, 'b', U'b', false);
    EXPECT_EQ(showing.help_page, 0);
    EXPECT_EQ(area_text(area), first);
    list_viewer_key(showing, finding, 'b', U'b', false);
    EXPECT_FALSE(showing.help_shown);
    expect_window(listing, 1, 1);
    list_viewer_key(showing, finding, key_f1, 0, false);
    EXPECT_EQ(showing.help_page, 0);
    list_viewer_key(showing, finding, key_page_down, 0, false);
    list_viewer_key(showing, finding, key_page_down, 0, false);
    EXPECT_FALSE(showing.help_shown);
    expect_window(listing, 1, 1);
}

TEST_F(ListViewer, AWideRectangleShowsEveryKeyOnOnePage)
{
    screen_set_size(25, 80);
    Listing listing = make_list(50);
    const Rect area{2, 1, 23, 78};
    const ListHooks across{nullptr,
                           nullptr,
                           nullptr,
                           name_is_the_text,
                           [](const ListShowing&) { return std::int32_t{100}; },
                           true};
    ListShowing showing = list_viewer_open(listing.list, area, 0, across);
    list_viewer_key(showing, across, '?', U'?', false);
    EXPECT_EQ(list_viewer_help_pages(showing, across), 1);
    const std::string text = area_text(area);
    for (const char* key : every_key) {
        EXPECT_NE(text.find(key), std::string::npos) << key;
    }
    EXPECT_NE(text.find("Left, h / Right, l"), std::string::npos) << text;
    EXPECT_EQ(text.find("1/"), std::string::npos) << text;
    // Each key on the line of what it does.
    EXPECT_NE(text.find("Ctrl-L                    the whole screen anew"), std::string::npos)
        << text;
}

TEST_F(ListViewer, ThePromptsEditingAndTheirSharedHistory)
{
    Listing listing = make_list(50);
    ListShowing showing = list_viewer_open(listing.list, Rect{2, 1, 21, 38}, 0, finding);
    // Typed with a slip, the cursor taken back to mend it.
    feed(showing, "/tem 4");
    list_viewer_key(showing, finding, key_home, 0, false);
    feed(showing, "i");
    list_viewer_key(showing, finding, key_end, 0, false);
    feed(showing, "\n");
    EXPECT_EQ(showing.found.text, U"item 4");
    EXPECT_EQ(showing.view.choice, 4);
    // The filter's prompt brings back what the search's took.
    feed(showing, "&");
    list_viewer_key(showing, finding, key_up, 0, false);
    EXPECT_EQ(showing.prompt.text, U"item 4");
    feed(showing, "\n");
    EXPECT_TRUE(showing.shown.filtered);
    EXPECT_EQ(showing.view.count, 11); // 4 and 40 to 49
    // Ctrl-W takes back the last word of what Up brought.
    feed(showing, "/");
    list_viewer_key(showing, finding, key_up, 0, false);
    list_viewer_key(showing, finding, 0x17, 0, false);
    EXPECT_EQ(showing.prompt.text, U"item ");
    list_viewer_key(showing, finding, key_esc, 0, false);
    EXPECT_EQ(showing.prompt.kind, ListPromptKind::none);
}

TEST_F(ListViewer, LinesThatArriveJoinBelowAndTheHighlightStays)
{
    StringList* list = string_list_create();
    Listing listing{list, {}};
    ListShowing showing = list_viewer_open(list, Rect{2, 1, 21, 38}, 0, finding);
    EXPECT_FALSE(list_viewer_grow(showing, finding));
    auto arrive = [&](int count) {
        for (int k = 0; k < count; ++k) {
            listing.items.push_back(item_text(static_cast<int>(listing.items.size()) + 1));
            string_list_append(list, t(listing.items.back()));
        }
    };
    arrive(3);
    EXPECT_TRUE(list_viewer_grow(showing, finding));
    expect_window(listing, 1, 1);
    feed(showing, "jj");
    arrive(40);
    EXPECT_TRUE(list_viewer_grow(showing, finding));
    EXPECT_EQ(showing.view.count, 43);
    expect_window(listing, 1, 3);
    feed(showing, "G");
    arrive(5);
    list_viewer_grow(showing, finding);
    expect_window(listing, 24, 43);
    // Under a filter only the lines that pass join.
    arrive(1);
    feed(showing, "&item 4\n");
    const std::int32_t before = showing.view.count;
    arrive(2); // items 50 and 51
    EXPECT_FALSE(list_viewer_grow(showing, finding));
    arrive(400 - 51); // item 400 last among them
    EXPECT_TRUE(list_viewer_grow(showing, finding));
    EXPECT_GT(showing.view.count, before);
    EXPECT_EQ(list_shown_item(showing.shown, showing.view.count), 400u);
}

// A window that keeps its items itself, past what a string list holds: its
// string list stays empty, and the count, the names and the rows are its
// hooks'.
std::uint32_t own_count = 0;

std::uint32_t count_own(StringList*)
{
    return own_count;
}

std::string own_text(std::uint32_t item)
{
    return "entry " + std::to_string(item);
}

void name_own(StringList*, std::uint32_t item, std::u32string& name)
{
    const std::string text = own_text(item);
    name.assign(text.begin(), text.end());
}

void draw_own(const ListShowing& showing, int row, std::uint32_t item, bool highlighted)
{
    if (highlighted) {
        swap_colours();
    }
    set_cursor(showing.area.left, static_cast<std::uint16_t>(row));
    write_field_width(static_cast<std::int16_t>(rect_width(showing.area)), t(own_text(item)));
    if (highlighted) {
        swap_colours();
    }
}

constexpr ListHooks own{nullptr, note_around, draw_own, name_own, nullptr, true, count_own};

TEST_F(ListViewer, AWindowThatKeepsItsItemsCountsThemPastAStringList)
{
    own_count = 100000;
    StringList* empty = string_list_create();
    ListShowing showing = list_viewer_open(empty, Rect{2, 1, 21, 38}, 0, own);
    EXPECT_EQ(showing.view.count, 100000);
    feed(showing, "G", own);
    EXPECT_EQ(list_current_item(showing), 100000u);
    EXPECT_EQ(window_row(bottom_row), shown_as(own_text(100000)));
    EXPECT_EQ(window_row(top_row), shown_as(own_text(100000 - rows + 1)));
    feed(showing, "/entry 70000\n", own);
    EXPECT_EQ(list_current_item(showing), 70000u);
    EXPECT_EQ(showing.notice, ListNotice::wrapped);
    // 9999 and 99990 to 99999 pass; without it every item again, the
    // current one kept.
    feed(showing, "&entry 9999\n", own);
    EXPECT_EQ(showing.view.count, 11);
    EXPECT_EQ(list_current_item(showing), 99990u);
    feed(showing, "jj&\n", own);
    EXPECT_EQ(showing.view.count, 100000);
    EXPECT_EQ(list_current_item(showing), 99992u);
    EXPECT_EQ(window_row(top_row + showing.view.choice - showing.view.top),
              shown_as(own_text(99992)));
    // Items that arrive join, as a string list's lines do.
    own_count = 100005;
    EXPECT_TRUE(list_viewer_grow(showing, own));
    EXPECT_EQ(showing.view.count, 100005);
    feed(showing, "G", own);
    EXPECT_EQ(window_row(bottom_row), shown_as(own_text(100005)));
}

} // namespace
