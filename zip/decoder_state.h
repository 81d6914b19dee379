// Decoder state: the record every decoder is, for the decoders' parts:
// decode.cpp keeps the fields every decoder has and calls the families
// (decode_deflate.h, decode_bzip2.h, decode_lzma.h, decode_zstd.h); a family
// changes its own fields, the library's name and, through decoder_fail, the
// failure.
#pragma once

#include "platform/status.h"
#include "zip/decode_types.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

struct libdeflate_decompressor;
struct inflate_state;
struct IsalCalls;
typedef struct ZSTD_DCtx_s ZSTD_DCtx;

enum class DecodeFamily : std::uint8_t { stored, deflate, bzip2, lzma, xz, zstd };

// The ZIP LZMA header: version (2 bytes), properties size (2), properties (5).
constexpr std::uint8_t lzma_zip_header_bytes = 9;

struct Decoder {
    DecodeFamily family;
    DecodeEntry entry;
    bool begun;
    bool started;      // the entry's first call came
    DecodeState state; // ended or failed once the entry is done; else going
    std::string_view library;
    std::string_view why;
    char words[96];            // failure words made up here
    std::uint64_t taken_total; // of the entry's data so far

    // deflate
    InflateLibraries allowed;
    bool use_isal; // for the present entry's stream
    libdeflate_decompressor* whole;
    const IsalCalls* isal_calls;
    inflate_state* isal;
    // Bytes at the front of the next `in` that ISA-L read ahead already: not
    // reported as taken, so that they are not taken twice.
    std::size_t isal_held;
    z_stream zlib;
    bool zlib_open;

    bz_stream bzip2;
    bool bzip2_open;

    lzma_stream lzma; // LZMA and xz
    bool lzma_open;
    bool lzma_finishing; // in_ends came: liblzma is told so from then on
    std::uint8_t lzma_header[lzma_zip_header_bytes];
    std::uint8_t lzma_header_have;

    ZSTD_DCtx* zstd;
};

// A failure with `why`, after `taken` and `made` bytes.
DecodeStep decoder_fail(Decoder& decoder, std::string_view why, std::size_t taken,
                        std::size_t made);
