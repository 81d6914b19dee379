// Runs a decoder over compressed bytes the way a caller would: the data in
// pieces of one size, each handed with the bytes not taken before it in
// front, into an output span of another size that lies inside a larger
// buffer whose bytes around it must stay as they were. Every call is checked
// against the contract of zip/decode.h as it returns.
#pragma once

#include "zip/decode.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace decode_runs
{

using Bytes = std::vector<std::uint8_t>;

struct Outcome {
    DecodeState state; // ended, failed, or wants_input with the last piece handed
    std::string why;
    Bytes made;
    std::size_t taken; // all calls' together
    std::string library;
};

constexpr std::uint8_t guard_byte = 0xA5;
constexpr std::size_t guard_bytes = 64;

// Decodes `data` as one entry. `in_piece` bytes at most go to a call (the
// rest of the data when larger); `out_piece` is the room of each call. Stops
// at `most_made` bytes of output, as ended.
inline Outcome decode(Decoder& decoder, const DecodeEntry& entry, const Bytes& data,
                      std::size_t in_piece, std::size_t out_piece, std::size_t most_made = SIZE_MAX)
{
    Outcome outcome{DecodeState::going, "", {}, 0, ""};
    EXPECT_TRUE(decoder_begin(decoder, entry).ok());
    Bytes room(guard_bytes + out_piece + guard_bytes, guard_byte);
    const std::span<std::uint8_t> out(room.data() + guard_bytes, out_piece);
    // Every call moves or ends, so there are no more calls than bytes in and out.
    std::size_t calls_left = 2 * (data.size() + std::min(most_made, std::size_t{1} << 40)) + 64;
    for (;;) {
        const std::size_t count = std::min(in_piece, data.size() - outcome.taken);
        const bool in_ends = outcome.taken + count == data.size();
        const std::span<const std::uint8_t> in(data.data() + outcome.taken, count);
        const DecodeStep step = decoder_run(decoder, in, in_ends, out);
        EXPECT_LE(step.taken, in.size());
        EXPECT_LE(step.made, out.size());
        for (std::size_t i = 0; i < guard_bytes; ++i) {
            EXPECT_EQ(room[i], guard_byte) << "written before `out`";
            EXPECT_EQ(room[guard_bytes + out_piece + i], guard_byte) << "written past `out`";
        }
        outcome.taken += std::min(step.taken, in.size());
        outcome.made.insert(outcome.made.end(), out.begin(),
                            out.begin() + std::min(step.made, out.size()));
        outcome.state = step.state;
        outcome.library = std::string(decoder_library(decoder));
        if (step.state == DecodeState::failed) {
            outcome.why = std::string(step.why);
            EXPECT_FALSE(outcome.why.empty());
            return outcome;
        }
        if (step.state == DecodeState::ended || outcome.made.size() >= most_made) {
            return outcome;
        }
        if (step.state == DecodeState::going) {
            EXPECT_TRUE(step.taken > 0 || step.made > 0) << "a call that neither moved nor ended";
            EXPECT_EQ(step.made, out.size()) << "going with room left in `out`";
        } else {
            EXPECT_EQ(step.taken, in.size()) << "wants input with input left";
            if (in_ends) {
                return outcome;
            }
        }
        if (--calls_left == 0) {
            ADD_FAILURE() << "the decoder did not come to an end";
            return outcome;
        }
    }
}

inline DecodeEntry sized(std::uint16_t flags, std::size_t compressed, std::size_t uncompressed)
{
    return DecodeEntry{flags, compressed, uncompressed};
}

} // namespace decode_runs
