/*
 * Checks the string list both through its calls and through the bytes it keeps in the memory
 * arena. Items go into chained blocks, each a 16-byte header followed by records of a two-byte
 * length and the text, and the tests follow free_offset, first_item and the links as blocks fill.
 * Small arenas of exact size then show what happens when no further block can be had. Calls that
 * must end the process run under EXPECT_EXIT in a child, so the list in the test itself is not
 * disturbed.
 */
#include "runtime/memory.h"
#include "runtime/string_list.h"
#include "runtime/text.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{

// A 38-character line that tells its number.
std::string entry_line(int number)
{
    // The resize pads with a letter that depends on the number: 51 % 26 = 25 pads with z, and 52
    // with a. Neighbouring items thus differ over their whole length, and each record takes 2 + 38
    // = 40 bytes.
    std::string line = "entry " + std::to_string(number) + " ";
    line.resize(38, static_cast<char>('a' + number % 26));
    return line;
}

Text text_of(const std::string& bytes)
{
    return text_from(bytes);
}

// The string makes its own copy of the bytes, so the result does not depend on how long the Text
// returned by string_list_get lives.
std::string item(StringList* list, std::uint16_t n)
{
    return std::string(text_view(string_list_get(list, n)));
}

// Gives the raw bytes, so that the layout and byte order are checked apart from the field names.
const std::uint8_t* bytes_of(const StringBlock* block)
{
    return reinterpret_cast<const std::uint8_t*>(block);
}

TEST(StringList, NewListIsEmptyAndResetsPickTop)
{
    setup_memory(2000);
    // Any value but 1 would do; it makes the reset by string_list_create visible.
    pick_top() = 7;
    StringList* list = string_list_create();
    EXPECT_EQ(pick_top(), 1u);
    EXPECT_EQ(list->magic, string_list_magic);
    EXPECT_EQ(string_list_count(list), 0);
    // Number 0 yields an empty text even in an empty list, whereas a number above the count ends
    // the program.
    EXPECT_EQ(item(list, 0), "");
    EXPECT_EXIT(string_list_get(list, 1), ::testing::ExitedWithCode(3), "000308");

    // Blocks are numbered from 1, and the first one exists before anything is appended.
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
    // Bytes 12 and 13 are passed over: they hold the handle, for which this test expects no
    // particular value.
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

    // This line would need 2056 + 2 + 38 = 2096, which is past the limit of 2064, so it opens a
    // second block.
    string_list_append(list, text_of(entry_line(52)));
    const StringBlock* second = string_list_block(list, 2);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->first_item, 52);
    EXPECT_EQ(second->item_count, 1);
    EXPECT_EQ(second->free_offset, 16 + 40);
    // The links are arena offsets, not pointers, and must agree in both directions.
    EXPECT_EQ(first->next, memory_offset_of(second));
    EXPECT_EQ(second->prev, memory_offset_of(first));
    EXPECT_EQ(second->next, memory_no_offset);
    // The full block is left as it was; its last 8 bytes stay unused.
    EXPECT_EQ(first->free_offset, 2056);
    EXPECT_EQ(string_list_count(list), 52);

    EXPECT_EQ(item(list, 51), entry_line(51));
    EXPECT_EQ(item(list, 52), entry_line(52));
    for (std::uint16_t n = 1; n <= 52; ++n) {
        EXPECT_EQ(item(list, n), entry_line(n)) << n;
    }
    // One past the end and the largest 16-bit number are refused alike.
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
    // The first record starts right behind the header. Its two length bytes and nine characters
    // end at offset 26, so the empty item's length lies at 27 and 28.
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
    // Blanks at both ends would reveal trimming, and the byte above 0x7F a conversion of
    // characters.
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

// Seven 255-character items bring free_offset to 16 + 7 * 257 = 1815; the
// next item stays in the block while 1815 + 2 + L is below 2064.
TEST(StringList, BlockLimitBoundary)
{
    struct Case {
        std::uint16_t length;
        std::uint16_t blocks;
    };
    // A length of 246 ends at 1815 + 2 + 246 = 2063 and still fits; 247 would reach 2064, which is
    // no longer below the limit.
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
        // No block after the expected number, together with one at that number, fixes the count of
        // blocks exactly.
        EXPECT_EQ(string_list_block(list, c.blocks + 1), nullptr);
        ASSERT_NE(string_list_block(list, c.blocks), nullptr);
        if (c.blocks == 1) {
            EXPECT_EQ(string_list_block(list, 1)->free_offset, 2063);
        } else {
            EXPECT_EQ(string_list_block(list, 1)->free_offset, 1815);
            EXPECT_EQ(string_list_block(list, 2)->first_item, 8);
        }
        EXPECT_EQ(item(list, 8), last);
        // The seventh filler is 'A' + 6 = 'G'; it must be intact whichever block took the eighth
        // item.
        EXPECT_EQ(item(list, 7), std::string(255, 'G'));
    }
}

TEST(StringList, NotAListEndsWith307)
{
    setup_memory(2000);
    StringList* list = string_list_create();
    // A copy of a real record with the magic changed: the other fields are valid, so the magic
    // alone must give it away.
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
        // Number 0 is valid for a real list, so this shows that the record is checked before the
        // number is considered.
        EXPECT_EXIT(string_list_get(record, 0), ::testing::ExitedWithCode(3), "000307");
    }
    EXPECT_EXIT(string_list_count(nullptr), ::testing::ExitedWithCode(3), "000307");
}

// The arena holds the reserve, the list record, its first block and a filler
// block that the test gives back later; 10 units stay free at the top.
TEST(StringList, ShortMemoryDropsSilentlyAndNumbersGoOn)
{
    // That is 1300 units, each part counted with its one-unit header.
    setup_memory(1025 + 3 + 131 + 131 + 10);
    StringList* list = string_list_create();
    MemoryBlock filler = obtain_block(130);
    for (int n = 1; n <= 51; ++n) {
        string_list_append(list, text_of(entry_line(n)));
    }
    // The first block stands at 2056 and a new one needs 131 units, but 10 are free. Both lines
    // are dropped without an error, and neither gets a number.
    string_list_append(list, text_of(entry_line(1000)));
    string_list_append(list, text_of(entry_line(1001)));
    EXPECT_EQ(string_list_count(list), 51);
    EXPECT_EQ(string_list_block(list, 2), nullptr);
    // The 10 free units less their header: the failed appends have taken nothing.
    EXPECT_EQ(obtainable_units(), 9u);

    // A short item still fits the full block: 2056 + 2 + 5 < 2064.
    string_list_append(list, text_of("short"));
    EXPECT_EQ(string_list_count(list), 52);
    EXPECT_EQ(item(list, 52), "short");

    // Its 131 units join the 10 behind them, which is enough for a second block.
    release_block(filler.handle);
    string_list_append(list, text_of(entry_line(53)));
    EXPECT_EQ(string_list_count(list), 53);
    ASSERT_NE(string_list_block(list, 2), nullptr);
    // The numbering goes on from the last stored item, 52, and leaves no gap for the dropped
    // lines.
    EXPECT_EQ(string_list_block(list, 2)->first_item, 53);
    EXPECT_EQ(item(list, 51), entry_line(51));
    EXPECT_EQ(item(list, 53), entry_line(53));
}

// Less than a block obtainable at create: the list starts with no block and
// gets its first one from the first append that finds room.
TEST(StringList, CreatedShortOfMemoryGetsItsBlockLater)
{
    setup_memory(1025 + 3 + 131 + 3);
    // Released again below, this leaves a three-unit gap in front of the filler. The list record
    // takes it, so the filler's later release frees one run of 131 + 3 units.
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
    // The dropped text left no trace, so the second one becomes item 1 and its block starts there.
    EXPECT_EQ(string_list_count(list), 1);
    ASSERT_NE(string_list_block(list, 1), nullptr);
    EXPECT_EQ(string_list_block(list, 1)->first_item, 1);
    EXPECT_EQ(item(list, 1), "second");
}

TEST(StringList, CountStopsAt65535)
{
    setup_memory(memory_program_units);
    StringList* list = string_list_create();
    // The counter is wider than 16 bits, because a 16-bit one would wrap at 65535 and the loop
    // would not end.
    for (std::uint32_t n = 1; n <= string_list_max_items; ++n) {
        char letter[2] = {static_cast<char>('a' + n % 26), '\0'};
        string_list_append(list, text_of(letter));
    }
    EXPECT_EQ(string_list_count(list), 65535);
    // Measured once the list is full, to show that the refused item costs no memory.
    std::uint32_t obtainable = obtainable_units();
    string_list_append(list, text_of("dropped"));
    // The count stays at its top value instead of wrapping to 0.
    EXPECT_EQ(string_list_count(list), 65535);
    EXPECT_EQ(obtainable_units(), obtainable);
    EXPECT_EQ(item(list, 65535), std::string(1, static_cast<char>('a' + 65535 % 26)));
    EXPECT_EQ(item(list, 1), "b");

    std::uint32_t total = 0;
    const StringBlock* last = nullptr;
    // The walk ends at the first number without a block, leaving `last` on the final one.
    // Three-byte records fit 682 to a block, so 65535 items take 97 blocks.
    for (std::uint16_t position = 1; string_list_block(list, position) != nullptr; ++position) {
        last = string_list_block(list, position);
        total += last->item_count;
    }
    EXPECT_EQ(total, 65535u);
    // The last block starts at 96 * 682 + 1 = 65473 and holds 63 items, and 65473 + 63 - 1 =
    // 65535.
    EXPECT_EQ(last->first_item + last->item_count - 1u, 65535u);
}

} // namespace
