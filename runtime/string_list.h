// String list: texts in append order, numbered from 1, stored in chained
// 2,080-byte blocks taken from the memory service. Items are never changed or
// removed. The main flow creates `entry_list`, the archive walk appends to it,
// the list viewer counts and fetches. The service remembers, for the list used
// last, its last block and the place of the last fetch: an append, and a fetch
// of the item after (or at) the last one fetched, take the same time at any
// length; a fetch elsewhere walks from the nearest of the chain's two ends and
// the last fetch.
#pragma once

#include "runtime/text.h"

#include <cstddef>
#include <cstdint>

// The list record, in a 2-unit block of the arena. A list handle is the
// record's address.
struct StringList {
    std::uint16_t magic;  // 0xDEAF while the list is valid
    std::uint16_t handle; // see string_list.cpp on how handles are kept
    std::uint32_t first_block;
    std::uint16_t count;
};

constexpr std::uint16_t string_list_magic = 0xDEAF;
constexpr std::uint16_t string_list_block_bytes = 2080;
constexpr std::uint16_t string_list_block_limit = 2064;
constexpr std::uint16_t string_list_block_units = string_list_block_bytes / 16;
constexpr std::uint16_t string_list_max_items = 65535;

// The 16-byte header of each 2,080-byte block; the items follow from offset
// 16, each a 16-bit length (low byte first) and that many bytes.
struct StringBlock {
    std::uint32_t next; // arena offset of the next block, all ones for none
    std::uint32_t prev; // arena offset of the previous block, all ones for none
    std::uint16_t first_item;
    std::uint16_t item_count;
    std::uint16_t handle; // see string_list.cpp on how handles are kept
    std::uint16_t free_offset;
};
static_assert(sizeof(StringBlock) == 16 && offsetof(StringBlock, prev) == 4 &&
              offsetof(StringBlock, first_item) == 8 && offsetof(StringBlock, item_count) == 10 &&
              offsetof(StringBlock, handle) == 12 && offsetof(StringBlock, free_offset) == 14);

// A new, empty list with one empty block; also sets pick_top to 1. With less
// than a block obtainable the list starts with none and the first append
// that finds room obtains it. No memory for the record: run-time error 273.
StringList* string_list_create();

// Appends a copy of `text` as item count + 1. Silent when memory for a new
// block is short or the list already holds 65,535 items: nothing is stored.
void string_list_append(StringList* list, const Text& text);

// The same for the first `length` characters of `text` (at most
// text_capacity), for a caller that knows the length.
void string_list_append_chars(StringList* list, const Text& text, std::uint16_t length);

// Appends an item of `length` characters (at most text_capacity) and returns
// where they go, for a caller that writes them there at once, before any
// other operation on the list; nullptr, and nothing appended, where
// string_list_append would store nothing.
char* string_list_append_room(StringList* list, std::uint16_t length);

std::uint16_t string_list_count(StringList* list);
// Whether the list holds string_list_max_items: an append stores no more.
bool string_list_full(StringList* list);

// A copy of item n (1-based). Item 0 gives the empty text; n above the count
// ends the program with run-time error 308. A handle that is not a list ends
// append, count and get with run-time error 307.
Text string_list_get(StringList* list, std::uint16_t n);

// The block at `position` (1 for the first) of the list's chain, nullptr past
// the last; for reading only.
const StringBlock* string_list_block(const StringList* list, std::uint16_t position);

// The list viewer's first visible item. It persists between viewer calls and
// every string_list_create resets it to 1, which is why it lives here.
std::uint32_t& pick_top();
