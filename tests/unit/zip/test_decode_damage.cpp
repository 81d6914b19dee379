// The decoders on damaged and hostile data: a flipped byte anywhere fails
// or changes what comes out, data cut short wants more input at its end (the
// caller's cut-off), a bomb never writes past `out`, data asking for more
// memory than the limit fails, and the failures come in the libraries' own
// words.
#include "support/decode_runs.h"
#include "support/encoders.h"
#include "zip/decode.h"

#include <algorithm>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>
#include <zlib.h>

namespace
{

using decode_runs::Bytes;
using decode_runs::decode;
using decode_runs::sized;
namespace enc = encoders;

struct DecoderDeleter {
    void operator()(Decoder* decoder) const
    {
        decoder_release(decoder);
    }
};
using DecoderHandle = std::unique_ptr<Decoder, DecoderDeleter>;

// Every compressing method; `checked` when its data carries a check of the
// output (bzip2's CRCs, xz's CRC-64, zstd's checksum as ZIP writers set
// it), and `loose` for the header bytes that do not reach the output (LZMA's
// version and a dictionary larger than the data; bzip2's block size).
struct Method {
    const char* name;
    std::uint16_t method;
    std::uint16_t flags;
    bool checked;
    std::vector<std::size_t> loose;
};
const Method methods[] = {
    {"deflate", enc::deflated, 0, false, {}},
    {"bzip2", enc::bzip2, 0, true, {3}},
    {"lzma-marker", enc::lzma, enc::lzma_end_marker, false, {0, 1, 5, 6, 7, 8}},
    {"lzma", enc::lzma, 0, false, {0, 1, 5, 6, 7, 8}},
    {"zstd", enc::zstd, 0, true, {}},
    {"xz", enc::xz, 0, true, {}},
};

bool isal_installed()
{
    void* library = dlopen("libisal.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) {
        dlclose(library);
    }
    return library != nullptr;
}

} // namespace

// The outcome a caller would see: failed, cut off, or ended with other bytes
// or another length, or at another place than the records' size. Where a
// code has room for the same output written two ways a flip may give it
// back, rarely; data with a check of its own never ends with other bytes.
TEST(DecodeDamage, AFlippedByteFailsOrChangesTheOutput)
{
    const Bytes data = enc::mixed_text(3000, 21);
    for (const Method& method : methods) {
        SCOPED_TRACE(method.name);
        const DecoderHandle decoder(decoder_create(method.method));
        ASSERT_NE(decoder, nullptr);
        const Bytes packed = method.method == enc::zstd
                                 ? enc::zstd_compress(data, true)
                                 : enc::compress(method.method, method.flags, data);
        std::size_t trials = 0;
        std::size_t same = 0;
        std::size_t other = 0;
        for (std::size_t at = 0; at < packed.size(); ++at) {
            if (std::find(method.loose.begin(), method.loose.end(), at) != method.loose.end()) {
                continue;
            }
            for (const std::uint8_t flip : {0x01, 0x80, 0xFF}) {
                Bytes damaged = packed;
                damaged[at] ^= flip;
                const auto outcome = decode(*decoder, sized(method.flags, packed.size(), 3000),
                                            damaged, SIZE_MAX, 8192);
                ++trials;
                if (outcome.state == DecodeState::ended) {
                    const bool as_before = outcome.made == data && outcome.taken == packed.size();
                    same += as_before ? 1 : 0;
                    other += as_before ? 0 : 1;
                }
            }
        }
        EXPECT_LE(same * 100, trials) << same << " of " << trials << " flips decoded as before";
        if (method.checked) {
            EXPECT_EQ(other, 0u) << "flips that the data's check let through";
        }
    }
}

// The data's own check, damaged while the data is sound: xz's CRC-64 in
// front of its index (whose size the stream footer gives), zstd's checksum
// closing the frame, bzip2's stream CRC in its last bytes.
TEST(DecodeDamage, ACheckThatDisagreesWithSoundDataFails)
{
    const Bytes data = enc::mixed_text(3000, 25);
    const Bytes xz = enc::xz_compress(data);
    const std::size_t index = (xz[xz.size() - 8] + 1u) * 4;
    struct Case {
        const char* what;
        std::uint16_t method;
        Bytes packed;
        std::size_t from, to; // the check's bytes
    };
    const Case cases[] = {
        {"xz", enc::xz, xz, xz.size() - 12 - index - 8, xz.size() - 12 - index},
        {"zstd", enc::zstd, enc::zstd_compress(data, true), 4, 0},
        {"bzip2", enc::bzip2, enc::bzip2_compress(data), 4, 1},
    };
    for (const Case& one : cases) {
        const DecoderHandle decoder(decoder_create(one.method));
        ASSERT_NE(decoder, nullptr);
        // zstd's and bzip2's counted back from the end.
        const std::size_t from = one.to < one.from ? one.packed.size() - one.from : one.from;
        const std::size_t to = one.to < one.from ? one.packed.size() - one.to : one.to;
        for (std::size_t at = from; at < to; ++at) {
            SCOPED_TRACE(std::string(one.what) + " byte " + std::to_string(at));
            Bytes damaged = one.packed;
            damaged[at] ^= 0x10;
            const auto outcome =
                decode(*decoder, sized(0, damaged.size(), data.size()), damaged, SIZE_MAX, 8192);
            EXPECT_EQ(outcome.state, DecodeState::failed);
        }
    }
}

TEST(DecodeDamage, DataCutShortWantsMoreAtItsEnd)
{
    const Bytes data = enc::mixed_text(300000, 22);
    const Method stored{"stored", enc::stored, 0, false, {}};
    for (const Method& method : methods) {
        for (const Method& each : {method, stored}) {
            const DecoderHandle decoder(decoder_create(each.method));
            ASSERT_NE(decoder, nullptr);
            const Bytes packed = enc::compress(each.method, each.flags, data);
            for (const std::size_t keep : {std::size_t{0}, std::size_t{1}, std::size_t{5},
                                           std::size_t{9}, packed.size() / 3, packed.size() - 1}) {
                for (const std::size_t piece : {std::size_t{4096}, SIZE_MAX}) {
                    SCOPED_TRACE(std::string(each.name) + " keeping " + std::to_string(keep) +
                                 " in pieces of " + std::to_string(piece));
                    const Bytes cut(packed.begin(), packed.begin() + keep);
                    const auto outcome = decode(*decoder, sized(each.flags, packed.size(), 300000),
                                                cut, piece, 1 << 20);
                    EXPECT_EQ(outcome.state, DecodeState::wants_input) << outcome.why;
                    EXPECT_EQ(outcome.taken, keep);
                    EXPECT_TRUE(std::equal(outcome.made.begin(), outcome.made.end(), data.begin()));
                }
            }
        }
    }
}

// 64 MiB of zeros in a few KB. The records say so, or lie that it is 10
// bytes, which an `out` of 4096 holds whole; the output stops at 1 MiB.
// decode() checks that no call writes outside its `out`.
TEST(DecodeDamage, ABombNeverWritesPastOut)
{
    const Bytes zeros(64 << 20, 0);
    for (const Method& method : methods) {
        const DecoderHandle decoder(decoder_create(method.method));
        ASSERT_NE(decoder, nullptr);
        const Bytes packed = enc::compress(method.method, method.flags, zeros);
        EXPECT_LT(packed.size(), 1u << 20);
        for (const std::uint64_t said : {std::uint64_t{64} << 20, std::uint64_t{10}}) {
            SCOPED_TRACE(std::string(method.name) + " said to be " + std::to_string(said));
            const auto outcome = decode(*decoder, sized(method.flags, packed.size(), said), packed,
                                        SIZE_MAX, 4096, 1 << 20);
            // LZMA without a marker ends at the size: a false one fails it.
            if (said > 10 || method.method != enc::lzma || method.flags != 0) {
                EXPECT_NE(outcome.state, DecodeState::failed) << outcome.why;
            }
            EXPECT_TRUE(outcome.made == Bytes(outcome.made.size(), 0));
        }
    }
}

// A dictionary or window past decode_window_limit: LZMA's in its
// properties (kept when an end marker ends the data, cut to the size when
// the size does), xz's in its block header, zstd's in its frame header.
TEST(DecodeDamage, DataAskingForTooMuchMemoryFails)
{
    const Bytes data = enc::mixed_text(5000, 23);
    struct Case {
        const char* what;
        std::uint16_t method;
        std::uint16_t flags;
        Bytes packed;
        bool decodes;
    };
    // Magic, frame header descriptor, then the window descriptor: 2^(10+21).
    Bytes zstd_packed = enc::zstd_unsized(data);
    zstd_packed[5] = 21 << 3;
    const Case cases[] = {
        {"lzma, marker, 4 GiB", enc::lzma, enc::lzma_end_marker,
         enc::lzma_zip(data, true, 0xFFFFFFFF), false},
        {"lzma, sized, 4 GiB", enc::lzma, 0, enc::lzma_zip(data, false, 0xFFFFFFFF), true},
        {"xz, 4 GiB", enc::xz, 0, enc::xz_with_dictionary_code(data, 40), false},
        {"zstd, 2 GiB", enc::zstd, 0, zstd_packed, false},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        const DecoderHandle decoder(decoder_create(one.method));
        ASSERT_NE(decoder, nullptr);
        const auto outcome = decode(*decoder, sized(one.flags, one.packed.size(), data.size()),
                                    one.packed, SIZE_MAX, 1 << 16);
        if (one.decodes) {
            EXPECT_EQ(outcome.state, DecodeState::ended) << outcome.why;
            EXPECT_TRUE(outcome.made == data);
        } else {
            EXPECT_EQ(outcome.state, DecodeState::failed);
            EXPECT_TRUE(outcome.made.empty());
        }
    }
}

// Deflate's fixed-code block that opens with a match 1 byte back.
Bytes match_before_any_output()
{
    // Bits from the lowest: final block, fixed codes (01), then length
    // symbol 257 (code 0000001, sent from its highest bit) and distance
    // code 0 (00000), then the end of the block (0000000).
    const char* bits = "1"
                       "10"
                       "0000001"
                       "00000"
                       "0000000";
    Bytes bytes;
    int count = 0;
    for (const char* bit = bits; *bit != '\0'; ++bit, ++count) {
        if (count % 8 == 0) {
            bytes.push_back(0);
        }
        bytes.back() = static_cast<std::uint8_t>(bytes.back() | (*bit - '0') << (count % 8));
    }
    return bytes;
}

TEST(DecodeDamage, FailuresComeInTheLibrariesOwnWords)
{
    const Bytes data = enc::mixed_text(1000, 24);
    Bytes bad_lzma = enc::lzma_zip(data, true);
    bad_lzma[2] = 6;
    struct Case {
        const char* what;
        std::uint16_t method;
        std::uint16_t flags;
        Bytes packed;
        std::uint64_t size;
        InflateLibraries allowed;
        std::string words;
    };
    const InflateLibraries all{true, true};
    const Bytes distance = match_before_any_output();
    const Bytes garbage(100, 0x5A);
    std::vector<Case> cases = {
        {"deflate, whole", enc::deflated, 0, distance, 3, all, "invalid distance too far back"},
        {"deflate, zlib",
         enc::deflated,
         0,
         distance,
         3,
         {false, false},
         "invalid distance too far back"},
        {"bzip2", enc::bzip2, 0, garbage, 3, all, "bad magic number (no bzip2 data)"},
        {"xz", enc::xz, 0, garbage, 3, all, "file format not recognized"},
        {"zstd", enc::zstd, 0, garbage, 3, all, "Unknown frame descriptor"},
        {"lzma, header", enc::lzma, enc::lzma_end_marker, bad_lzma, 1000, all,
         "LZMA properties of 6 bytes, not 5"},
        {"lzma, no end", enc::lzma, 0, enc::lzma_zip(data, false), decode_size_unknown, all,
         "LZMA data with neither an end marker nor a size"},
    };
    if (isal_installed()) {
        cases.push_back({"deflate, ISA-L",
                         enc::deflated,
                         0,
                         distance,
                         3,
                         {false, true},
                         "invalid lookback distance"});
    }
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        const DecoderHandle decoder(decoder_create(one.method));
        ASSERT_NE(decoder, nullptr);
        decoder_choose_inflate(*decoder, one.allowed);
        const auto outcome = decode(*decoder, sized(one.flags, one.packed.size(), one.size),
                                    one.packed, SIZE_MAX, 4096);
        EXPECT_EQ(outcome.state, DecodeState::failed);
        EXPECT_EQ(outcome.why, one.words);
    }
}
