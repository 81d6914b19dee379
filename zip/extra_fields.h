// Extra fields: the records of a local or central header's extra field,
// one after another. Inline, no state; the records' readers and the names'
// Unicode path field use it.
#pragma once

#include "platform/little_endian.h"

#include <cstddef>
#include <cstdint>
#include <span>

// One record of an extra field: a 2-byte id, a 2-byte size, then the data.
struct ExtraRecord {
    std::uint16_t id;
    bool whole; // false: its size runs past the field's end, and `data` holds what is there
    std::span<const std::uint8_t> data;
};

// Reads the record at *at in `extra` and moves *at past it; false when fewer
// than 4 bytes are left there.
inline bool extra_field_next(std::span<const std::uint8_t> extra, std::size_t* at,
                             ExtraRecord* record)
{
    if (extra.size() < 4 || *at > extra.size() - 4) {
        return false;
    }
    const std::size_t size = get_u16(extra.data() + *at + 2);
    const std::size_t data = *at + 4;
    const std::size_t left = extra.size() - data;
    record->id = get_u16(extra.data() + *at);
    record->whole = size <= left;
    record->data = extra.subspan(data, size <= left ? size : left);
    *at = data + size;
    return true;
}
