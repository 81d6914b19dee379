/*
 * Marks the decoder failed and returns the matching step, both with the same words.
 */
#include "zip/decoder_state.h"

#include <cstring>

DecodeStep decoder_fail(Decoder& decoder, std::string_view why, std::size_t taken, std::size_t made)
{
    decoder.state = DecodeState::failed;
    decoder.why = why;
    return DecodeStep{taken, made, DecodeState::failed, why};
}
