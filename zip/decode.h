// Decoders of members' data: one per ZIP method, made once and used again
// for entry after entry, each owned by whoever made it (one caller, one
// thread at a time). A decoder holds only its library's state, bounded per
// method, never an entry whole: the bytes come and go through the caller's
// spans. It prints nothing and reads no file; the one thing it loads is
// ISA-L's library, through platform/loader.h, when a deflate decoder is made.
#pragma once

#include "platform/status.h"
#include "zip/decode_types.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// Whether `method` has a decoder: stored 0, deflate 8, bzip2 12, LZMA 14,
// zstd 93, xz 95.
bool decoder_supports(std::uint16_t method);
// A new decoder for `method`, released with decoder_release; null when the
// method has none or memory ran out.
Decoder* decoder_create(std::uint16_t method);
void decoder_release(Decoder* decoder);

// Readies `decoder` for the data of a new entry, whatever it was doing; not
// ok (ENOMEM) when its library cannot start.
Status decoder_begin(Decoder& decoder, const DecodeEntry& entry);

// Decodes from the front of `in` into the front of `out`, which must not be
// empty; `in_ends` says that no data follows `in`. Never reads or writes
// outside the spans. Each call takes or makes bytes, or reports wants_input,
// ended or failed; once ended or failed it reports the same until the next
// decoder_begin.
DecodeStep decoder_run(Decoder& decoder, std::span<const std::uint8_t> in, bool in_ends,
                       std::span<std::uint8_t> out);

// The library that decoded the present entry so far ("libdeflate", "ISA-L",
// "zlib", "libbz2", "liblzma", "libzstd"; "copy" for stored data; "" before
// the first call).
std::string_view decoder_library(const Decoder& decoder);

// Deflate only: which of its libraries a decoder may use. By default all:
// libdeflate when an entry comes whole (all of its data in one `in`, room in
// `out` for the size the records give), else ISA-L where libisal loads, else
// zlib. Benchmarks and tests narrow the choice to compare them; zlib stays.
void decoder_choose_inflate(Decoder& decoder, InflateLibraries allowed);
