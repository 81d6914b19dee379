// The search and filter arithmetic: folding and the case rule, where a
// pattern stands, the positions a filter leaves, the search forward and back
// with its going round; names from a table, no screen.
#include "runtime/memory.h"
#include "runtime/string_list.h"
#include "screen/list_search.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

// The tests that build a list share this table: `list_of` replaces it whole, then
// `name_from_table` is passed to the filter and the search as their way to read an item's name.
// The list and the table must keep the same length, so a test that appends an item also pushes a
// name.
std::vector<std::u32string> names;

void name_from_table(StringList*, std::uint32_t item, std::u32string& name)
{
    // Items count from 1 and the table from 0, so item 1 reads `names[0]`. The index is unchecked:
    // item 0 would wrap to a huge index.
    name = names[item - 1];
}

// A list of as many items as `table` has names; the items' own text is not
// what is searched.
StringList* list_of(const std::vector<std::u32string>& table)
{
    names = table;
    StringList* list = string_list_create();
    for (std::size_t k = 0; k < table.size(); ++k) {
        string_list_append(list, text_from("line"));
    }
    return list;
}

class ListSearch : public testing::Test
{
  protected:
    void SetUp() override
    {
        // `list_of` creates a string list, so memory has to be set up before each test body. The
        // folding and finding tests build no list and use plain `TEST`.
        setup_memory(memory_program_units);
    }
};

TEST(ListFold, CapitalsBecomeSmallLettersAndNothingElseChanges)
{
    // The cases sit at the edges of ranges: `@` and `[` are the neighbours of A and Z, U+00D7 is a
    // sign among the Latin capitals, and U+03A2 is a gap in the Greek ones. The distance to the
    // small letter varies too: U+0100 and U+0139 both go up by one, though one is even and the
    // other odd, while U+0178 goes down to U+00FF.
    const struct {
        char32_t from;
        char32_t to;
    } cases[] = {
        {U'A', U'a'},           {U'Z', U'z'},           {U'a', U'a'},
        {U'@', U'@'},           {U'[', U'['},           {U'\u00C9', U'\u00E9'},
        {U'\u00D7', U'\u00D7'}, {U'\u00DE', U'\u00FE'}, {U'\u00DF', U'\u00DF'},
        {U'\u0100', U'\u0101'}, {U'\u0101', U'\u0101'}, {U'\u0139', U'\u013A'},
        {U'\u013A', U'\u013A'}, {U'\u0178', U'\u00FF'}, {U'\u017D', U'\u017E'},
        {U'\u0391', U'\u03B1'}, {U'\u03A2', U'\u03A2'}, {U'\u03A9', U'\u03C9'},
        {U'\u0386', U'\u03AC'}, {U'\u0401', U'\u0451'}, {U'\u042F', U'\u044F'},
        {U'\u044F', U'\u044F'}, {U'\uFF21', U'\uFF41'}, {U'\u4E2D', U'\u4E2D'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(list_fold(c.from), c.to) << std::hex << static_cast<std::uint32_t>(c.from);
    }
}

TEST(ListFind, CaseIsIgnoredUnlessTheTextHoldsACapital)
{
    // `at` counts characters from 0, so "make" stands at 10, after the ten of "backports/". One
    // capital makes the whole pattern exact, which is why "MAKE" misses "Makefile". The empty
    // pattern finds nothing, unlike `std::u32string::find`, which would give 0.
    const struct {
        std::u32string typed;
        std::u32string name;
        std::size_t at;
    } cases[] = {
        {U"make", U"backports/Makefile", 10},
        {U"Make", U"backports/makefile", std::u32string::npos},
        {U"Make", U"backports/Makefile", 10},
        {U"MAKE", U"backports/Makefile", std::u32string::npos},
        {U"file", U"FILE.TXT", 0},
        {U"txt", U"a.txt.txt", 2},
        {U"\u00e9t\u00e9", U"\u00c9T\u00c9.doc", 0},
        {U"\u00c9t\u00e9", U"\u00e9t\u00e9.doc", std::u32string::npos},
        {U"\u6587", U"\u4e2d\u6587\u6587\u4ef6.txt", 1},
        {U"\u0444\u0430\u0439\u043b", U"\u0424\u0410\u0419\u041b", 0},
        {U"", U"anything", std::u32string::npos},
        {U"longer than it", U"short", std::u32string::npos},
        {U"z", U"", std::u32string::npos},
    };
    for (const auto& c : cases) {
        const ListPattern pattern = list_pattern(c.typed);
        EXPECT_EQ(list_find(c.name, pattern), c.at)
            << std::string(c.typed.begin(), c.typed.end()) << " in "
            << std::string(c.name.begin(), c.name.end());
    }
    // The search starts at character 2 and so passes over the match at 1, but the result still
    // counts from the start of the name.
    EXPECT_EQ(list_find(U"abcabc", list_pattern(U"bc"), 2), 4u);
    EXPECT_TRUE(list_pattern(U"make").ignore_case);
    EXPECT_FALSE(list_pattern(U"maKe").ignore_case);
    EXPECT_FALSE(list_pattern(U"\u0416").ignore_case);
    // Digits and characters without case are not capitals, so they leave case ignored.
    EXPECT_TRUE(list_pattern(U"123 \u4e2d").ignore_case);
}

TEST_F(ListSearch, AFilterKeepsThePositionsWhoseNamesHoldIt)
{
    StringList* list = list_of(
        {U"a/Makefile", U"b/readme", U"c/makefile.in", U"d/MAKEFILE", U"e/notes", U"f/make.sh"});
    // A fresh `ListShown` has no filter: the count is the total passed in, and each position is
    // the item of the same number.
    ListShown shown{};
    EXPECT_EQ(list_shown_count(shown, 6), 6);
    EXPECT_EQ(list_shown_item(shown, 4), 4u);
    list_shown_filter(shown, list_pattern(U"makefile"), list, name_from_table);
    EXPECT_EQ(shown.items, (std::vector<std::uint32_t>{1, 3, 4}));
    EXPECT_EQ(list_shown_count(shown, 6), 3);
    EXPECT_EQ(list_shown_item(shown, 2), 3u);
    // Positions of items: the first shown at or after it, or the last.
    EXPECT_EQ(list_shown_position(shown, 1, 6), 1);
    // Item 2 is filtered out; the next one shown is item 3, at position 2.
    EXPECT_EQ(list_shown_position(shown, 2, 6), 2);
    EXPECT_EQ(list_shown_position(shown, 4, 6), 3);
    EXPECT_EQ(list_shown_position(shown, 6, 6), 3);
    // A capital keeps case.
    list_shown_filter(shown, list_pattern(U"MAKE"), list, name_from_table);
    EXPECT_EQ(shown.items, (std::vector<std::uint32_t>{4}));
    // Nothing passes: no positions.
    list_shown_filter(shown, list_pattern(U"zzz"), list, name_from_table);
    EXPECT_EQ(list_shown_count(shown, 6), 0);
    // Positions start at 1, which leaves 0 free to mean there is none.
    EXPECT_EQ(list_shown_position(shown, 3, 6), 0);
    // The empty text shows every item again.
    list_shown_filter(shown, list_pattern(U""), list, name_from_table);
    EXPECT_FALSE(shown.filtered);
    EXPECT_EQ(list_shown_count(shown, 6), 6);
    // Without a filter the item is its own position, held to the count: 9 of 6 gives 6.
    EXPECT_EQ(list_shown_position(shown, 9, 6), 6);
}

TEST_F(ListSearch, ItemsThatArriveJoinTheFilter)
{
    StringList* list = list_of({U"one.py", U"two.c"});
    ListShown shown{};
    list_shown_filter(shown, list_pattern(U".py"), list, name_from_table);
    EXPECT_EQ(shown.items, (std::vector<std::uint32_t>{1}));
    EXPECT_FALSE(list_shown_take_new(shown, list, name_from_table));
    names.push_back(U"three.h");
    string_list_append(list, text_from("line"));
    // Item 3 is looked at but does not pass, so the positions shown are unchanged and the answer
    // is false.
    EXPECT_FALSE(list_shown_take_new(shown, list, name_from_table));
    names.push_back(U"four.py");
    names.push_back(U"five.PY");
    string_list_append(list, text_from("line"));
    string_list_append(list, text_from("line"));
    EXPECT_TRUE(list_shown_take_new(shown, list, name_from_table));
    EXPECT_EQ(shown.items, (std::vector<std::uint32_t>{1, 4, 5}));
    // `scanned` counts the items looked at, not those kept: five here, against three shown.
    EXPECT_EQ(shown.scanned, 5u);

    ListShown all{};
    // Without a filter all five items are new to this fresh state; the second call finds none left
    // to take.
    EXPECT_TRUE(list_shown_take_new(all, list, name_from_table));
    EXPECT_FALSE(list_shown_take_new(all, list, name_from_table));
}

TEST_F(ListSearch, ForwardBackRoundTheEndAndNotFound)
{
    StringList* list = list_of({U"src/a.c", U"doc/x.txt", U"src/b.c", U"doc/y.TXT", U"src/c.h"});
    ListShown shown{};
    const ListPattern txt = list_pattern(U"txt");
    // The matches stand at 2 and 4, and the search begins beside `from`, not on it: forward from 4
    // tries 5, then 1, then 2, and reports going round. From 0 there is no current position, so
    // backward starts at the end and finds 4 without counting as wrapped.
    const struct {
        std::int32_t from;
        bool forward;
        ListFound found;
    } cases[] = {
        {1, true, {2, false}}, {2, true, {4, false}},  {4, true, {2, true}},
        {5, true, {2, true}},  {3, false, {2, false}}, {2, false, {4, true}},
        {0, true, {2, false}}, {0, false, {4, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + (c.forward ? " forward" : " back"));
        const ListFound found = list_search(shown, list, name_from_table, txt, c.from, c.forward);
        EXPECT_EQ(found.position, c.found.position);
        EXPECT_EQ(found.wrapped, c.found.wrapped);
    }
    // The only match is the current position: found there after going round.
    const ListFound only = list_search(shown, list, name_from_table, list_pattern(U"c.h"), 5, true);
    EXPECT_EQ(only.position, 5);
    EXPECT_TRUE(only.wrapped);
    const ListFound none = list_search(shown, list, name_from_table, list_pattern(U"zip"), 3, true);
    // Position 0 means not found, and `wrapped` stays false although every item was tried.
    EXPECT_EQ(none.position, 0);
    EXPECT_FALSE(none.wrapped);
    // Within a filter the search counts by the positions shown.
    list_shown_filter(shown, list_pattern(U"src/"), list, name_from_table);
    // The filter leaves items 1, 3 and 5 at positions 1, 2 and 3, so `from` 2 is src/b.c.
    const ListFound in_filter =
        list_search(shown, list, name_from_table, list_pattern(U"/c"), 2, true);
    EXPECT_EQ(in_filter.position, 3); // item 5, src/c.h
    EXPECT_FALSE(in_filter.wrapped);
    EXPECT_EQ(list_shown_item(shown, in_filter.position), 5u);
}

} // namespace
