// Inflation: raw deflate data (no zlib or gzip wrapper), as ZIP stores it,
// inflated with zlib. A source of the inflated bytes of another reader's
// data (a deflated archive inside an archive, -R), and the look at the start
// of deflated data. zlib's state is made once and used again; the bytes all
// the sources under one top-level archive deliver come off one budget.
#pragma once

#include "zip/byte_source.h"
#include "zip/reader.h"

#include <cstdint>
#include <span>

// Inflated bytes the sources may still deliver; `spent` once one of them
// was refused for want of it.
struct InflateBudget {
    std::uint64_t left;
    bool spent;
};

// How an inflation stands.
enum class InflateState : std::uint8_t {
    running,
    ended,     // the deflate stream ended
    cut_short, // its compressed bytes, or the parent's, ran out before that
    damaged,   // the compressed data is no deflate stream
    refused,   // the budget was spent
};

// zlib's state, made once and used again: none when zlib cannot make it.
// Given back with inflation_release.
Inflation* inflation_create();
void inflation_release(Inflation* inflation);
InflateState inflation_state(const Inflation* inflation);

// The inflated bytes of the deflate stream at `parent`'s position: `length`
// compressed bytes, or as many as the stream takes when `open_length`. The
// bytes delivered come off `budget`; `inflation` is made ready for them.
ByteSource inflation_source(Reader& parent, Inflation* inflation, std::uint64_t length,
                            bool open_length, InflateBudget* budget);

// Inflates the start of the raw deflate data `in` into `out` (at most
// `count` bytes), `inflation` made ready first; the bytes made. Sets
// *wants_more when all of `in` was used before `count` bytes came and the
// stream goes on.
std::uint32_t inflation_peek(Inflation* inflation, std::span<const std::uint8_t> in,
                             std::uint8_t* out, std::uint32_t count, bool* wants_more);
