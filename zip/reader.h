// Reader: the bytes of one archive, read once, forward, in large blocks, with
// the search for "PK" in them. A reader is a record of one walk, owned by
// whoever walks (the main flow, a test) and passed by reference; the walk,
// the record readers and the recovery search move it on. Before a read that
// may wait on a stream it tells the sink, so that output written so far is
// not held back while the source is slow.
#pragma once

#include "runtime/files.h"

#include <cstdint>
#include <span>

struct OutputSink;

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

// Where the bytes come from. reader_source_read and reader_source_seek are
// the only calls that reach it.
//  - file: an open file or stream, read at its position.
//  - range: the bytes [begin, begin + size) of an open regular file, read by
//    position, so that the file's own reader is not moved (an archive stored
//    in an entry, read in place).
//  - through: the next `remaining` bytes of another reader (a stored archive
//    inside a stream or an inflated archive).
//  - inflate: the next `remaining` bytes of another reader, or all of its
//    bytes up to the end of the deflate stream when `open_length`, inflated
//    (reader_sources.cpp).
enum class SourceKind : std::uint8_t { file, range, through, inflate };

struct Reader;
struct Inflation;

struct ReadSource {
    FileHandle handle;
    bool stream;        // read through, never seek
    std::uint64_t size; // of a regular file, taken at the start; of a range
    SourceKind kind;
    std::uint64_t begin;    // range: where it starts in the file
    std::uint64_t position; // range: where the next read starts in it
    Reader* parent;         // through, inflate
    std::uint64_t remaining;
    std::uint64_t taken; // through, inflate: bytes taken from the parent so far
    bool open_length;
    Inflation* inflation;
};

// Inflated bytes that inflate sources may still deliver, shared by all of
// them under one top-level archive; `spent` once one of them was refused.
struct InflateBudget {
    std::uint64_t left;
    bool spent;
};

// How an inflate source stands.
enum class InflateState : std::uint8_t {
    running,
    ended,     // the deflate stream ended
    cut_short, // its compressed bytes, or the parent's, ran out before that
    damaged,   // the compressed data is no deflate stream
    refused,   // the budget was spent
};

// The bytes in [start, end) of `buffer` come next, and buffer[0] stands at
// offset `base` of the source.
struct Reader {
    ReadSource source;
    OutputSink* sink; // told before a read that may wait; may be none
    std::uint64_t base;
    std::uint32_t start;
    std::uint32_t end;
    bool header_read; // the next read is for a header: at the start, after a seek
    alignas(reader_alignment) std::uint8_t buffer[reader_buffer_bytes];
    std::uint8_t kept[reader_kept_bytes];
};

// Readies `reader` for the archive open on `handle`, from its present position.
void reader_begin(Reader& reader, FileHandle handle, ArchiveSource source, OutputSink* sink);

// Readies `reader` for the `size` bytes at `begin` of the regular file open
// on `handle`; its offsets count from `begin`.
void reader_begin_range(Reader& reader, FileHandle handle, std::uint64_t begin, std::uint64_t size);

// Readies `reader` for the next `length` bytes of `parent`, from its
// position on; its offsets count from there.
void reader_begin_through(Reader& reader, Reader& parent, std::uint64_t length);

// Readies `reader` for the inflated bytes of the deflate stream that starts
// at `parent`'s position: `length` compressed bytes, or as many as the stream
// takes when `open_length`. The bytes it delivers come off `budget`.
void reader_begin_inflated(Reader& reader, Reader& parent, Inflation* inflation,
                           std::uint64_t length, bool open_length, InflateBudget* budget);

// zlib's state for inflate sources, made once and used again: none when zlib
// cannot make it. Released with reader_inflation_release.
Inflation* reader_inflation_create();
void reader_inflation_release(Inflation* inflation);
InflateState reader_inflation_state(const Inflation* inflation);

// Inflates the start of the raw deflate data `in` into `out` (at most
// `count` bytes), with `inflation` made ready first; the bytes made. Sets
// *wants_more when all of `in` was used before `count` bytes came and the
// stream goes on.
std::uint32_t reader_inflate_start(Inflation* inflation, std::span<const std::uint8_t> in,
                                   std::uint8_t* out, std::uint32_t count, bool* wants_more);

// Up to `room` bytes from the source into `into`: what a pipe holds may be
// less. The number delivered, 0 at the end or on an error.
std::uint32_t reader_source_read(ReadSource& source, std::uint8_t* into, std::uint32_t room);

// Sets the position of a source that is no stream to `offset`; false when
// that fails.
bool reader_source_seek(ReadSource& source, std::uint64_t offset);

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
