#include "app/name_store.h"

#include <algorithm>
#include <vector>

namespace
{

// One item's name: where its bytes start in the store, how many, and how
// they are read.
struct NameRecord {
    std::uint32_t offset;
    std::uint32_t length;
    std::uint16_t line_column;
    std::uint8_t line_width;
    std::uint8_t flags;
};

constexpr std::uint8_t name_utf8 = 1;
constexpr std::uint8_t name_kept = 2;

struct NameStore {
    std::vector<std::uint8_t> bytes;
    std::vector<NameRecord> records;
};

} // namespace

static NameStore store;

void name_store_reset()
{
    store.bytes.clear();
    store.records.clear();
}

void name_store_add(std::uint32_t item, std::span<const std::uint8_t> bytes, bool utf8,
                    std::uint16_t line_column, std::uint16_t line_width)
{
    if (item != store.records.size() + 1) {
        return;
    }
    NameRecord record{static_cast<std::uint32_t>(store.bytes.size()), 0, line_column,
                      static_cast<std::uint8_t>(line_width), utf8 ? name_utf8 : std::uint8_t{0}};
    if (bytes.size() <= name_store_capacity - store.bytes.size()) {
        record.length = static_cast<std::uint32_t>(bytes.size());
        record.flags |= name_kept;
        // Doubling, but never past the capacity.
        const std::size_t needed = store.bytes.size() + bytes.size();
        if (needed > store.bytes.capacity()) {
            store.bytes.reserve(std::min(std::max(needed, 2 * store.bytes.capacity() + 65536),
                                         name_store_capacity));
        }
        store.bytes.insert(store.bytes.end(), bytes.begin(), bytes.end());
    }
    store.records.push_back(record);
}

StoredName name_store_get(std::uint32_t item)
{
    if (item == 0 || item > store.records.size()) {
        return StoredName{{}, false, false, 0, 0};
    }
    const NameRecord& record = store.records[item - 1];
    return StoredName{
        std::span<const std::uint8_t>(store.bytes.data() + record.offset, record.length),
        (record.flags & name_utf8) != 0, (record.flags & name_kept) != 0, record.line_column,
        record.line_width};
}

std::size_t name_store_bytes()
{
    return store.bytes.size();
}

std::uint32_t name_store_items()
{
    return static_cast<std::uint32_t>(store.records.size());
}
