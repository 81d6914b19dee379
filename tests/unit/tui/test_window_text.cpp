// The window's text: names as cells (code page 437 bytes, wide characters
// over two cells in a UTF-8 locale, "?" elsewhere) and as the code points
// the search looks in, read from the model: the short window's own name of
// each entry, the long window's whole path.
#include "model/model.h"
#include "support/test_terminal.h"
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

class WindowText : public testing::Test
{
  protected:
    void SetUp() override
    {
        test_terminal_reset();
        model_reset();
    }
    void TearDown() override
    {
        model_reset();
    }
};

void keep(std::string_view name, NameSource source, const EntryNesting* nesting = nullptr)
{
    EntryFacts facts{};
    facts.name = bytes_of(name);
    facts.name_source = source;
    facts.nesting = nesting;
    model_append(facts);
}

// The search looks in the entry's own name in the short window, in its
// whole path in the long one; an item the model does not hold has none.
TEST_F(WindowText, TheSearchLooksInTheOwnNameOrTheWholePath)
{
    const EntryNesting jar{1, {}, "lib/\xc3\xbc.jar!/", "", "", false};
    const std::string deep = "deep/" + std::string(400, 'd') + "/makefile";
    keep(deep, NameSource::cp437);
    keep("caf\x82", NameSource::cp437);
    keep("caf\xc3\xa9", NameSource::utf8_by_flag, &jar);
    keep("a b ", NameSource::cp437);
    std::u32string name;
    window_item_name(nullptr, 1, name);
    EXPECT_EQ(name, std::u32string(deep.begin(), deep.end()));
    window_item_path(nullptr, 1, name);
    EXPECT_EQ(name, std::u32string(deep.begin(), deep.end()));
    window_item_name(nullptr, 2, name);
    EXPECT_EQ(name, U"caf\u00e9");
    window_item_name(nullptr, 3, name);
    EXPECT_EQ(name, U"caf\u00e9");
    window_item_path(nullptr, 3, name);
    EXPECT_EQ(name, U"lib/\u00fc.jar!/caf\u00e9");
    window_item_name(nullptr, 4, name);
    EXPECT_EQ(name, U"a b ");
    window_item_name(nullptr, 5, name);
    EXPECT_EQ(name, U"");
    window_item_path(nullptr, 0, name);
    EXPECT_EQ(name, U"");
    EXPECT_EQ(window_item_count(nullptr), 4u);
}

TEST_F(WindowText, NamesAsCellsInBothLocales)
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

TEST(WindowTextUtf8, BothWays)
{
    EXPECT_EQ(window_utf8_code_points("a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80"),
              U"a\u00e9\u4e2d\U0001F600");
    EXPECT_EQ(window_utf8_code_points("x\xff\xc3"), U"x\uFFFD\uFFFD");
    EXPECT_EQ(window_utf8_of(U"a\u00e9\u4e2d\U0001F600"), "a\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80");
}

} // namespace
