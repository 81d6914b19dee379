// Parts of the decoders: the record every decoder is, and each family's
// operations. Internal to the decoders: decode.cpp calls the families and
// keeps the fields every decoder has; a family changes its own fields, the
// library's name and, through decoder_fail, the failure.
#pragma once

#include "zip/decode.h"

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

// Each family: make its library state (false when memory ran out), release
// it, ready it for an entry (decoder.entry is set), and run as decoder_run
// with `out` not empty and the entry neither ended nor failed.
bool decoder_deflate_create(Decoder& decoder);
void decoder_deflate_release(Decoder& decoder);
Status decoder_deflate_begin(Decoder& decoder);
DecodeStep decoder_deflate_run(Decoder& decoder, std::span<const std::uint8_t> in, bool in_ends,
                               std::span<std::uint8_t> out);

bool decoder_bzip2_create(Decoder& decoder);
void decoder_bzip2_release(Decoder& decoder);
Status decoder_bzip2_begin(Decoder& decoder);
DecodeStep decoder_bzip2_run(Decoder& decoder, std::span<const std::uint8_t> in,
                             std::span<std::uint8_t> out);

// LZMA (with the ZIP header in front) and xz share one liblzma stream.
bool decoder_lzma_create(Decoder& decoder);
void decoder_lzma_release(Decoder& decoder);
Status decoder_lzma_begin(Decoder& decoder);
DecodeStep decoder_lzma_run(Decoder& decoder, std::span<const std::uint8_t> in, bool in_ends,
                            std::span<std::uint8_t> out);

bool decoder_zstd_create(Decoder& decoder);
void decoder_zstd_release(Decoder& decoder);
Status decoder_zstd_begin(Decoder& decoder);
DecodeStep decoder_zstd_run(Decoder& decoder, std::span<const std::uint8_t> in,
                            std::span<std::uint8_t> out);
