/*
 * Hands out at most `length` bytes of a parent reader by copying from its buffer and consuming
 * them there, so the parent ends up just past what was taken.
 */
#include "zip/source_through.h"

#include <cstring>

bool source_parent_has_bytes(Reader& parent)
{
    if (reader_available(parent) > 0) {
        return true;
    }
    reader_slide(parent, parent.start);
    return reader_read(parent) > 0;
}

static std::uint32_t through_read(ByteSource& source, std::uint8_t* into, std::uint32_t room)
{
    // The parent is asked last, so a spent source never makes it read on.
    if (room == 0 || source.remaining == 0 || !source_parent_has_bytes(*source.parent)) {
        return 0;
    }
    Reader& parent = *source.parent;
    std::uint64_t count = reader_available(parent);
    // With 500 bytes buffered, room for 4096 and 300 remaining, 300 are taken; `room` keeps the
    // count within 32 bits.
    count = count < room ? count : room;
    count = count < source.remaining ? count : source.remaining;
    std::memcpy(into, reader_here(parent), count);
    reader_consume(parent, static_cast<std::uint32_t>(count));
    source.remaining -= count;
    source.taken += count;
    source.position += count;
    return static_cast<std::uint32_t>(count);
}

static std::uint32_t through_read_at(ByteSource&, std::uint64_t, std::uint8_t*, std::uint32_t)
{
    // Bytes the parent has passed are not kept here, so a read by position yields none.
    return 0;
}

constexpr SourceOps through_ops{through_read, through_read_at};

ByteSource source_through(Reader& parent, std::uint64_t length)
{
    ByteSource source{};
    source.ops = &through_ops;
    source.fd = -1;
    source.stream = true;
    source.parent = &parent;
    source.remaining = length;
    return source;
}
