/*
 * Feeds nested readers from a file range, from a parent reader's bytes, or from those bytes
 * inflated. Each begin function fills a source record and resets the reader, and later reads are
 * dispatched on the record's kind. The through and inflate kinds consume the parent as they go, so
 * the parent must outlive the nested reader and its position shows how far the data was read.
 * Inflation state is reused between sources, one at a time, and records why a stream stopped.
 */
#include "zip/reader_sources.h"

#include <cstring>
#include <new>

#define ZLIB_CONST
#include <zlib.h>

// A raw deflate stream (no zlib or gzip wrapper), as ZIP stores it, with
// zlib's state kept between the reads of one source and made ready again
// for the next.
struct Inflation {
    z_stream stream;
    InflateState state;
    // Null until an inflated source begins; reads through that source draw on it.
    InflateBudget* budget;
};

Inflation* reader_inflation_create()
{
    // Zeroed fields make zlib use its default allocator.
    Inflation* inflation = new (std::nothrow) Inflation{};
    if (inflation == nullptr) {
        return nullptr;
    }
    // Negative window bits select raw deflate; the full window accepts any distance the format
    // allows.
    if (inflateInit2(&inflation->stream, -MAX_WBITS) != Z_OK) {
        delete inflation;
        return nullptr;
    }
    // No stream is in progress yet, so a read would give nothing.
    inflation->state = InflateState::ended;
    return inflation;
}

void reader_inflation_release(Inflation* inflation)
{
    if (inflation != nullptr) {
        // Frees zlib's own allocation, which deleting the record alone would leak.
        inflateEnd(&inflation->stream);
        delete inflation;
    }
}

InflateState reader_inflation_state(const Inflation* inflation)
{
    return inflation->state;
}

// A nested reader starts as a file's reader does: nothing in its buffer,
// its first read one for a header.
static void begin_nested(Reader& reader, const ReadSource& source)
{
    reader.source = source;
    reader.sink = nullptr;
    // Offsets in a nested reader count from the first byte of its own data, not from the parent's
    // or the file's.
    reader.base = 0;
    reader.start = reader.end = 0;
    reader.header_read = true;
}

void reader_begin_range(Reader& reader, FileHandle handle, std::uint64_t begin, std::uint64_t size)
{
    ReadSource source{};
    source.kind = SourceKind::range;
    source.handle = handle;
    source.begin = begin;
    source.size = size;
    begin_nested(reader, source);
}

void reader_begin_through(Reader& reader, Reader& parent, std::uint64_t length)
{
    ReadSource source{};
    source.kind = SourceKind::through;
    source.stream = true;
    source.parent = &parent;
    source.remaining = length;
    begin_nested(reader, source);
}

void reader_begin_inflated(Reader& reader, Reader& parent, Inflation* inflation,
                           std::uint64_t length, bool open_length, InflateBudget* budget)
{
    ReadSource source{};
    source.kind = SourceKind::inflate;
    source.stream = true;
    source.parent = &parent;
    source.remaining = length;
    source.open_length = open_length;
    source.inflation = inflation;
    // Drops the previous stream's progress but keeps zlib's allocation. A source still reading
    // through the same `inflation` would lose its place.
    inflateReset(&inflation->stream);
    inflation->state = InflateState::running;
    inflation->budget = budget;
    begin_nested(reader, source);
}

// The size of a 64-bit count capped at `cap`.
static std::uint32_t capped(std::uint64_t count, std::uint32_t cap)
{
    // Compared in 64 bits before narrowing: a count of 5,000,000,000 with a cap of 4096 gives
    // 4096.
    return count < cap ? static_cast<std::uint32_t>(count) : cap;
}

static std::uint32_t read_range(ReadSource& source, std::uint8_t* into, std::uint32_t room)
{
    // Also catches a position beyond the end, where the subtraction below would wrap. With size
    // 100 and position 90, at most 10 bytes are asked for.
    if (source.position >= source.size) {
        return 0;
    }
    const std::uint32_t delivered =
        file_read_at(source.handle, into, capped(source.size - source.position, room),
                     source.begin + source.position);
    source.position += delivered;
    return delivered;
}

// Whether the parent's buffer holds bytes, after one read into the whole of
// it when it held none; false at the parent's end.
static bool parent_has_bytes(Reader& parent)
{
    if (reader_available(parent) > 0) {
        return true;
    }
    // Nothing is kept, so this only rewinds the buffer: base 1000 with start and end at 500
    // becomes base 1500 with both at 0. Without it a full buffer would leave no room, and the
    // empty read would look like the parent's end.
    reader_slide(parent, parent.start);
    return reader_read(parent) > 0;
}

static std::uint32_t read_through(ReadSource& source, std::uint8_t* into, std::uint32_t room)
{
    // The length is tested first, so the parent isn't read on once its share is used up.
    if (source.remaining == 0 || !parent_has_bytes(*source.parent)) {
        return 0;
    }
    Reader& parent = *source.parent;
    // The smallest of three bounds: 1000 remaining, 300 in the parent and room for 4096 give 300.
    // A short count is not the end; only 0 is.
    const std::uint32_t count = capped(source.remaining, capped(reader_available(parent), room));
    std::memcpy(into, reader_here(parent), count);
    reader_consume(parent, count);
    source.remaining -= count;
    source.taken += count;
    return count;
}

// The parent's buffer is the input buffer and `into` the output: each call
// inflates what the parent holds until some bytes come, the stream ends or
// it cannot go on.
static std::uint32_t read_inflated(ReadSource& source, std::uint8_t* into, std::uint32_t room)
{
    Inflation& inflation = *source.inflation;
    z_stream& stream = inflation.stream;
    InflateBudget& budget = *inflation.budget;
    while (inflation.state == InflateState::running) {
        // Tested before each call, so zlib is never given an empty output because of the budget.
        if (budget.left == 0) {
            inflation.state = InflateState::refused;
            budget.spent = true;
            break;
        }
        if ((!source.open_length && source.remaining == 0) || !parent_has_bytes(*source.parent)) {
            inflation.state = InflateState::cut_short;
            break;
        }
        Reader& parent = *source.parent;
        // A known length keeps zlib from reaching past the entry's data. An open length offers all
        // the parent holds and relies on the stream to mark its own end.
        const std::uint32_t in = source.open_length
                                     ? reader_available(parent)
                                     : capped(source.remaining, reader_available(parent));
        const std::uint32_t out = capped(budget.left, room);
        stream.next_in = reader_here(parent);
        stream.avail_in = in;
        stream.next_out = into;
        stream.avail_out = out;
        const int status = inflate(&stream, Z_NO_FLUSH);
        const std::uint32_t used = in - stream.avail_in;
        const std::uint32_t made = out - stream.avail_out;
        // Only what zlib took is consumed: of 500 bytes offered with 120 left over, 380 go, and
        // the parent then stands on the first byte after them.
        reader_consume(parent, used);
        source.taken += used;
        source.remaining -= source.open_length ? 0 : used;
        budget.left -= made;
        if (status == Z_STREAM_END) {
            // Bytes made by this call are still returned; the new state stops the next one.
            inflation.state = InflateState::ended;
        } else if (status != Z_OK || (used == 0 && made == 0)) {
            // A call that neither takes nor makes bytes counts as damage too, or the loop could
            // spin forever.
            inflation.state = InflateState::damaged;
        }
        // Input may yield no output yet, as with a block's code tables. Returning 0 then would
        // read as the end, so the loop goes on.
        if (made > 0) {
            return made;
        }
    }
    return 0;
}

std::uint32_t reader_nested_source_read(ReadSource& source, std::uint8_t* into, std::uint32_t room)
{
    // An inflate call without output room could make no progress and mark a sound stream as
    // damaged.
    if (room == 0) {
        return 0;
    }
    switch (source.kind) {
    case SourceKind::range:
        return read_range(source, into, room);
    case SourceKind::through:
        return read_through(source, into, room);
    case SourceKind::inflate:
        return read_inflated(source, into, room);
    case SourceKind::file:
        break;
    }
    return 0;
}

std::uint32_t reader_inflate_start(Inflation* inflation, std::span<const std::uint8_t> in,
                                   std::uint8_t* out, std::uint32_t count, bool* wants_more)
{
    z_stream& stream = inflation->stream;
    // Inflates from memory alone, with no reader or budget, but takes over the shared zlib state,
    // so it must not run in the middle of an inflated source.
    inflateReset(&stream);
    stream.next_in = in.data();
    stream.avail_in = capped(in.size(), UINT32_MAX);
    stream.next_out = out;
    stream.avail_out = count;
    const int status = inflate(&stream, Z_NO_FLUSH);
    // More input is wanted only if all of it was used, room remains and the stream neither ended
    // nor failed: 50 of 64 bytes made with Z_OK and no input left sets the flag. Z_BUF_ERROR
    // covers a call without progress, such as one on empty input.
    const std::uint32_t made = count - stream.avail_out;
    *wants_more = made < count && stream.avail_in == 0 && (status == Z_OK || status == Z_BUF_ERROR);
    inflation->state = InflateState::ended;
    return made;
}
