// Reader: the bytes of one archive, read once, forward, in large blocks from
// a byte source (byte_source.h), with the search for "PK" in them. A reader
// is a record of one walk, owned by whoever walks (the main flow, a test, a
// nested level) and passed by reference; the walk, the record readers and
// the recovery search move it on. It never opens a file and never waits but
// in its source's reads.
#pragma once

#include "zip/byte_source.h"

#include <cstdint>
#include <span>

// A descriptor (24 bytes at most) and the signature after it may straddle
// two blocks, so the descriptor scan carries the last bytes of a block over
// in front of the next one. A header with its whole name and extra field
// always fits.
constexpr std::uint32_t reader_block_bytes = 256 * 1024;
constexpr std::uint32_t reader_carry_bytes = 28;
constexpr std::uint32_t reader_buffer_bytes = reader_block_bytes + reader_carry_bytes;
// The buffer's alignment, and that of the file offsets its bytes are moved
// to the front from.
constexpr std::uint32_t reader_alignment = 64;
// Room for a name field and an extra field kept while the reader moves on.
constexpr std::uint32_t reader_kept_bytes = 2 * 65535;

// The bytes in [start, end) of `buffer` come next, and buffer[0] stands at
// offset `base` of the source.
struct Reader {
    ByteSource source;
    std::uint64_t base;
    std::uint32_t start;
    std::uint32_t end;
    bool header_read; // the next read is for a header: at the start, after a seek
    alignas(reader_alignment) std::uint8_t buffer[reader_buffer_bytes];
    std::uint8_t kept[reader_kept_bytes];
};

// Readies `reader` for the bytes of `source`, from its position on; the
// reader keeps its own copy of the source.
void reader_begin(Reader& reader, const ByteSource& source);

// One read into the free end of the buffer; the number of bytes it added.
std::uint32_t reader_read(Reader& reader);

// Makes up to `count` bytes (at most the buffer) available at `start`, by
// reading on; the number available, fewer than `count` only at the end.
std::uint32_t reader_fill_slow(Reader& reader, std::uint32_t count);

// Moves forward by `distance` bytes past the buffer: by one seek on a regular
// file (by reading on when the target is within 64 KiB past the buffer), by
// reading through on a stream. False when the target lies past the end of
// the source.
bool reader_skip_slow(Reader& reader, std::uint64_t distance);

// Up to `count` bytes at `offset` of a regular file into `into`, the buffer
// and the position of the reads left as they were; the number delivered.
// Recovery looks at what follows a header's data this way.
std::uint32_t reader_peek(Reader& reader, std::uint64_t offset, std::uint8_t* into,
                          std::uint32_t count);

// Goes back or on to `offset` of a regular file, the buffer emptied; false on
// a stream or when the seek fails.
bool reader_seek(Reader& reader, std::uint64_t offset);

// Drops the bytes before buffer index `from`, moving the rest to the front.
void reader_slide(Reader& reader, std::uint32_t from);

// Copies `bytes` (inside the buffer, at most reader_kept_bytes) where reads
// cannot move them, and returns where they now are.
std::span<const std::uint8_t> reader_keep(Reader& reader, std::span<const std::uint8_t> bytes);

// The first buffer index in [from, to) where "PK" stands, or `to`; the byte
// after `to` may be read.
std::uint32_t reader_find_mark(const Reader& reader, std::uint32_t from, std::uint32_t to);

inline std::uint32_t reader_available(const Reader& reader)
{
    return reader.end - reader.start;
}

inline const std::uint8_t* reader_here(const Reader& reader)
{
    return reader.buffer + reader.start;
}

inline std::uint64_t reader_offset(const Reader& reader)
{
    return reader.base + reader.start;
}

inline void reader_consume(Reader& reader, std::uint32_t count)
{
    reader.start += count;
}

inline std::uint32_t reader_fill(Reader& reader, std::uint32_t count)
{
    return reader_available(reader) >= count ? count : reader_fill_slow(reader, count);
}

inline bool reader_skip(Reader& reader, std::uint64_t distance)
{
    if (distance <= reader_available(reader)) {
        reader.start += static_cast<std::uint32_t>(distance);
        return true;
    }
    return reader_skip_slow(reader, distance);
}
