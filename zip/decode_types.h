// Decode types: what a decoder is told of an entry and what one of its
// calls answers, shared by the decoders' operations (decode.h) and their
// parts. Plain records, no operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

struct Decoder;

// What the records say of the entry about to be decoded.
constexpr std::uint64_t decode_size_unknown = UINT64_MAX;
struct DecodeEntry {
    std::uint16_t flags;             // the general-purpose bit flags
    std::uint64_t compressed_size;   // or decode_size_unknown
    std::uint64_t uncompressed_size; // or decode_size_unknown
};

// LZMA, xz and zstd data that asks for a larger dictionary or window than
// this fails rather than taking the memory.
constexpr std::uint64_t decode_window_limit = std::uint64_t{1} << 28;

// How a call left the stream:
//  - going: `out` is full; call again with room, and with the bytes of `in`
//    not taken at the front of the next `in`.
//  - wants_input: every byte of `in` was taken and everything they hold was
//    made; the stream goes on. When `in` was the last of the data, the data
//    is cut off.
//  - ended: the stream is complete; the bytes of `in` not taken follow it.
//  - failed: the data is damaged, or asks for more than the decoder gives.
enum class DecodeState : std::uint8_t { going, wants_input, ended, failed };

struct DecodeStep {
    std::size_t taken; // from the front of `in`
    std::size_t made;  // at the front of `out`
    DecodeState state;
    // failed: the decoding library's own words (zlib's "invalid distance too
    // far back"), valid until the next call on the decoder.
    std::string_view why;
};

// Which of deflate's libraries a decoder may use (decode.h).
struct InflateLibraries {
    bool whole_buffer; // libdeflate
    bool isal;
};
