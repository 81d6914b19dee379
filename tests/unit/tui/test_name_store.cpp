// The names kept beside the window's lines, and the window's text: names as
// cells (code page 437 bytes, wide characters over two cells in a UTF-8
// locale, "?" elsewhere) and as the code points the search looks in, whole
// from the store or as the line holds them past its capacity.
#include "runtime/memory.h"
#include "runtime/string_list.h"
#include "support/test_terminal.h"
#include "tui/name_store.h"
#include "tui/window_text.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

std::span<const std::uint8_t> bytes_of(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string text_of(std::span<const std::uint8_t> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

class NameStore : public testing::Test
{
  protected:
    void SetUp() override
    {
        setup_memory(memory_program_units);
        test_terminal_reset();
        name_store_reset();
    }
    void TearDown() override
    {
        name_store_reset();
    }
};

TEST_F(NameStore, NamesComeBackWholeByItem)
{
    const std::string long_name = "deep/" + std::string(400, 'd') + "/makefile";
    // Whole in the short line: noted, not copied.
    name_store_add(1, bytes_of("a b.txt "), false, 0, 14, true);
    // Longer than the line holds, or UTF-8: copied.
    name_store_add(2, bytes_of(long_name), false, 31, 224, false);
    name_store_add(3, bytes_of("caf\xc3\xa9"), true, 31, 224, false);
    // Only the next item is taken.
    name_store_add(5, bytes_of("skipped"), false, 0, 14, true);
    name_store_add(2, bytes_of("again"), false, 0, 14, true);
    EXPECT_EQ(name_store_items(), 3u);
    const StoredName first = name_store_get(1);
    EXPECT_FALSE(first.kept);
    EXPECT_FALSE(first.utf8);
    EXPECT_EQ(first.line_column, 0);
    EXPECT_EQ(first.line_length, 8);
    EXPECT_FALSE(first.padded); // its own blank at the end stays
    const StoredName second = name_store_get(2);
    EXPECT_TRUE(second.kept);
    EXPECT_EQ(text_of(second.bytes), long_name);
    EXPECT_FALSE(second.utf8);
    EXPECT_EQ(second.line_column, 31);
    const StoredName third = name_store_get(3);
    EXPECT_TRUE(third.kept);
    EXPECT_TRUE(third.utf8);
    EXPECT_EQ(text_of(third.bytes), "caf\xc3\xa9");
    EXPECT_FALSE(name_store_get(4).kept);
    EXPECT_FALSE(name_store_get(0).kept);
    EXPECT_EQ(name_store_bytes(), long_name.size() + 5);
}

TEST_F(NameStore, PastItsCapacityNamesStayInTheirLines)
{
    const std::string big(65535, 'n');
    std::uint32_t item = 0;
    while (name_store_bytes() + big.size() <= name_store_capacity) {
        name_store_add(++item, bytes_of(big), false, 0, 14, true);
    }
    EXPECT_EQ(name_store_bytes(), item * big.size());
    name_store_add(++item, bytes_of(big), false, 0, 14, true);
    const StoredName cut = name_store_get(item);
    EXPECT_FALSE(cut.kept);
    EXPECT_EQ(cut.line_length, 14);
    EXPECT_TRUE(cut.padded);
    // A smaller name still fits in what is left.
    name_store_add(++item, bytes_of(std::string(300, 's')), false, 0, 14, true);
    EXPECT_TRUE(name_store_get(item).kept);
    EXPECT_LE(name_store_bytes(), name_store_capacity);
    EXPECT_EQ(name_store_items(), item);
}

// Item names as the search looks in them: whole from the store, or what the
// line holds: all of a name that fits, and once the store is full, the cut
// one without the blanks that pad a short line.
TEST_F(NameStore, TheSearchLooksInTheWholeNameOrInTheLine)
{
    StringList* list = string_list_create();
    const std::string big(65535, 'n');
    std::uint32_t item = 0;
    while (name_store_bytes() + big.size() <= name_store_capacity) {
        string_list_append(list, text_from("filler"));
        name_store_add(++item, bytes_of(big), false, 0, 14, true);
    }
    string_list_append(list, text_from("src/main.c          123 01/02/03 04:05"));
    name_store_add(++item, bytes_of(big), false, 0, 14, true);
    string_list_append(list, text_from("   1024 2024-01-02 03:04  caf\x82.txt"));
    name_store_add(++item, bytes_of(big), false, 26, 229, false);
    string_list_append(list, text_from("a b                 123 01/02/03 04:05"));
    name_store_add(++item, bytes_of("a b "), false, 0, 14, true);
    std::u32string name;
    window_item_name(list, 1, name);
    EXPECT_EQ(name, std::u32string(big.begin(), big.end()));
    window_item_name(list, item - 2, name);
    EXPECT_EQ(name, U"src/main.c");
    window_item_name(list, item - 1, name);
    EXPECT_EQ(name, U"caf\u00e9.txt");
    window_item_name(list, item, name);
    EXPECT_EQ(name, U"a b ");
}

TEST_F(NameStore, NamesAsCellsInBothLocales)
{
    struct Case {
        std::string name;
        bool utf8;
        std::uint16_t locale_utf8;
        std::vector<ScreenCell> cells;
        std::u32string code_points;
    };
    const std::uint32_t zhong = cell_code(U'\u4e2d', 2), wen = cell_code(U'\u6587', 2);
    const Case cases[] = {
        {"a\xe4\xb8\xad\xe6\x96\x87.txt",
         true,
         1,
         {{'a', 0},
          {0, zhong},
          {0, cell_wide_tail},
          {0, wen},
          {0, cell_wide_tail},
          {'.', 0},
          {'t', 0},
          {'x', 0},
          {'t', 0}},
         U"a\u4e2d\u6587.txt"},
        // Code page 437 holds the accent: its byte.
        {"caf\xc3\xa9", true, 1, {{'c', 0}, {'a', 0}, {'f', 0}, {0x82, 0}}, U"caf\u00e9"},
        // Without UTF-8: what code page 437 lacks is "?".
        {"a\xe4\xb8\xad", true, 0, {{'a', 0}, {'?', 0}}, U"a\u4e2d"},
        // A code page 437 name keeps its bytes.
        {"caf\x82", false, 1, {{'c', 0}, {'a', 0}, {'f', 0}, {0x82, 0}}, U"caf\u00e9"},
        // A control character is "?", in the cells and to the search.
        {"a\x1b[2J", true, 1, {{'a', 0}, {'?', 0}, {'[', 0}, {'2', 0}, {'J', 0}}, U"a?[2J"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test_terminal_set_utf8(c.locale_utf8);
        WindowCells cells;
        std::u32string code_points;
        window_name_cells(cells, bytes_of(c.name), c.utf8, code_points);
        EXPECT_EQ(code_points, c.code_points);
        ASSERT_EQ(cells.cells.size(), c.cells.size());
        for (std::size_t k = 0; k < c.cells.size(); ++k) {
            EXPECT_EQ(cells.cells[k].byte, c.cells[k].byte) << k;
            EXPECT_EQ(cells.cells[k].code, c.cells[k].code) << k;
        }
        ASSERT_EQ(cells.starts.size(), code_points.size());
    }
    // Where each character's cells start: a wide one takes two.
    test_terminal_set_utf8(1);
    WindowCells cells;
    std::u32string code_points;
    window_name_cells(cells, bytes_of("\xe4\xb8\xad-\xe6\x96\x87"), true, code_points);
    EXPECT_EQ(cells.starts, (std::vector<std::uint32_t>{0, 2, 3}));
}

TEST(WindowText, Utf8BothWays)
{
    EXPECT_EQ(window_utf8_code_points("a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80"),
              U"a\u00e9\u4e2d\U0001F600");
    EXPECT_EQ(window_utf8_code_points("x\xff\xc3"), U"x\uFFFD\uFFFD");
    EXPECT_EQ(window_utf8_of(U"a\u00e9\u4e2d\U0001F600"), "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80");
}

} // namespace
