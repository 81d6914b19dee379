// Decoder family, LZMA (method 14, with the ZIP LZMA header in front) and xz
// (method 95), which share one liblzma stream. Each family makes its library's
// state (false when memory ran out), releases it, readies it for an entry
// (decoder.entry is set) and runs as decoder_run with `out` not empty and the
// entry neither ended nor failed.
#pragma once

#include "zip/decoder_state.h"

bool decoder_lzma_create(Decoder& decoder);
void decoder_lzma_release(Decoder& decoder);
Status decoder_lzma_begin(Decoder& decoder);
DecodeStep decoder_lzma_run(Decoder& decoder, std::span<const std::uint8_t> in, bool in_ends,
                            std::span<std::uint8_t> out);
