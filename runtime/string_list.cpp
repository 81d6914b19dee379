#include "runtime/string_list.h"

#include "runtime/memory.h"
#include "runtime/runtime.h"

#include <cstring>

// The memory service's handle of a block is the block's own arena offset,
// which a 16-bit `handle` field cannot hold. The fields stay for the layout
// and hold 0; a release would take memory_offset_of of the record or block.
constexpr std::uint16_t handle_kept_elsewhere = 0;
constexpr std::uint16_t block_header_bytes = sizeof(StringBlock);

struct StringListService {
    std::uint32_t pick_top;
};

static StringListService lists;

static StringBlock* block_at(std::uint32_t offset)
{
    return reinterpret_cast<StringBlock*>(memory_address_of(offset));
}

static void check_magic(const StringList* list)
{
    if (list == nullptr || list->magic != string_list_magic) {
        runtime_error(error_not_a_list);
    }
}

// A new empty block, or memory_no_offset when the top of the arena holds less
// than one block: then nothing is obtained.
static std::uint32_t new_block()
{
    if (obtainable_units() < string_list_block_units) {
        return memory_no_offset;
    }
    MemoryBlock memory = obtain_block(string_list_block_units);
    StringBlock* block = reinterpret_cast<StringBlock*>(memory.address);
    block->next = memory_no_offset;
    block->prev = memory_no_offset;
    block->first_item = 1;
    block->item_count = 0;
    block->handle = handle_kept_elsewhere;
    block->free_offset = block_header_bytes;
    return memory.handle;
}

StringList* string_list_create()
{
    lists.pick_top = 1;
    MemoryBlock memory = obtain_block(2);
    StringList* list = reinterpret_cast<StringList*>(memory.address);
    list->magic = string_list_magic;
    list->handle = handle_kept_elsewhere;
    list->count = 0;
    // With less than a block left the list starts without one; the first
    // append that finds room obtains it.
    list->first_block = new_block();
    return list;
}

void string_list_append(StringList* list, const Text& text)
{
    check_magic(list);
    if (list->count == string_list_max_items) {
        return;
    }
    std::uint16_t length = text_length(text);

    StringBlock* block = nullptr;
    if (list->first_block == memory_no_offset) {
        list->first_block = new_block();
        if (list->first_block == memory_no_offset) {
            return;
        }
        block = block_at(list->first_block);
    } else {
        std::uint32_t last = list->first_block;
        while (block_at(last)->next != memory_no_offset) {
            last = block_at(last)->next;
        }
        block = block_at(last);
        if (block->free_offset + 2 + length >= string_list_block_limit) {
            std::uint32_t added = new_block();
            if (added == memory_no_offset) {
                return;
            }
            StringBlock* fresh = block_at(added);
            block->next = added;
            fresh->prev = last;
            fresh->first_item = static_cast<std::uint16_t>(block->first_item + block->item_count);
            block = fresh;
        }
    }

    std::uint8_t* at = reinterpret_cast<std::uint8_t*>(block) + block->free_offset;
    at[0] = static_cast<std::uint8_t>(length & 0xFF);
    at[1] = static_cast<std::uint8_t>(length >> 8);
    std::memcpy(at + 2, text.chars, length);
    block->free_offset = static_cast<std::uint16_t>(block->free_offset + 2 + length);
    ++block->item_count;
    ++list->count;
}

std::uint16_t string_list_count(StringList* list)
{
    check_magic(list);
    return list->count;
}

Text string_list_get(StringList* list, std::uint16_t n)
{
    check_magic(list);
    if (n > list->count) {
        runtime_error(error_item_range);
    }
    Text text{};
    for (std::uint32_t offset = list->first_block; offset != memory_no_offset;) {
        const StringBlock* block = block_at(offset);
        std::uint32_t first = block->first_item;
        if (first <= n && n < first + block->item_count) {
            const std::uint8_t* at =
                reinterpret_cast<const std::uint8_t*>(block) + block_header_bytes;
            for (std::uint32_t skip = n - first; skip > 0; --skip) {
                at += 2 + (at[0] | (at[1] << 8));
            }
            std::uint16_t length = static_cast<std::uint16_t>(at[0] | (at[1] << 8));
            std::memcpy(text.chars, at + 2, length);
            text.chars[length] = '\0';
            return text;
        }
        offset = block->next;
    }
    return text;
}

const StringBlock* string_list_block(const StringList* list, std::uint16_t position)
{
    std::uint32_t offset = list->first_block;
    for (std::uint16_t step = 1; step < position && offset != memory_no_offset; ++step) {
        offset = block_at(offset)->next;
    }
    if (position == 0 || offset == memory_no_offset) {
        return nullptr;
    }
    return block_at(offset);
}

std::uint32_t& pick_top()
{
    return lists.pick_top;
}
