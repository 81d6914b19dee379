#include "runtime/string_list.h"

#include "platform/little_endian.h"
#include "runtime/exit.h"
#include "runtime/memory.h"

#include <cstring>

// The memory service's handle of a block is the block's own arena offset,
// which a 16-bit `handle` field cannot hold. The fields stay for the layout
// and hold 0; a release would take memory_offset_of of the record or block.
constexpr std::uint16_t handle_kept_elsewhere = 0;
constexpr std::uint16_t block_header_bytes = sizeof(StringBlock);

// Where one list was last appended to and fetched from, so that appending and
// fetching the next item cost the same at any length. It belongs to the list
// at `list` in the arena of `generation` only; any other list, or the same
// address in an arena set up again, starts it afresh from the list's chain.
struct ListCursor {
    const StringList* list;
    std::uint32_t generation;
    std::uint32_t last_block;  // arena offset, memory_no_offset while the list has none
    std::uint32_t fetch_block; // block of the last fetch, memory_no_offset before any
    std::uint16_t fetch_item;
    std::uint16_t fetch_at; // offset in fetch_block of that item's record
};

struct StringListService {
    std::uint32_t pick_top;
    ListCursor cursor;
};

static StringListService lists;

static StringBlock* block_at(std::uint32_t offset)
{
    return reinterpret_cast<StringBlock*>(memory_address_of(offset));
}

static std::uint16_t record_length(const std::uint8_t* record)
{
    return get_u16(record);
}

static void check_magic(const StringList* list)
{
    if (list == nullptr || list->magic != string_list_magic) {
        runtime_error(error_not_a_list);
    }
}

static void cursor_start(const StringList* list, std::uint32_t last_block)
{
    lists.cursor = ListCursor{list, memory_generation(), last_block, memory_no_offset, 0, 0};
}

// The cursor for `list`, started afresh (one walk to the last block) unless it
// already belongs to it.
static ListCursor& cursor_for(const StringList* list)
{
    ListCursor& cursor = lists.cursor;
    if (cursor.list != list || cursor.generation != memory_generation()) {
        std::uint32_t last = list->first_block;
        if (last != memory_no_offset) {
            while (block_at(last)->next != memory_no_offset) {
                last = block_at(last)->next;
            }
        }
        cursor_start(list, last);
    }
    return cursor;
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
    cursor_start(list, list->first_block);
    return list;
}

void string_list_append(StringList* list, const Text& text)
{
    string_list_append_chars(list, text, text_length(text));
}

void string_list_append_chars(StringList* list, const Text& text, std::uint16_t length)
{
    if (length > text_capacity) {
        length = text_capacity;
    }
    char* chars = string_list_append_room(list, length);
    if (chars != nullptr) {
        std::memcpy(chars, text.chars, length);
    }
}

char* string_list_append_room(StringList* list, std::uint16_t length)
{
    check_magic(list);
    if (list->count == string_list_max_items) {
        return nullptr;
    }
    if (length > text_capacity) {
        length = text_capacity;
    }
    ListCursor& cursor = cursor_for(list);

    StringBlock* block = nullptr;
    if (cursor.last_block == memory_no_offset) {
        list->first_block = new_block();
        if (list->first_block == memory_no_offset) {
            return nullptr;
        }
        cursor.last_block = list->first_block;
        block = block_at(cursor.last_block);
    } else {
        block = block_at(cursor.last_block);
        if (block->free_offset + 2 + length >= string_list_block_limit) {
            std::uint32_t added = new_block();
            if (added == memory_no_offset) {
                return nullptr;
            }
            StringBlock* fresh = block_at(added);
            block->next = added;
            fresh->prev = cursor.last_block;
            fresh->first_item = static_cast<std::uint16_t>(block->first_item + block->item_count);
            cursor.last_block = added;
            block = fresh;
        }
    }

    std::uint8_t* at = reinterpret_cast<std::uint8_t*>(block) + block->free_offset;
    put_u16(at, length);
    block->free_offset = static_cast<std::uint16_t>(block->free_offset + 2 + length);
    ++block->item_count;
    ++list->count;
    return reinterpret_cast<char*>(at + 2);
}

bool string_list_full(StringList* list)
{
    return string_list_count(list) == string_list_max_items;
}

std::uint16_t string_list_count(StringList* list)
{
    check_magic(list);
    return list->count;
}

static std::uint32_t distance(std::uint32_t a, std::uint32_t b)
{
    return a < b ? b - a : a - b;
}

// The block that holds item n (1 <= n <= count), walked to from whichever of
// the first block, the last fetch's block and the last block is nearest in
// items. Items are numbered consecutively through the chain, so the walk
// knows its direction from the first item of the block it stands on. A chain
// that ends before the item (a damaged list) gives memory_no_offset.
static std::uint32_t block_holding(const StringList* list, const ListCursor& cursor,
                                   std::uint16_t n)
{
    std::uint32_t from = list->first_block;
    std::uint32_t nearest = n - 1u;
    if (cursor.fetch_block != memory_no_offset && distance(cursor.fetch_item, n) < nearest) {
        from = cursor.fetch_block;
        nearest = distance(cursor.fetch_item, n);
    }
    if (std::uint32_t{list->count} - n < nearest) {
        from = cursor.last_block;
    }
    while (from != memory_no_offset) {
        const StringBlock* block = block_at(from);
        if (n < block->first_item) {
            from = block->prev;
        } else if (n >= block->first_item + block->item_count) {
            from = block->next;
        } else {
            break;
        }
    }
    return from;
}

Text string_list_get(StringList* list, std::uint16_t n)
{
    check_magic(list);
    if (n > list->count) {
        runtime_error(error_item_range);
    }
    Text text{};
    if (n == 0) {
        return text;
    }
    ListCursor& cursor = cursor_for(list);
    std::uint32_t offset = block_holding(list, cursor, n);
    if (offset == memory_no_offset) {
        return text;
    }
    const std::uint8_t* block = reinterpret_cast<const std::uint8_t*>(block_at(offset));

    // Step over the records before item n: from the last fetch when it lies
    // before n in this block, otherwise from the block's first record.
    std::uint32_t item = block_at(offset)->first_item;
    std::uint32_t at = block_header_bytes;
    if (offset == cursor.fetch_block && cursor.fetch_item <= n) {
        item = cursor.fetch_item;
        at = cursor.fetch_at;
    }
    for (; item < n; ++item) {
        at += 2u + record_length(block + at);
    }
    std::uint16_t length = record_length(block + at);
    std::memcpy(text.chars, block + at + 2, length);
    text.chars[length] = '\0';

    cursor.fetch_block = offset;
    cursor.fetch_item = n;
    cursor.fetch_at = static_cast<std::uint16_t>(at);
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
