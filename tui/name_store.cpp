#include "tui/name_store.h"

#include "runtime/string_list.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{

// One item's name in 8 bytes: a kept name's place (its block in the high
// bits, its offset within the block in the low 20), or else the length of
// the name in the item's line.
struct NameRecord {
    std::uint32_t place;
    std::uint16_t line_column;
    std::uint8_t flags;
    std::uint8_t line_room; // a kept name's line: how much of it the line holds
};

constexpr std::uint8_t name_utf8 = 1;
constexpr std::uint8_t name_kept = 2;
constexpr std::uint8_t name_padded = 4;

// Names go into blocks that never move, each name after its 16-bit length;
// a name (at most 65,535 bytes) never spans two blocks.
constexpr unsigned block_shift = 20;
constexpr std::size_t block_bytes = std::size_t{1} << block_shift;
constexpr std::size_t length_bytes = 2;

struct NameStore {
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
    std::size_t used; // bytes taken in the last block
    std::size_t kept; // bytes of names copied, in all blocks
    std::vector<NameRecord> records;
};

} // namespace

static NameStore store;

void name_store_reset()
{
    store.blocks.clear();
    store.used = 0;
    store.kept = 0;
    store.records.clear();
    // As many records as a list holds items: reserved, not touched, so
    // that no append copies them.
    store.records.reserve(string_list_max_items);
}

// Copies a name into the last block, or a new one; its place.
static std::uint32_t copy_name(std::span<const std::uint8_t> bytes)
{
    const std::size_t needed = length_bytes + bytes.size();
    if (store.blocks.empty() || block_bytes - store.used < needed) {
        store.blocks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(block_bytes));
        store.used = 0;
    }
    std::uint8_t* at = store.blocks.back().get() + store.used;
    const auto length = static_cast<std::uint16_t>(bytes.size());
    std::memcpy(at, &length, length_bytes);
    if (!bytes.empty()) {
        std::memcpy(at + length_bytes, bytes.data(), bytes.size());
    }
    const auto place =
        static_cast<std::uint32_t>((store.blocks.size() - 1) << block_shift | store.used);
    store.used += needed;
    store.kept += bytes.size();
    return place;
}

void name_store_add(std::uint32_t item, std::span<const std::uint8_t> bytes, bool utf8,
                    std::uint16_t line_column, std::uint16_t line_room, bool padded)
{
    if (item != store.records.size() + 1) {
        return;
    }
    const std::uint8_t flags = (utf8 ? name_utf8 : 0) | (padded ? name_padded : 0);
    const auto room = static_cast<std::uint8_t>(line_room);
    if (!utf8 && bytes.size() <= line_room) {
        // The line holds it as it is, blanks and all: no padding to drop.
        store.records.push_back({static_cast<std::uint32_t>(bytes.size()), line_column,
                                 static_cast<std::uint8_t>(flags & ~name_padded), room});
    } else if (bytes.size() <= name_store_capacity - store.kept) {
        store.records.push_back(
            {copy_name(bytes), line_column, static_cast<std::uint8_t>(flags | name_kept), room});
    } else {
        store.records.push_back({line_room, line_column, flags, room});
    }
}

StoredName name_store_get(std::uint32_t item)
{
    if (item == 0 || item > store.records.size()) {
        return StoredName{{}, false, false, 0, 0xFFFF, false};
    }
    const NameRecord& record = store.records[item - 1];
    const bool utf8 = (record.flags & name_utf8) != 0;
    const bool padded = (record.flags & name_padded) != 0;
    if ((record.flags & name_kept) == 0) {
        return StoredName{
            {}, utf8, false, record.line_column, static_cast<std::uint16_t>(record.place), padded};
    }
    const std::uint8_t* at =
        store.blocks[record.place >> block_shift].get() + (record.place & (block_bytes - 1));
    std::uint16_t length = 0;
    std::memcpy(&length, at, length_bytes);
    return StoredName{std::span<const std::uint8_t>(at + length_bytes, length),
                      utf8,
                      true,
                      record.line_column,
                      record.line_room,
                      padded};
}

std::size_t name_store_bytes()
{
    return store.kept;
}

std::uint32_t name_store_items()
{
    return static_cast<std::uint32_t>(store.records.size());
}
