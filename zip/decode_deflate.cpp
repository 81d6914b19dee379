// Deflate, by the fastest library that can serve: libdeflate decodes an
// entry handed over whole in one call; a stream goes through ISA-L, opened
// when the first deflate decoder is made, or through zlib where libisal is
// missing. An entry libdeflate finds damaged is decoded again by zlib, for
// its verdict and its words.
#include "zip/decode_deflate.h"

#include "platform/loader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <new>

#ifndef ZIPSHOW_ISAL_LIBRARY
#define ZIPSHOW_ISAL_LIBRARY "libisal.so.2"
#endif

struct IsalCalls {
    decltype(&::isal_inflate_init) init;
    decltype(&::isal_inflate_reset) reset;
    decltype(&::isal_inflate) inflate;
};

template <typename T> static bool find(LoadedLibrary* library, const char* name, T* into)
{
    *into = reinterpret_cast<T>(loader_find(library, name));
    return *into != nullptr;
}

// ISA-L's calls, or null when the library does not load: found once, by
// whichever decoder comes first.
static const IsalCalls* isal_calls()
{
    static const IsalCalls calls = [] {
        IsalCalls found{};
        LoadedLibrary* library = loader_open(ZIPSHOW_ISAL_LIBRARY);
        if (library == nullptr || !find(library, "isal_inflate_init", &found.init) ||
            !find(library, "isal_inflate_reset", &found.reset) ||
            !find(library, "isal_inflate", &found.inflate)) {
            return IsalCalls{};
        }
        return found;
    }();
    return calls.inflate != nullptr ? &calls : nullptr;
}

bool decoder_deflate_create(Decoder& decoder)
{
    if (inflateInit2(&decoder.zlib, -MAX_WBITS) != Z_OK) {
        return false;
    }
    decoder.zlib_open = true;
    // Without these the decoder still works, through zlib.
    decoder.whole = libdeflate_alloc_decompressor();
    decoder.isal_calls = isal_calls();
    if (decoder.isal_calls != nullptr) {
        decoder.isal = new (std::nothrow) inflate_state;
        if (decoder.isal != nullptr) {
            decoder.isal_calls->init(decoder.isal);
        }
    }
    return true;
}

void decoder_deflate_release(Decoder& decoder)
{
    if (decoder.zlib_open) {
        inflateEnd(&decoder.zlib);
        decoder.zlib_open = false;
    }
    if (decoder.whole != nullptr) {
        libdeflate_free_decompressor(decoder.whole);
        decoder.whole = nullptr;
    }
    delete decoder.isal;
    decoder.isal = nullptr;
}

Status decoder_deflate_begin(Decoder& decoder)
{
    if (inflateReset(&decoder.zlib) != Z_OK) {
        return Status{ENOMEM};
    }
    decoder.use_isal = decoder.allowed.isal && decoder.isal != nullptr;
    if (decoder.use_isal) {
        decoder.isal_calls->reset(decoder.isal);
        decoder.isal->crc_flag = ISAL_DEFLATE;
        decoder.isal->hist_bits = 0;
    }
    decoder.isal_held = 0;
    return status_ok;
}

// Lengths within what the libraries' 32-bit counts take; a longer span is
// worked through a piece at a time.
static std::uint32_t piece(std::size_t length)
{
    return static_cast<std::uint32_t>(std::min<std::size_t>(length, UINT_MAX));
}

static DecodeStep run_zlib(Decoder& decoder, std::span<const std::uint8_t> in,
                           std::span<std::uint8_t> out)
{
    z_stream& stream = decoder.zlib;
    std::size_t taken = 0;
    std::size_t made = 0;
    for (;;) {
        const std::uint32_t in_now = piece(in.size() - taken);
        const std::uint32_t out_now = piece(out.size() - made);
        stream.next_in = const_cast<Bytef*>(in.data() + taken);
        stream.avail_in = in_now;
        stream.next_out = out.data() + made;
        stream.avail_out = out_now;
        const int status = inflate(&stream, Z_NO_FLUSH);
        taken += in_now - stream.avail_in;
        made += out_now - stream.avail_out;
        if (status == Z_STREAM_END) {
            return DecodeStep{taken, made, DecodeState::ended, {}};
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            const char* words = stream.msg != nullptr   ? stream.msg
                                : status == Z_MEM_ERROR ? "out of memory"
                                                        : "damaged data";
            return decoder_fail(decoder, words, taken, made);
        }
        if (made == out.size()) {
            return DecodeStep{taken, made, DecodeState::going, {}};
        }
        if (taken == in.size()) {
            return DecodeStep{taken, made, DecodeState::wants_input, {}};
        }
    }
}

static std::string_view isal_words(int status)
{
    switch (status) {
    case ISAL_INVALID_BLOCK:
        return "invalid block";
    case ISAL_INVALID_SYMBOL:
        return "invalid symbol";
    case ISAL_INVALID_LOOKBACK:
        return "invalid lookback distance";
    default:
        return "damaged data";
    }
}

// ISA-L reads up to eight bytes ahead into its bit buffer. At the end of the
// stream those are given back; when it stops with `out` full they are held:
// reported as not taken, and skipped at the front of the next `in`.
static DecodeStep run_isal(Decoder& decoder, std::span<const std::uint8_t> in, bool in_ends,
                           std::span<std::uint8_t> out)
{
    const std::size_t held = decoder.isal_held;
    if (in.size() < held && !in_ends) {
        // Handed back fewer bytes than ISA-L holds: more follow, and they are
        // the rest of what it holds.
        decoder.isal_held = held - in.size();
        return DecodeStep{in.size(), 0, DecodeState::wants_input, {}};
    }
    inflate_state& state = *decoder.isal;
    std::size_t next = std::min(held, in.size()); // ISA-L's next byte in `in`
    const std::size_t beyond = held - next;       // and what it holds past `in`
    std::size_t made = 0;
    decoder.isal_held = 0;
    for (;;) {
        const std::uint32_t in_now = piece(in.size() - next);
        const std::uint32_t out_now = piece(out.size() - made);
        state.next_in = const_cast<std::uint8_t*>(in.data() + next);
        state.avail_in = in_now;
        state.next_out = out.data() + made;
        state.avail_out = out_now;
        const int status = decoder.isal_calls->inflate(&state);
        const std::size_t took = in_now - state.avail_in;
        const std::size_t gave = out_now - state.avail_out;
        next += took;
        made += gave;
        if (status < 0) {
            return decoder_fail(decoder, isal_words(status), next, made);
        }
        // Where the stream stands, before the bytes read ahead.
        const std::size_t ahead = static_cast<std::size_t>(std::max(state.read_in_length, 0)) / 8;
        const std::size_t read_to = next + beyond;
        const std::size_t stands = std::min(read_to - std::min(ahead, read_to), in.size());
        if (state.block_state == ISAL_BLOCK_FINISH) {
            return DecodeStep{stands, made, DecodeState::ended, {}};
        }
        if (made == out.size()) {
            decoder.isal_held = read_to - stands;
            return DecodeStep{stands, made, DecodeState::going, {}};
        }
        // Input used up, and nothing more came of what ISA-L holds: all of it
        // comes before the end of the stream.
        if (took == 0 && gave == 0) {
            if (next < in.size()) {
                return decoder_fail(decoder, "the decoder made no progress", next, made);
            }
            decoder.isal_held = beyond;
            return DecodeStep{next, made, DecodeState::wants_input, {}};
        }
    }
}

// The entry handed over whole, decoded in one call straight into `out`;
// false when libdeflate cannot serve or finds the data damaged, and the
// stream libraries take it from its start.
static bool run_whole(Decoder& decoder, std::span<const std::uint8_t> in, bool in_ends,
                      std::span<std::uint8_t> out, DecodeStep* step)
{
    const DecodeEntry& entry = decoder.entry;
    const bool all_in = in_ends || (entry.compressed_size != decode_size_unknown &&
                                    in.size() >= entry.compressed_size);
    if (!decoder.allowed.whole_buffer || decoder.whole == nullptr || !all_in ||
        entry.uncompressed_size == decode_size_unknown || entry.uncompressed_size > out.size()) {
        return false;
    }
    std::size_t taken = 0;
    std::size_t made = 0;
    if (libdeflate_deflate_decompress_ex(decoder.whole, in.data(), in.size(), out.data(),
                                         out.size(), &taken, &made) != LIBDEFLATE_SUCCESS) {
        decoder.use_isal = false;
        return false;
    }
    decoder.library = "libdeflate";
    *step = DecodeStep{taken, made, DecodeState::ended, {}};
    return true;
}

DecodeStep decoder_deflate_run(Decoder& decoder, std::span<const std::uint8_t> in, bool in_ends,
                               std::span<std::uint8_t> out)
{
    if (!decoder.started) {
        DecodeStep step;
        if (run_whole(decoder, in, in_ends, out, &step)) {
            return step;
        }
        decoder.library = decoder.use_isal ? "ISA-L" : "zlib";
    }
    return decoder.use_isal ? run_isal(decoder, in, in_ends, out) : run_zlib(decoder, in, out);
}
