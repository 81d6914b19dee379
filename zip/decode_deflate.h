// Decoder family, deflate: libdeflate for an entry that comes whole, ISA-L for
// streams, zlib where ISA-L is missing or to tell damaged data's words. Each
// family makes its library's state (false when memory ran out), releases it,
// readies it for an entry (decoder.entry is set) and runs as decoder_run with
// `out` not empty and the entry neither ended nor failed.
#pragma once

#include "zip/decoder_state.h"

bool decoder_deflate_create(Decoder& decoder);
void decoder_deflate_release(Decoder& decoder);
Status decoder_deflate_begin(Decoder& decoder);
DecodeStep decoder_deflate_run(Decoder& decoder, std::span<const std::uint8_t> in, bool in_ends,
                               std::span<std::uint8_t> out);
