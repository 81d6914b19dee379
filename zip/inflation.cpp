/*
 * Inflates raw deflate data, either as a byte source pulling from a parent reader or as a single
 * look at a buffer. inflation_source resets the zlib state and marks it running; each read then
 * feeds it the parent's buffered bytes, charges the output to the budget and records why it
 * stopped. One Inflation serves one source at a time, since a new source or a peek resets the
 * stream under the old one.
 */
#include "zip/inflation.h"

#include "zip/source_through.h"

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
    // Borrowed from inflation_source's caller; it must outlive the reads of that source.
    InflateBudget* budget;
};

Inflation* inflation_create()
{
    Inflation* inflation = new (std::nothrow) Inflation{};
    if (inflation == nullptr) {
        return nullptr;
    }
    // Negative window bits make zlib expect raw deflate without header or checksum.
    if (inflateInit2(&inflation->stream, -MAX_WBITS) != Z_OK) {
        delete inflation;
        return nullptr;
    }
    // Value initialisation would leave it running; ended marks it idle until a source is made.
    inflation->state = InflateState::ended;
    return inflation;
}

void inflation_release(Inflation* inflation)
{
    if (inflation != nullptr) {
        inflateEnd(&inflation->stream);
        delete inflation;
    }
}

InflateState inflation_state(const Inflation* inflation)
{
    return inflation->state;
}

// The size of a 64-bit count capped at `cap`.
static std::uint32_t capped(std::uint64_t count, std::uint32_t cap)
{
    return count < cap ? static_cast<std::uint32_t>(count) : cap;
}

// The parent's buffer is the input buffer and `into` the output: each call
// inflates what the parent holds until some bytes come, the stream ends or
// it cannot go on.
static std::uint32_t inflated_read(ByteSource& source, std::uint8_t* into, std::uint32_t room)
{
    if (room == 0) {
        return 0;
    }
    Inflation& inflation = *source.inflation;
    z_stream& stream = inflation.stream;
    InflateBudget& budget = *inflation.budget;
    // One pass may use input and make no output, such as a block header, so it repeats rather than
    // return an early 0.
    while (inflation.state == InflateState::running) {
        if (budget.left == 0) {
            inflation.state = InflateState::refused;
            budget.spent = true;
            break;
        }
        if ((!source.open_length && source.remaining == 0) ||
            !source_parent_has_bytes(*source.parent)) {
            inflation.state = InflateState::cut_short;
            break;
        }
        Reader& parent = *source.parent;
        const std::uint32_t in = source.open_length
                                     ? reader_available(parent)
                                     : capped(source.remaining, reader_available(parent));
        // With 100 bytes left in the budget and room for 4096, zlib may write only 100.
        const std::uint32_t out = capped(budget.left, room);
        stream.next_in = reader_here(parent);
        stream.avail_in = in;
        stream.next_out = into;
        stream.avail_out = out;
        const int status = inflate(&stream, Z_NO_FLUSH);
        const std::uint32_t used = in - stream.avail_in;
        const std::uint32_t made = out - stream.avail_out;
        // Only what zlib used is consumed, so at the stream's end the parent stands right behind
        // it.
        reader_consume(parent, used);
        source.taken += used;
        source.remaining -= source.open_length ? 0 : used;
        budget.left -= made;
        if (status == Z_STREAM_END) {
            // No progress despite input and output room counts as damage, which also keeps the
            // loop from spinning.
            inflation.state = InflateState::ended;
        } else if (status != Z_OK || (used == 0 && made == 0)) {
            inflation.state = InflateState::damaged;
        }
        // Bytes made in the pass that ended or broke the stream are still delivered; the next read
        // returns 0.
        if (made > 0) {
            source.position += made;
            return made;
        }
    }
    return 0;
}

static std::uint32_t inflated_read_at(ByteSource&, std::uint64_t, std::uint8_t*, std::uint32_t)
{
    // Inflated bytes come only in order, so a read at an offset delivers nothing.
    return 0;
}

constexpr SourceOps inflated_ops{inflated_read, inflated_read_at};

ByteSource inflation_source(Reader& parent, Inflation* inflation, std::uint64_t length,
                            bool open_length, InflateBudget* budget)
{
    ByteSource source{};
    source.ops = &inflated_ops;
    source.fd = -1;
    source.stream = true;
    source.parent = &parent;
    source.remaining = length;
    source.open_length = open_length;
    source.inflation = inflation;
    inflateReset(&inflation->stream);
    inflation->state = InflateState::running;
    inflation->budget = budget;
    return source;
}

std::uint32_t inflation_peek(Inflation* inflation, std::span<const std::uint8_t> in,
                             std::uint8_t* out, std::uint32_t count, bool* wants_more)
{
    z_stream& stream = inflation->stream;
    inflateReset(&stream);
    stream.next_in = in.data();
    stream.avail_in = capped(in.size(), UINT32_MAX);
    stream.next_out = out;
    stream.avail_out = count;
    // Z_BUF_ERROR here can just mean that the input ran out, so it does not rule out wanting more.
    const int status = inflate(&stream, Z_NO_FLUSH);
    const std::uint32_t made = count - stream.avail_out;
    *wants_more = made < count && stream.avail_in == 0 && (status == Z_OK || status == Z_BUF_ERROR);
    // Stops a source still holding this inflation from reading on with the reset stream.
    inflation->state = InflateState::ended;
    return made;
}
