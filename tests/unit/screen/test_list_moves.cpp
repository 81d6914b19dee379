// The list viewer's apply step, as numbers: no screen, no keys.
#include "screen/list_viewer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <initializer_list>
#include <iterator>
#include <string>

namespace
{

// A move from a view, and the view and the change it must give.
struct MoveCase {
    ListView view; // count, rows, top, choice
    ListMove move;
    std::int32_t top;
    std::int32_t choice;
    ListChange change;
};

const char* move_name(ListMove move)
{
    static const char* const names[] = {
        "none",   "up",    "down",   "page_up",      "page_down",      "home",  "end",
        "choose", "close", "resize", "search",       "filter",         "next",  "previous",
        "left",   "right", "help",   "half_page_up", "half_page_down", "digit", "redraw",
        "other"};
    return names[static_cast<int>(move)];
}

void check_moves(std::initializer_list<MoveCase> cases)
{
    for (const MoveCase& c : cases) {
        SCOPED_TRACE(std::string(move_name(c.move)) + " from (" + std::to_string(c.view.top) +
                     ", " + std::to_string(c.view.choice) + ") of " + std::to_string(c.view.count) +
                     " in " + std::to_string(c.view.rows) + " rows");
        ListView view = c.view;
        EXPECT_EQ(list_view_apply(view, c.move), c.change);
        EXPECT_EQ(view.top, c.top);
        EXPECT_EQ(view.choice, c.choice);
        EXPECT_EQ(view.count, c.view.count);
        EXPECT_EQ(view.rows, c.view.rows);
    }
}

using enum ListMove;
constexpr ListChange nothing = ListChange::nothing;
constexpr ListChange highlight = ListChange::highlight;
constexpr ListChange scrolled_up = ListChange::scrolled_up;
constexpr ListChange scrolled_down = ListChange::scrolled_down;
constexpr ListChange page = ListChange::page;

TEST(ListMoves, FiftyItemsAtTheTopInTheMiddleAndAtTheBottom)
{
    const ListView first{50, 20, 1, 1};
    const ListView middle{50, 20, 21, 30};
    const ListView last{50, 20, 31, 50};
    check_moves({
        {first, up, 1, 1, nothing},
        {first, down, 1, 2, highlight},
        {first, page_up, 1, 1, nothing},
        {first, page_down, 21, 21, page},
        {first, home, 1, 1, nothing},
        {first, end, 31, 50, page},
        {middle, up, 21, 29, highlight},
        {middle, down, 21, 31, highlight},
        {middle, page_up, 1, 10, page},
        {middle, page_down, 31, 50, page},
        {middle, home, 1, 1, page},
        {middle, end, 31, 50, page},
        {last, up, 31, 49, highlight},
        {last, down, 31, 50, nothing},
        {last, page_up, 11, 30, page},
        {last, page_down, 31, 50, nothing},
        {last, home, 1, 1, page},
        {last, end, 31, 50, nothing},
        // Onto the window's last and first rows, and past them by one row.
        {{50, 20, 1, 19}, down, 1, 20, highlight},
        {{50, 20, 2, 3}, up, 2, 2, highlight},
        {{50, 20, 1, 20}, down, 2, 21, scrolled_up},
        {{50, 20, 2, 2}, up, 1, 1, scrolled_down},
        {{50, 20, 31, 31}, up, 30, 30, scrolled_down},
        {{50, 20, 30, 49}, down, 31, 50, scrolled_up},
    });
}

TEST(ListMoves, HalfPagesGoByHalfTheRowsAsPagesGoByThem)
{
    const ListView first{50, 20, 1, 1};
    const ListView middle{50, 20, 21, 30};
    const ListView last{50, 20, 31, 50};
    check_moves({
        {first, half_page_down, 11, 11, page},
        {first, half_page_up, 1, 1, nothing},
        {middle, half_page_down, 31, 40, page},
        {{50, 20, 25, 30}, half_page_down, 31, 40, page}, // the last page kept full
        {middle, half_page_up, 11, 20, page},
        {{50, 20, 31, 45}, half_page_down, 31, 50, highlight},
        {last, half_page_down, 31, 50, nothing},
        {last, half_page_up, 21, 40, page},
        {{50, 20, 5, 8}, half_page_up, 1, 1, page},
        // A short list: half of count + 1, the first item kept on the first row.
        {{5, 20, 1, 1}, half_page_down, 1, 4, highlight},
        {{5, 20, 1, 5}, half_page_up, 1, 2, highlight},
        // One row: a step of one item.
        {{50, 1, 7, 7}, half_page_down, 8, 8, page},
        {{50, 1, 7, 7}, half_page_up, 6, 6, page},
        {{50, 3, 7, 7}, half_page_down, 8, 8, page},
    });
}

TEST(ListMoves, ANumberGoesToItsItem)
{
    const struct {
        ListView view;
        std::int32_t position;
        std::int32_t top, choice;
        ListChange change;
    } cases[] = {
        {{50, 20, 1, 1}, 15, 1, 15, highlight},  // shown already: the rows stay
        {{50, 20, 1, 1}, 21, 21, 21, page},      // below: on the first row
        {{50, 20, 21, 30}, 4, 4, 4, page},       // above: on the first row too
        {{50, 20, 1, 1}, 45, 31, 45, page},      // on the last page, shown full
        {{50, 20, 1, 1}, 999, 31, 50, page},     // past the end: the last item
        {{50, 20, 21, 30}, 30, 21, 30, nothing}, // the current item
        {{5, 20, 1, 1}, 4, 1, 4, highlight},     // a short list never scrolls
        {{0, 20, 1, 0}, 3, 1, 0, nothing},       // nothing to go to
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("to " + std::to_string(c.position) + " from (" + std::to_string(c.view.top) +
                     ", " + std::to_string(c.view.choice) + ") of " + std::to_string(c.view.count));
        ListView view = c.view;
        EXPECT_EQ(list_view_go_to(view, c.position), c.change);
        EXPECT_EQ(view.top, c.top);
        EXPECT_EQ(view.choice, c.choice);
    }
    std::int32_t number = 0;
    for (const int digit : {0, 5, 0}) {
        number = list_number_add_digit(number, digit);
    }
    EXPECT_EQ(number, 50);
    for (int k = 0; k < 12; ++k) {
        number = list_number_add_digit(number, 9);
    }
    EXPECT_EQ(number, list_number_most);
    EXPECT_EQ(list_number_add_digit(999999, 9), list_number_most);
    EXPECT_EQ(list_number_add_digit(999998, 9), 9999989);
}

TEST(ListMoves, MovesThatChangeNothing)
{
    for (const ListView view : {ListView{50, 20, 1, 1}, ListView{50, 20, 21, 30}}) {
        check_moves({
            {view, none, view.top, view.choice, nothing},
            {view, choose, view.top, view.choice, nothing},
            {view, close, view.top, view.choice, nothing},
            {view, other, view.top, view.choice, nothing},
            {view, digit, view.top, view.choice, nothing},
            {view, redraw, view.top, view.choice, nothing},
        });
    }
}

TEST(ListMoves, AListShorterThanTheWindowKeepsItsFirstItemOnTheFirstRow)
{
    check_moves({
        {{5, 20, 1, 1}, up, 1, 1, nothing},
        {{5, 20, 1, 1}, down, 1, 2, highlight},
        {{5, 20, 1, 1}, page_down, 1, 5, highlight},
        {{5, 20, 1, 1}, end, 1, 5, highlight},
        {{5, 20, 1, 3}, page_up, 1, 1, highlight},
        {{5, 20, 1, 3}, home, 1, 1, highlight},
        {{5, 20, 1, 5}, down, 1, 5, nothing},
        {{5, 20, 1, 5}, page_down, 1, 5, nothing},
        // As many items as rows: nothing scrolls.
        {{20, 20, 1, 19}, down, 1, 20, highlight},
        {{20, 20, 1, 20}, down, 1, 20, nothing},
        {{20, 20, 1, 1}, page_down, 1, 20, highlight},
        {{20, 20, 1, 1}, end, 1, 20, highlight},
        {{20, 20, 1, 20}, page_up, 1, 1, highlight},
    });
}

TEST(ListMoves, AListOfOneAndAnEmptyList)
{
    for (const ListMove move : {none, up, down, page_up, page_down, home, end, choose, close,
                                resize, other, half_page_up, half_page_down}) {
        check_moves({{{1, 20, 1, 1}, move, 1, 1, move == resize ? page : nothing}});
        // An empty list has no item to show; a resize clears it anew.
        check_moves({{{0, 20, 1, 0}, move, 1, 0, move == resize ? page : nothing}});
    }
}

TEST(ListMoves, AResizeKeepsTheCurrentItemShownAndTheRowsFull)
{
    // The rows are already the new ones; the top moves as little as it can.
    check_moves({
        {{100, 21, 5, 41}, resize, 21, 41, page},    // fewer rows: item 41 on the last
        {{100, 47, 21, 41}, resize, 21, 41, page},   // more rows: the same first item
        {{100, 57, 54, 100}, resize, 44, 100, page}, // at the end: all rows filled
        {{100, 7, 44, 100}, resize, 94, 100, page},
        {{100, 1, 94, 100}, resize, 100, 100, page},
        {{100, 37, 30, 30}, resize, 30, 30, page}, // on the first row: it stays there
        {{10, 37, 1, 5}, resize, 1, 5, page},      // a short list starts on item 1
    });
}

TEST(ListMoves, EverySequenceKeepsTheCurrentItemOnARow)
{
    // Pseudo-random moves on lists around the window's size: the current
    // item stays on one of the rows, a full window stays full, and each
    // change says truly what moved.
    const ListMove moves[] = {up,  down,  page_up,      page_down,     home,
                              end, other, half_page_up, half_page_down};
    std::uint32_t seed = 12345;
    for (const std::int32_t count : {1, 2, 5, 18, 19, 20, 21, 50, 65535}) {
        for (const std::int32_t rows : {1, 2, 3, 20}) {
            SCOPED_TRACE(std::to_string(count) + " items in " + std::to_string(rows) + " rows");
            ListView view = list_view_start(count, rows, 1, 0);
            for (int k = 0; k < 2000; ++k) {
                seed = seed * 1103515245u + 12345u;
                const ListView before = view;
                const ListChange change =
                    list_view_apply(view, moves[(seed >> 16) % std::size(moves)]);
                ASSERT_GE(view.choice, view.top);
                ASSERT_LE(view.choice, count);
                ASSERT_LE(view.choice - view.top, rows - 1);
                ASSERT_GE(view.top, 1);
                ASSERT_LE(view.top, std::max(1, count - std::min(rows - 1, count)));
                switch (change) {
                case ListChange::nothing:
                    ASSERT_EQ(view.top, before.top);
                    ASSERT_EQ(view.choice, before.choice);
                    break;
                case ListChange::highlight:
                    ASSERT_EQ(view.top, before.top);
                    ASSERT_NE(view.choice, before.choice);
                    break;
                case ListChange::scrolled_up:
                    ASSERT_EQ(view.top, before.top + 1);
                    ASSERT_EQ(view.choice, before.choice + 1);
                    break;
                case ListChange::scrolled_down:
                    ASSERT_EQ(view.top, before.top - 1);
                    ASSERT_EQ(view.choice, before.choice - 1);
                    break;
                case ListChange::page:
                    ASSERT_NE(view.top, before.top);
                    break;
                default:
                    FAIL() << "change " << static_cast<int>(change);
                }
            }
        }
    }
}

TEST(ListMoves, TheStartOfAShowing)
{
    const struct {
        std::int32_t count, rows, top, choice;
        ListView view;
    } cases[] = {
        {50, 20, 7, 0, {50, 20, 1, 1}},     // as the main flow passes it
        {50, 20, 1, 30, {50, 20, 30, 30}},  // below the window: on the first row
        {50, 20, 40, 12, {50, 20, 12, 12}}, // above it: on the first row too
        {50, 20, 11, 30, {50, 20, 11, 30}}, // shown: it stays where it was
        {50, 20, 31, 51, {50, 20, 1, 1}},   // above the count
        {50, 20, 0, 5, {50, 20, 5, 5}},     // a top that is no item
        {0, 20, 9, 4, {0, 20, 1, 0}},       // an empty list
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("choice " + std::to_string(c.choice) + " top " + std::to_string(c.top));
        const ListView view = list_view_start(c.count, c.rows, c.top, c.choice);
        EXPECT_EQ(view.count, c.view.count);
        EXPECT_EQ(view.rows, c.view.rows);
        EXPECT_EQ(view.top, c.view.top);
        EXPECT_EQ(view.choice, c.view.choice);
    }
}

} // namespace

namespace
{

TEST(ListMoves, PlacingShowsTheChoiceWithTheTopMovedLeast)
{
    const struct {
        ListView view;
        std::int32_t count, choice;
        ListView placed;
        ListChange change;
    } cases[] = {
        // Shown already: only the highlight moves.
        {{50, 20, 11, 15}, 50, 25, {50, 20, 11, 25}, highlight},
        {{50, 20, 11, 15}, 50, 15, {50, 20, 11, 15}, nothing},
        // Below the rows: on the last row; above them: on the first.
        {{50, 20, 1, 5}, 50, 33, {50, 20, 14, 33}, page},
        {{50, 20, 21, 30}, 50, 4, {50, 20, 4, 4}, page},
        // Fewer positions (a filter): the rows stay full, the choice inside.
        {{50, 20, 21, 30}, 25, 24, {25, 20, 6, 24}, page},
        {{50, 20, 21, 30}, 12, 40, {12, 20, 1, 12}, page},
        {{50, 20, 1, 1}, 3, 2, {3, 20, 1, 2}, highlight},
        // None at all; and back from none.
        {{50, 20, 21, 30}, 0, 5, {0, 20, 1, 0}, page},
        {{0, 20, 1, 0}, 0, 1, {0, 20, 1, 0}, nothing},
        {{0, 20, 1, 0}, 40, 1, {40, 20, 1, 1}, highlight},
    };
    for (const auto& c : cases) {
        std::string trace = "(";
        trace += std::to_string(c.view.top) + ", " + std::to_string(c.view.choice) + ") of " +
                 std::to_string(c.view.count) + " to " + std::to_string(c.choice) + " of " +
                 std::to_string(c.count);
        SCOPED_TRACE(trace);
        ListView view = c.view;
        EXPECT_EQ(list_view_place(view, c.count, c.choice), c.change);
        EXPECT_EQ(view.count, c.placed.count);
        EXPECT_EQ(view.top, c.placed.top);
        EXPECT_EQ(view.choice, c.placed.choice);
        EXPECT_EQ(view.rows, c.placed.rows);
    }
}

TEST(ListMoves, AcrossByEightWhileTheWidestLinePassesTheWindow)
{
    const struct {
        std::int32_t across;
        int direction;
        std::int32_t widest, width, after;
    } cases[] = {
        {0, +1, 100, 78, 8},   {8, +1, 100, 78, 16},  {16, +1, 100, 78, 24},
        {24, +1, 100, 78, 24}, // 24 + 78 shows the widest line's end
        {22, +1, 100, 78, 22}, {21, +1, 100, 78, 29}, {0, +1, 78, 78, 0},
        {0, +1, 30, 78, 0},    {24, -1, 100, 78, 16}, {5, -1, 100, 78, 0},
        {0, -1, 100, 78, 0},   {40, -1, 10, 78, 32}, // back from past a line that got shorter
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list_across_apply(c.across, c.direction, c.widest, c.width), c.after)
            << c.across << " by " << c.direction << ", widest " << c.widest;
    }
}

} // namespace
