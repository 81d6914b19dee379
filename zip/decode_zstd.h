// Decoder family, zstd (method 93), through libzstd. Each family makes its
// library's state (false when memory ran out), releases it, readies it for an
// entry (decoder.entry is set) and runs as decoder_run with `out` not empty and
// the entry neither ended nor failed.
#pragma once

#include "zip/decoder_state.h"

bool decoder_zstd_create(Decoder& decoder);
void decoder_zstd_release(Decoder& decoder);
Status decoder_zstd_begin(Decoder& decoder);
DecodeStep decoder_zstd_run(Decoder& decoder, std::span<const std::uint8_t> in,
                            std::span<std::uint8_t> out);
