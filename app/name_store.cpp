#include "app/name_store.h"

#include "runtime/string_list.h"

#include <cstring>
#include <memory>
#include <vector>

namespace
{

// One item's name: where its bytes are, how many, and how they are read.
struct NameRecord {
    const std::uint8_t* bytes;
    std::uint32_t length;
    std::uint16_t line_column;
    std::uint8_t line_width;
    std::uint8_t flags;
};

constexpr std::uint8_t name_utf8 = 1;
constexpr std::uint8_t name_kept = 2;

// Names go into blocks that never move, so that a record can point at its
// bytes; a name (at most 65,535 bytes) never spans two blocks.
constexpr std::size_t block_bytes = 1024 * 1024;

struct NameStore {
    std::vector<std::unique_ptr<std::uint8_t[]>> blocks;
    std::size_t used; // bytes taken in the last block
    std::size_t kept; // bytes of names kept, in all blocks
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

// Room for `length` bytes in the last block, or in a new one.
static std::uint8_t* room_for(std::size_t length)
{
    if (store.blocks.empty() || block_bytes - store.used < length) {
        store.blocks.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(
            length > block_bytes ? length : block_bytes));
        store.used = 0;
    }
    std::uint8_t* at = store.blocks.back().get() + store.used;
    store.used += length;
    return at;
}

void name_store_add(std::uint32_t item, std::span<const std::uint8_t> bytes, bool utf8,
                    std::uint16_t line_column, std::uint16_t line_width)
{
    if (item != store.records.size() + 1) {
        return;
    }
    NameRecord record{nullptr, 0, line_column, static_cast<std::uint8_t>(line_width),
                      utf8 ? name_utf8 : std::uint8_t{0}};
    if (bytes.size() <= name_store_capacity - store.kept) {
        std::uint8_t* at = room_for(bytes.size());
        if (!bytes.empty()) {
            std::memcpy(at, bytes.data(), bytes.size());
        }
        record.bytes = at;
        record.length = static_cast<std::uint32_t>(bytes.size());
        record.flags |= name_kept;
        store.kept += bytes.size();
    }
    store.records.push_back(record);
}

StoredName name_store_get(std::uint32_t item)
{
    if (item == 0 || item > store.records.size()) {
        return StoredName{{}, false, false, 0, 0};
    }
    const NameRecord& record = store.records[item - 1];
    return StoredName{std::span<const std::uint8_t>(record.bytes, record.length),
                      (record.flags & name_utf8) != 0, (record.flags & name_kept) != 0,
                      record.line_column, record.line_width};
}

std::size_t name_store_bytes()
{
    return store.kept;
}

std::uint32_t name_store_items()
{
    return static_cast<std::uint32_t>(store.records.size());
}
