// The decoders on sound data: every method's round trip at sizes from none
// to several MB through small, odd and whole spans; the end of each stream
// found to the byte with what follows it left; deflate through each of its
// libraries; one decoder used for entry after entry; and the methods
// without a decoder.
#include "support/decode_runs.h"
#include "support/encoders.h"
#include "zip/decode.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace
{

using decode_runs::Bytes;
using decode_runs::decode;
using decode_runs::sized;
namespace enc = encoders;

// One row of the table the tests run through. The flags go both to the encoder and into the entry
// the decoder gets, so the two sides agree on whether an LZMA stream carries its end marker.
struct Method {
    const char* name;
    std::uint16_t method;
    std::uint16_t flags;
};

// LZMA twice: with its end marker, and ended by the size alone.
const Method methods[] = {
    {"stored", enc::stored, 0}, {"deflate", enc::deflated, 0},
    {"bzip2", enc::bzip2, 0},   {"lzma-marker", enc::lzma, enc::lzma_end_marker},
    {"lzma", enc::lzma, 0},     {"zstd", enc::zstd, 0},
    {"xz", enc::xz, 0},
};

// Lets a `unique_ptr` own a decoder, which must go back through `decoder_release`. The pointer
// does not call this for null, so a failed creation needs no care here.
struct DecoderDeleter {
    void operator()(Decoder* decoder) const
    {
        decoder_release(decoder);
    }
};
using DecoderHandle = std::unique_ptr<Decoder, DecoderDeleter>;

// A null decoder is recorded as a failure but still returned, since the check does not stop the
// test. Callers therefore assert on the handle before they dereference it.
DecoderHandle make(std::uint16_t method)
{
    DecoderHandle decoder(decoder_create(method));
    EXPECT_NE(decoder, nullptr) << "method " << method;
    return decoder;
}

// Asks the loader itself, so the expectations follow the machine the test runs on. `RTLD_NOW`
// resolves the symbols at once, so a library that cannot be fully bound counts as not installed.
// After the close the pointer is only compared with null.
bool isal_installed()
{
    void* library = dlopen("libisal.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library != nullptr) {
        dlclose(library);
    }
    return library != nullptr;
}

// The most input offered and the most output room given at a time. `SIZE_MAX` for the input hands
// over the whole stream at once.
struct Spans {
    std::size_t in;
    std::size_t out;
};

// Sizes: none, one byte, one byte past an output span of 4096, past one of
// 64 KiB, and several MB. The smallest spans only for the smaller sizes.
void expect_round_trips(Decoder& decoder, const Method& method, const char* library = nullptr)
{
    const std::size_t sizes[] = {0, 1, 4097, 65537, 5 * 1024 * 1024 + 3};
    const Spans spans[] = {{1, 1}, {7, 13}, {4093, 4096}, {65536, 65536}, {SIZE_MAX, 8 << 20}};
    for (const std::size_t size : sizes) {
        const Bytes data = enc::mixed_text(size, static_cast<std::uint32_t>(size));
        const Bytes packed = enc::compress(method.method, method.flags, data);
        for (const Spans span : spans) {
            // Only the size of 5 MiB and 3 bytes is above the limit, and it skips the spans {1, 1}
            // and {7, 13}. One byte of room at a time would take more than five million steps for
            // it.
            if (size > 65537 && span.out < 4096) {
                continue;
            }
            SCOPED_TRACE(std::string(method.name) + " size " + std::to_string(size) + " in " +
                         std::to_string(span.in) + " out " + std::to_string(span.out));
            const auto outcome = decode(decoder, sized(method.flags, packed.size(), size), packed,
                                        span.in, span.out);
            EXPECT_EQ(outcome.state, DecodeState::ended) << outcome.why;
            // Output that matches is not enough: the whole packed stream must be used up too, even
            // where the data is empty.
            EXPECT_EQ(outcome.taken, packed.size());
            EXPECT_TRUE(outcome.made == data) << "made " << outcome.made.size();
            if (library != nullptr) {
                EXPECT_EQ(outcome.library, library);
            }
        }
    }
}

} // namespace

// Each method keeps one decoder for its 23 runs, 25 pairs of size and span less the two skipped
// ones. State left over from one run would therefore show in the next.
TEST(Decode, EveryMethodRoundTripsThroughEverySpan)
{
    for (const Method& method : methods) {
        const DecoderHandle decoder = make(method.method);
        ASSERT_NE(decoder, nullptr);
        expect_round_trips(*decoder, method);
    }
}

TEST(Decode, DeflateRoundTripsThroughEachOfItsLibraries)
{
    const Method deflate{"deflate", enc::deflated, 0};
    const DecoderHandle decoder = make(enc::deflated);
    ASSERT_NE(decoder, nullptr);
    // The choice is made once and holds for the entries that follow. With the first flag off, even
    // the span that hands over everything at once goes through zlib, where the test below expects
    // libdeflate by default.
    decoder_choose_inflate(*decoder, InflateLibraries{false, false});
    expect_round_trips(*decoder, deflate, "zlib");
    // The zlib half has already run by now, so a machine without ISA-L still checks that much
    // before the skip.
    if (!isal_installed()) {
        GTEST_SKIP() << "libisal.so.2 is not installed: deflate streams go through zlib";
    }
    decoder_choose_inflate(*decoder, InflateLibraries{false, true});
    expect_round_trips(*decoder, deflate, "ISA-L");
}

TEST(Decode, DeflateTakesTheFastestLibraryThatServes)
{
    const Bytes data = enc::mixed_text(100000, 5);
    const Bytes packed = enc::deflate_raw(data);
    const DecoderHandle decoder = make(enc::deflated);
    ASSERT_NE(decoder, nullptr);
    const std::string stream_library = isal_installed() ? "ISA-L" : "zlib";
    struct Case {
        const char* what;
        DecodeEntry entry;
        std::size_t in, out;
        std::string library;
    };
    // libdeflate is expected only where the whole input comes at once, the uncompressed size is
    // known and the output has room for all of it. The last three cases each break one of these:
    // 4096 bytes of input at a time, room for 99,999 of 100,000 bytes, and an unknown size despite
    // room for 1,048,576. Each must still decode fully through the stream library.
    const Case cases[] = {
        {"whole, sizes known", sized(0, packed.size(), data.size()), SIZE_MAX, data.size(),
         "libdeflate"},
        {"whole, in_ends alone says so", sized(0, decode_size_unknown, data.size()), SIZE_MAX,
         data.size() + 9, "libdeflate"},
        {"in pieces", sized(0, packed.size(), data.size()), 4096, data.size(), stream_library},
        {"out too small", sized(0, packed.size(), data.size()), SIZE_MAX, data.size() - 1,
         stream_library},
        {"size unknown", sized(0, packed.size(), decode_size_unknown), SIZE_MAX, 1 << 20,
         stream_library},
    };
    for (const Case& one : cases) {
        SCOPED_TRACE(one.what);
        const auto outcome = decode(*decoder, one.entry, packed, one.in, one.out);
        EXPECT_EQ(outcome.state, DecodeState::ended);
        EXPECT_TRUE(outcome.made == data);
        EXPECT_EQ(outcome.library, one.library);
    }
}

// A streamed entry: sizes unknown (LZMA without a marker knows its size),
// the descriptor's bytes behind the data. Output spans from 1 to 64 bytes
// stop ISA-L at every place near the end, with bytes read ahead.
TEST(Decode, TheEndIsFoundToTheByteWithWhatFollowsLeft)
{
    // Shaped like a data descriptor with its signature: four bytes and three 32-bit values. A
    // decoder that counted bytes it had merely read ahead would report up to 16 too many as taken.
    const Bytes descriptor = {'P', 'K', 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Spans spans[] = {{1, 1}, {3, 5}, {9, 2}, {1000, 7}, {SIZE_MAX, 1 << 20}};
    for (const Method& method : methods) {
        const DecoderHandle decoder = make(method.method);
        ASSERT_NE(decoder, nullptr);
        const Bytes data = enc::mixed_text(3000, 11);
        Bytes packed = enc::compress(method.method, method.flags, data);
        const std::size_t length = packed.size();
        packed.insert(packed.end(), descriptor.begin(), descriptor.end());
        const bool needs_size = method.method == enc::lzma && method.flags == 0;
        // Stored data has no end mark of its own, so nothing in the bytes could tell it from the
        // descriptor. It is the one method here that is given its compressed size.
        const bool sized_by_records = method.method == enc::stored;
        const DecodeEntry entry =
            sized(method.flags, sized_by_records ? length : decode_size_unknown,
                  needs_size ? data.size() : decode_size_unknown);
        for (const Spans span : spans) {
            // Only the span with one byte of output is widened, through every room from 1 to 64.
            // For the others the limit equals the start, so they run once, which makes 68 runs for
            // each method.
            for (std::size_t out = span.out; out <= (span.out == 1 ? 64 : span.out); ++out) {
                SCOPED_TRACE(std::string(method.name) + " in " + std::to_string(span.in) + " out " +
                             std::to_string(out));
                const auto outcome = decode(*decoder, entry, packed, span.in, out);
                EXPECT_EQ(outcome.state, DecodeState::ended) << outcome.why;
                EXPECT_EQ(outcome.taken, length);
                EXPECT_TRUE(outcome.made == data);
            }
        }
    }
}

TEST(Decode, StoredDataEndsAtItsSizeOrWithTheData)
{
    const Bytes data = enc::mixed_text(20, 3);
    const DecoderHandle decoder = make(enc::stored);
    ASSERT_NE(decoder, nullptr);
    struct Case {
        std::uint64_t compressed, uncompressed;
        std::size_t taken;
    };
    // The compressed size counts (the bytes the data takes in the archive);
    // the uncompressed one where it alone is known; else all that comes.
    const Case cases[] = {{10, 12, 10},
                          {decode_size_unknown, 12, 12},
                          {decode_size_unknown, decode_size_unknown, 20},
                          {0, 0, 0}};
    for (const Case& one : cases) {
        SCOPED_TRACE(one.taken);
        const auto outcome =
            decode(*decoder, sized(0, one.compressed, one.uncompressed), data, 7, 5);
        EXPECT_EQ(outcome.state, DecodeState::ended);
        // With 10 compressed and 12 uncompressed, ten bytes are taken and the entry ends without a
        // failure, though the other size promises two more. With both sizes unknown the end of the
        // input, at 20 bytes, is a sound end too.
        EXPECT_EQ(outcome.taken, one.taken);
        EXPECT_TRUE(outcome.made == Bytes(data.begin(), data.begin() + one.taken));
    }
}

// Entry after entry on one decoder: one left half done, one damaged, then a
// sound one decodes as if it came first; a finished entry reports its end
// again, a failed one its failure.
TEST(Decode, OneDecoderServesEntryAfterEntry)
{
    for (const Method& method : methods) {
        SCOPED_TRACE(method.name);
        const DecoderHandle decoder = make(method.method);
        ASSERT_NE(decoder, nullptr);
        const Bytes first = enc::mixed_text(200000, 1);
        const Bytes second = enc::mixed_text(70000, 2);
        const Bytes packed_first = enc::compress(method.method, method.flags, first);
        const Bytes packed_second = enc::compress(method.method, method.flags, second);
        // The last argument breaks the run off once half of the data is made. The last step may go
        // past that mark, so the check below asks for at least half.
        auto half = decode(*decoder, sized(method.flags, packed_first.size(), first.size()),
                           packed_first, 1000, 1000, first.size() / 2);
        EXPECT_GE(half.made.size(), first.size() / 2);
        // Any bytes are sound as stored data, so damage can be tried only on the other methods.
        if (method.method != enc::stored) {
            Bytes damaged(packed_first.size() / 3, 0xFF);
            const auto bad = decode(*decoder, sized(method.flags, damaged.size(), first.size()),
                                    damaged, SIZE_MAX, 4096);
            EXPECT_NE(bad.state, DecodeState::ended);
            // Damaged input need not fail outright; the check above asks only that it does not end
            // well. Where it did fail, another call with no input must repeat the failure and its
            // reason.
            if (bad.state == DecodeState::failed) {
                std::uint8_t room[16];
                const DecodeStep again = decoder_run(*decoder, {}, true, room);
                EXPECT_EQ(again.state, DecodeState::failed);
                EXPECT_EQ(std::string(again.why), bad.why);
            }
        }
        const auto sound =
            decode(*decoder, sized(method.flags, packed_second.size(), second.size()),
                   packed_second, 4096, 4096);
        EXPECT_EQ(sound.state, DecodeState::ended) << sound.why;
        EXPECT_TRUE(sound.made == second);
        std::uint8_t room[16];
        // A whole new stream is offered, yet nothing may be taken or made: a finished decoder
        // stays at its end until another entry is begun. Both counts are unsigned, so their sum is
        // zero only if each of them is.
        const DecodeStep after = decoder_run(*decoder, packed_second, true, room);
        EXPECT_EQ(after.state, DecodeState::ended);
        EXPECT_EQ(after.taken + after.made, 0u);
    }
}

TEST(Decode, MethodsWithoutADecoderAreSaidToHaveNone)
{
    for (const std::uint16_t method : {1, 2, 3, 4, 5, 6, 7, 9, 10, 18, 19, 96, 97, 98, 99, 65535}) {
        SCOPED_TRACE(method);
        EXPECT_FALSE(decoder_supports(static_cast<std::uint16_t>(method)));
        EXPECT_EQ(decoder_create(static_cast<std::uint16_t>(method)), nullptr);
    }
    // The other side of the check: each method in the table must be reported as supported.
    // `decoder_supports` and `decoder_create` have to agree, because an unsupported method gives
    // null and not a decoder that fails later.
    for (const Method& method : methods) {
        EXPECT_TRUE(decoder_supports(method.method));
    }
}

TEST(Decode, ACallBeforeAnEntryOrWithNoRoomFails)
{
    const DecoderHandle decoder = make(enc::deflated);
    ASSERT_NE(decoder, nullptr);
    std::uint8_t room[4];
    EXPECT_EQ(decoder_run(*decoder, {}, true, room).state, DecodeState::failed);
    // Beginning an entry must work even after the failed call above. The entry is empty, but a
    // call with no output room is still a failure and has to give a reason.
    ASSERT_TRUE(decoder_begin(*decoder, sized(0, 0, 0)).ok());
    const DecodeStep step = decoder_run(*decoder, {}, true, std::span<std::uint8_t>());
    EXPECT_EQ(step.state, DecodeState::failed);
    EXPECT_FALSE(step.why.empty());
}
