#include "runtime/memory.h"
#include "runtime/string_list.h"
#include "runtime/text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace
{

// A 38-character line that tells its number.
std::string entry_line(int number)
{
    std::string line = "entry " + std::to_string(number) + " ";
    line.resize(38, static_cast<char>('a' + number % 26));
    return line;
}

Text text_of(const std::string& bytes)
{
    return text_from(bytes);
}

std::string item(StringList* list, std::uint16_t n)
{
    return std::string(text_view(string_list_get(list, n)));
}

const std::uint8_t* bytes_of(const StringBlock* block)
{
    return reinterpret_cast<const std::uint8_t*>(block);
}

// Item n of a list whose lengths run through 0 to 255, so that blocks hold
// from 7 to over a hundred items each; `tag` tells lists apart.
std::string varied_item(char tag, int n)
{
    std::string text = tag + std::to_string(n) + ":";
    text.resize(static_cast<std::size_t>((n * 89) % 256), static_cast<char>('a' + n % 26));
    return text;
}

std::vector<std::string> append_varied(StringList* list, char tag, int count)
{
    std::vector<std::string> items;
    for (int n = 1; n <= count; ++n) {
        items.push_back(varied_item(tag, n));
        string_list_append(list, text_of(items.back()));
    }
    return items;
}

std::uint16_t block_count(const StringList* list)
{
    std::uint16_t blocks = 0;
    while (string_list_block(list, static_cast<std::uint16_t>(blocks + 1)) != nullptr) {
        ++blocks;
    }
    return blocks;
}

// The item counts of the list's chain add up to its count and its items are
// numbered without a gap, block after block.
void expect_chain_holds(const StringList* list, std::uint16_t count)
{
    std::uint32_t next_item = 1;
    for (std::uint16_t position = 1; const StringBlock* block = string_list_block(list, position);
         ++position) {
        EXPECT_EQ(block->first_item, next_item) << "block " << position;
        next_item = block->first_item + block->item_count;
    }
    EXPECT_EQ(next_item - 1, count);
}

TEST(StringList, NewListIsEmptyAndResetsPickTop)
{
    setup_memory(2000);
    pick_top() = 7;
    StringList* list = string_list_create();
    EXPECT_EQ(pick_top(), 1u);
    EXPECT_EQ(list->magic, string_list_magic);
    EXPECT_EQ(string_list_count(list), 0);
    EXPECT_EQ(item(list, 0), "");
    EXPECT_EXIT(string_list_get(list, 1), ::testing::ExitedWithCode(3), "000308");

    const StringBlock* block = string_list_block(list, 1);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->next, memory_no_offset);
    EXPECT_EQ(block->prev, memory_no_offset);
    EXPECT_EQ(block->first_item, 1);
    EXPECT_EQ(block->item_count, 0);
    EXPECT_EQ(block->free_offset, 16);
    EXPECT_EQ(string_list_block(list, 2), nullptr);
    // The header's bytes: next and prev all ones, then first_item 1,
    // item_count 0, handle, free_offset 16, each low byte first.
    const std::uint8_t* header = bytes_of(block);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(header[i], 0xFF) << "byte " << i;
    }
    EXPECT_EQ(header[8], 1);
    EXPECT_EQ(header[9], 0);
    EXPECT_EQ(header[10], 0);
    EXPECT_EQ(header[11], 0);
    EXPECT_EQ(header[14], 16);
    EXPECT_EQ(header[15], 0);
    // The record (2 units) and one 130-unit block, each with its header.
    EXPECT_EQ(obtainable_units(), 2000u - 1026 - 3 - 131);
}

TEST(StringList, FiftyTwoEntryLinesSpanTwoBlocks)
{
    setup_memory(2000);
    StringList* list = string_list_create();
    for (int n = 1; n <= 51; ++n) {
        string_list_append(list, text_of(entry_line(n)));
    }
    const StringBlock* first = string_list_block(list, 1);
    EXPECT_EQ(first->free_offset, 16 + 51 * 40);
    EXPECT_EQ(first->free_offset, 2056);
    EXPECT_EQ(first->item_count, 51);
    EXPECT_EQ(string_list_block(list, 2), nullptr);

    string_list_append(list, text_of(entry_line(52)));
    const StringBlock* second = string_list_block(list, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->first_item, 52);
    EXPECT_EQ(second->item_count, 1);
    EXPECT_EQ(second->free_offset, 16 + 40);
    EXPECT_EQ(first->next, memory_offset_of(second));
    EXPECT_EQ(second->prev, memory_offset_of(first));
    EXPECT_EQ(second->next, memory_no_offset);
    EXPECT_EQ(first->free_offset, 2056);
    EXPECT_EQ(string_list_count(list), 52);

    EXPECT_EQ(item(list, 51), entry_line(51));
    EXPECT_EQ(item(list, 52), entry_line(52));
    for (std::uint16_t n = 1; n <= 52; ++n) {
        EXPECT_EQ(item(list, n), entry_line(n)) << n;
    }
    EXPECT_EXIT(string_list_get(list, 53), ::testing::ExitedWithCode(3), "000308");
    EXPECT_EXIT(string_list_get(list, 65535), ::testing::ExitedWithCode(3), "000308");
}

TEST(StringList, ItemRecordIsLengthLowByteFirstThenText)
{
    setup_memory(2000);
    StringList* list = string_list_create();
    string_list_append(list, text_of("HELLO.TXT"));
    string_list_append(list, text_of(""));
    const std::uint8_t* block = bytes_of(string_list_block(list, 1));
    EXPECT_EQ(block[16], 9);
    EXPECT_EQ(block[17], 0);
    EXPECT_EQ(std::memcmp(block + 18, "HELLO.TXT", 9), 0);
    EXPECT_EQ(block[27], 0);
    EXPECT_EQ(block[28], 0);
    EXPECT_EQ(string_list_block(list, 1)->free_offset, 16 + 11 + 2);
}

TEST(StringList, EmptyAndLongestTextsComeBackUnchanged)
{
    setup_memory(2000);
    StringList* list = string_list_create();
    std::string longest(255, 'x');
    longest.front() = ' ';
    longest.back() = ' ';
    longest[100] = '\xB3';
    string_list_append(list, text_of(""));
    string_list_append(list, text_of(longest));
    string_list_append(list, text_of("  blanks  "));
    EXPECT_EQ(string_list_count(list), 3);
    EXPECT_EQ(item(list, 1), "");
    EXPECT_EQ(item(list, 2), longest);
    EXPECT_EQ(item(list, 3), "  blanks  ");
    EXPECT_EQ(item(list, 0), "");
}

// A caller that knows the length stores that many characters, whatever
// follows them, and never more than a Text holds.
TEST(StringList, AppendOfKnownLengthStoresThatMany)
{
    setup_memory(2000);
    StringList* list = string_list_create();
    Text line = text_of("NAME.TXT      tail");
    string_list_append_chars(list, line, 8);
    std::memset(line.chars, 'y', sizeof line.chars);
    string_list_append_chars(list, line, 300);
    string_list_append_chars(list, line, 0);
    // Room asked for and written in place, as the window's lines are.
    char* room = string_list_append_room(list, 5);
    ASSERT_NE(room, nullptr);
    std::memcpy(room, "abcde", 5);
    EXPECT_EQ(string_list_count(list), 4);
    EXPECT_EQ(item(list, 1), "NAME.TXT");
    EXPECT_EQ(item(list, 2), std::string(255, 'y'));
    EXPECT_EQ(item(list, 3), "");
    EXPECT_EQ(item(list, 4), "abcde");
}

// Seven 255-character items bring free_offset to 16 + 7 * 257 = 1815; the
// next item stays in the block while 1815 + 2 + L is below 2064.
TEST(StringList, BlockLimitBoundary)
{
    struct Case {
        std::uint16_t length;
        std::uint16_t blocks;
    };
    constexpr Case cases[] = {{246, 1}, {247, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        setup_memory(2000);
        StringList* list = string_list_create();
        for (int n = 0; n < 7; ++n) {
            string_list_append(list, text_of(std::string(255, static_cast<char>('A' + n))));
        }
        ASSERT_EQ(string_list_block(list, 1)->free_offset, 1815);
        std::string last(c.length, 'z');
        string_list_append(list, text_of(last));
        EXPECT_EQ(string_list_block(list, c.blocks + 1), nullptr);
        ASSERT_NE(string_list_block(list, c.blocks), nullptr);
        if (c.blocks == 1) {
            EXPECT_EQ(string_list_block(list, 1)->free_offset, 2063);
        } else {
            EXPECT_EQ(string_list_block(list, 1)->free_offset, 1815);
            EXPECT_EQ(string_list_block(list, 2)->first_item, 8);
        }
        EXPECT_EQ(item(list, 8), last);
        EXPECT_EQ(item(list, 7), std::string(255, 'G'));
    }
}

TEST(StringList, NotAListEndsWith307)
{
    setup_memory(2000);
    StringList* list = string_list_create();
    StringList forged = *list;
    forged.magic = 0xDEAE;
    // A block of the arena that holds no list: zeroed, so nothing an earlier
    // test left at this address can pass for one.
    MemoryBlock zeroed = obtain_block(2);
    std::memset(zeroed.address, 0, 2 * memory_unit_bytes);
    StringList* records[] = {&forged, reinterpret_cast<StringList*>(zeroed.address)};
    for (StringList* record : records) {
        EXPECT_EXIT(string_list_count(record), ::testing::ExitedWithCode(3), "000307");
        EXPECT_EXIT(string_list_append(record, text_of("x")), ::testing::ExitedWithCode(3),
                    "000307");
        EXPECT_EXIT(string_list_get(record, 0), ::testing::ExitedWithCode(3), "000307");
    }
    EXPECT_EXIT(string_list_count(nullptr), ::testing::ExitedWithCode(3), "000307");
}

// The arena holds the reserve, the list record, its first block and a filler
// block that the test gives back later; 10 units stay free at the top.
TEST(StringList, ShortMemoryDropsSilentlyAndNumbersGoOn)
{
    setup_memory(1025 + 3 + 131 + 131 + 10);
    StringList* list = string_list_create();
    MemoryBlock filler = obtain_block(130);
    for (int n = 1; n <= 51; ++n) {
        string_list_append(list, text_of(entry_line(n)));
    }
    string_list_append(list, text_of(entry_line(1000)));
    string_list_append(list, text_of(entry_line(1001)));
    EXPECT_EQ(string_list_append_room(list, 38), nullptr);
    EXPECT_EQ(string_list_count(list), 51);
    EXPECT_EQ(string_list_block(list, 2), nullptr);
    EXPECT_EQ(obtainable_units(), 9u);

    // A short item still fits the full block: 2056 + 2 + 5 < 2064.
    string_list_append(list, text_of("short"));
    EXPECT_EQ(string_list_count(list), 52);
    EXPECT_EQ(item(list, 52), "short");

    release_block(filler.handle);
    string_list_append(list, text_of(entry_line(53)));
    EXPECT_EQ(string_list_count(list), 53);
    ASSERT_NE(string_list_block(list, 2), nullptr);
    EXPECT_EQ(string_list_block(list, 2)->first_item, 53);
    EXPECT_EQ(item(list, 51), entry_line(51));
    EXPECT_EQ(item(list, 53), entry_line(53));
}

// Less than a block obtainable at create: the list starts with no block and
// gets its first one from the first append that finds room.
TEST(StringList, CreatedShortOfMemoryGetsItsBlockLater)
{
    setup_memory(1025 + 3 + 131 + 3);
    MemoryBlock hole = obtain_block(2);
    MemoryBlock filler = obtain_block(130);
    release_block(hole.handle);
    StringList* list = string_list_create();
    EXPECT_EQ(memory_offset_of(list), hole.handle);
    EXPECT_EQ(string_list_block(list, 1), nullptr);
    string_list_append(list, text_of("first"));
    EXPECT_EQ(string_list_count(list), 0);
    EXPECT_EQ(item(list, 0), "");

    release_block(filler.handle);
    string_list_append(list, text_of("second"));
    EXPECT_EQ(string_list_count(list), 1);
    ASSERT_NE(string_list_block(list, 1), nullptr);
    EXPECT_EQ(string_list_block(list, 1)->first_item, 1);
    EXPECT_EQ(item(list, 1), "second");
}

TEST(StringList, CountStopsAt65535)
{
    setup_memory(memory_program_units);
    StringList* list = string_list_create();
    for (std::uint32_t n = 1; n <= string_list_max_items; ++n) {
        char letter[2] = {static_cast<char>('a' + n % 26), '\0'};
        string_list_append(list, text_of(letter));
    }
    EXPECT_EQ(string_list_count(list), 65535);
    std::uint32_t obtainable = obtainable_units();
    string_list_append(list, text_of("dropped"));
    EXPECT_EQ(string_list_append_room(list, 1), nullptr);
    EXPECT_EQ(string_list_count(list), 65535);
    EXPECT_EQ(obtainable_units(), obtainable);
    EXPECT_EQ(item(list, 65535), std::string(1, static_cast<char>('a' + 65535 % 26)));
    EXPECT_EQ(item(list, 1), "b");

    std::uint32_t total = 0;
    const StringBlock* last = nullptr;
    for (std::uint16_t position = 1; string_list_block(list, position) != nullptr; ++position) {
        last = string_list_block(list, position);
        total += last->item_count;
    }
    EXPECT_EQ(total, 65535u);
    EXPECT_EQ(last->first_item + last->item_count - 1u, 65535u);
}

// Fetches in every kind of order, across block ends, each compared with what
// was appended: the remembered place of the last fetch must never hand out
// another item than the one asked for.
TEST(StringList, FetchesInAnyOrderGiveTheItemsAppended)
{
    constexpr int count = 600;
    std::vector<std::uint16_t> forward(count);
    std::iota(forward.begin(), forward.end(), std::uint16_t{1});
    std::vector<std::uint16_t> backward(forward.rbegin(), forward.rend());
    std::vector<std::uint16_t> shuffled = forward;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
    std::vector<std::uint16_t> ends_inwards;   // 1, 600, 2, 599, ...
    std::vector<std::uint16_t> back_and_forth; // each item, then the one before, twice
    std::vector<std::uint16_t> near_middle;    // steps of -3..+3 items around the middle
    for (std::uint16_t k = 1; k <= count / 2; ++k) {
        ends_inwards.push_back(k);
        ends_inwards.push_back(static_cast<std::uint16_t>(count + 1 - k));
    }
    for (std::uint16_t k = 2; k <= count; ++k) {
        back_and_forth.insert(back_and_forth.end(), {k, static_cast<std::uint16_t>(k - 1), k, k});
    }
    std::mt19937 steps(5);
    for (int n = 300, k = 0; k < 2000; ++k) {
        n = std::clamp(n + static_cast<int>(steps() % 7) - 3, 1, count);
        near_middle.push_back(static_cast<std::uint16_t>(n));
    }
    struct Case {
        const char* name;
        const std::vector<std::uint16_t>& order;
    };
    const Case cases[] = {{"forward", forward},
                          {"backward", backward},
                          {"random", shuffled},
                          {"from both ends", ends_inwards},
                          {"back and forth", back_and_forth},
                          {"short steps", near_middle}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setup_memory(8192);
        StringList* list = string_list_create();
        std::vector<std::string> items = append_varied(list, 'a', count);
        ASSERT_EQ(string_list_count(list), count);
        ASSERT_GE(block_count(list), 20);
        for (std::uint16_t n : c.order) {
            ASSERT_EQ(item(list, n), items[n - 1u]) << "item " << n;
        }
        EXPECT_EQ(item(list, 0), "");
        EXPECT_EQ(item(list, count), items.back());
    }
}

// Appends and fetches taking turns: the block the last fetch stood in keeps
// growing while it is the last block, and new blocks come behind it.
TEST(StringList, FetchesBetweenAppendsGiveTheItemsAppended)
{
    setup_memory(8192);
    StringList* list = string_list_create();
    std::vector<std::string> items;
    for (int n = 1; n <= 400; ++n) {
        items.push_back(varied_item('a', n));
        string_list_append(list, text_of(items.back()));
        std::uint16_t last = static_cast<std::uint16_t>(n);
        ASSERT_EQ(item(list, last), items[last - 1u]) << n;
        ASSERT_EQ(item(list, static_cast<std::uint16_t>((last + 1) / 2)),
                  items[(last + 1) / 2 - 1u])
            << n;
    }
    ASSERT_GE(block_count(list), 15);
    expect_chain_holds(list, 400);
}

// Two lists in one arena, their blocks taken turn about: appends and fetches
// on one must use nothing remembered of the other.
TEST(StringList, TwoListsKeepTheirOwnItems)
{
    setup_memory(16384);
    StringList* a = string_list_create();
    std::vector<std::string> items_a = append_varied(a, 'a', 50);
    EXPECT_EQ(item(a, 50), items_a.back());
    StringList* b = string_list_create();
    std::vector<std::string> items_b;
    for (int n = 51; n <= 700; ++n) {
        items_a.push_back(varied_item('a', n));
        string_list_append(a, text_of(items_a.back()));
        items_b.push_back(varied_item('b', n));
        string_list_append(b, text_of(items_b.back()));
        std::uint16_t last = static_cast<std::uint16_t>(items_b.size());
        ASSERT_EQ(item(a, static_cast<std::uint16_t>(n)), items_a.back());
        ASSERT_EQ(item(b, last), items_b.back());
    }
    ASSERT_EQ(string_list_count(a), 700);
    ASSERT_EQ(string_list_count(b), 650);
    ASSERT_GE(block_count(a), 20);
    expect_chain_holds(a, 700);
    expect_chain_holds(b, 650);
    for (std::uint16_t n = 1; n <= 650; ++n) {
        ASSERT_EQ(item(a, n), items_a[n - 1u]) << n;
        ASSERT_EQ(item(b, n), items_b[n - 1u]) << n;
        ASSERT_EQ(item(a, static_cast<std::uint16_t>(n + 1)), items_a[n]) << n;
    }
    for (std::uint16_t n = 650; n >= 1; --n) {
        ASSERT_EQ(item(b, n), items_b[n - 1u]) << n;
        ASSERT_EQ(item(a, static_cast<std::uint16_t>(701 - n)), items_a[700 - n]) << n;
    }
}

// An arena set up again can hold another list at the same address, with as
// many items but other blocks. Here the second arena is the first one's bytes
// put back, the way a test or the fuzz target reuses the static arena: what
// was remembered of the list used before must not be used for it.
TEST(StringList, ArenaSetUpAgainForgetsTheListUsedBefore)
{
    constexpr std::uint32_t units = 4096;
    constexpr int count = 100;
    auto long_item = [](int n) {
        return std::string(200 + n % 50, static_cast<char>('A' + n % 26));
    };
    auto short_item = [](int n) { return "short " + std::to_string(n); };

    setup_memory(units);
    StringList* kept = string_list_create();
    for (int n = 1; n <= count; ++n) {
        string_list_append(kept, text_of(long_item(n)));
    }
    const std::uint8_t* arena = memory_address_of(0);
    std::vector<std::uint8_t> kept_arena(arena, arena + units * memory_unit_bytes);

    struct Case {
        const char* name;
        int fetched; // the last item fetched from the list used before
    };
    constexpr Case cases[] = {{"same block", 3}, {"last block", count}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setup_memory(units);
        StringList* used = string_list_create();
        ASSERT_EQ(used, kept);
        for (int n = 1; n <= count; ++n) {
            string_list_append(used, text_of(short_item(n)));
        }
        EXPECT_EQ(item(used, static_cast<std::uint16_t>(c.fetched)), short_item(c.fetched));

        setup_memory(units);
        std::memcpy(memory_address_of(0), kept_arena.data(), kept_arena.size());
        ASSERT_EQ(string_list_count(kept), count);
        std::uint16_t after =
            static_cast<std::uint16_t>(c.fetched == count ? count : c.fetched + 1);
        EXPECT_EQ(item(kept, after), long_item(after));
        string_list_append(kept, text_of("added"));
        EXPECT_EQ(string_list_count(kept), count + 1);
        expect_chain_holds(kept, count + 1);
        for (std::uint16_t n = 1; n <= count; ++n) {
            ASSERT_EQ(item(kept, n), long_item(n)) << n;
        }
        EXPECT_EQ(item(kept, count + 1), "added");
    }
}

// The program's arena holds the largest list there can be, 65,535 items of
// 255 characters, and still has room for the saved window (133 units).
TEST(StringList, ProgramArenaHoldsAFullListOfLongestItems)
{
    setup_memory(memory_program_units);
    StringList* list = string_list_create();
    for (std::uint32_t n = 1; n <= string_list_max_items; ++n) {
        string_list_append(list, text_of(std::string(255, static_cast<char>('a' + n % 26))));
    }
    ASSERT_EQ(string_list_count(list), string_list_max_items);
    EXPECT_EQ(item(list, 65535), std::string(255, static_cast<char>('a' + 65535 % 26)));
    EXPECT_GE(obtainable_units(), 133u);
}

} // namespace
