// bzip2, through libbz2. Its stream has no reset: each entry ends the last
// one's and starts anew.
#include "zip/decode_bzip2.h"

#include <algorithm>
#include <cerrno>
#include <climits>

// Nothing to make yet: the stream is opened by decoder_bzip2_begin, entry by entry.
bool decoder_bzip2_create(Decoder&)
{
    return true;
}

void decoder_bzip2_release(Decoder& decoder)
{
    if (decoder.bzip2_open) {
        BZ2_bzDecompressEnd(&decoder.bzip2);
        decoder.bzip2_open = false;
    }
}

Status decoder_bzip2_begin(Decoder& decoder)
{
    // Must come before the stream is zeroed, or the pointer to libbz2's memory would be lost. On a
    // fresh decoder it does nothing.
    decoder_bzip2_release(decoder);
    // Null allocators make libbz2 use malloc and free.
    decoder.bzip2 = bz_stream{};
    if (BZ2_bzDecompressInit(&decoder.bzip2, 0, 0) != BZ_OK) {
        return Status{ENOMEM};
    }
    decoder.bzip2_open = true;
    return status_ok;
}

static std::string_view bzip2_words(int status)
{
    switch (status) {
    case BZ_DATA_ERROR:
        return "data integrity error";
    case BZ_DATA_ERROR_MAGIC:
        return "bad magic number (no bzip2 data)";
    case BZ_MEM_ERROR:
        return "out of memory";
    default:
        return "damaged data";
    }
}

DecodeStep decoder_bzip2_run(Decoder& decoder, std::span<const std::uint8_t> in,
                             std::span<std::uint8_t> out)
{
    decoder.library = "libbz2";
    bz_stream& stream = decoder.bzip2;
    std::size_t taken = 0;
    std::size_t made = 0;
    for (;;) {
        // libbz2 counts in unsigned int, so a longer span goes in pieces: of 5,000,000,000 bytes
        // the first call gets 4,294,967,295, a later turn the rest.
        const unsigned in_now =
            static_cast<unsigned>(std::min<std::size_t>(in.size() - taken, UINT_MAX));
        const unsigned out_now =
            static_cast<unsigned>(std::min<std::size_t>(out.size() - made, UINT_MAX));
        stream.next_in = const_cast<char*>(reinterpret_cast<const char*>(in.data() + taken));
        stream.avail_in = in_now;
        stream.next_out = reinterpret_cast<char*>(out.data() + made);
        stream.avail_out = out_now;
        const int status = BZ2_bzDecompress(&stream);
        const std::size_t took = in_now - stream.avail_in;
        const std::size_t gave = out_now - stream.avail_out;
        taken += took;
        made += gave;
        // Bytes behind the stream's end stay untaken for the caller.
        if (status == BZ_STREAM_END) {
            return DecodeStep{taken, made, DecodeState::ended, {}};
        }
        if (status != BZ_OK) {
            return decoder_fail(decoder, bzip2_words(status), taken, made);
        }
        // Asked before the test for progress: libbz2 may hold more output, so a full `out` means
        // going even with `in` used up.
        if (made == out.size()) {
            return DecodeStep{taken, made, DecodeState::going, {}};
        }
        // Used-up input alone is no reason to stop, as output may still be pending; only a turn
        // that moves nothing asks for more.
        if (took == 0 && gave == 0) {
            if (taken < in.size()) {
                return decoder_fail(decoder, "the decoder made no progress", taken, made);
            }
            return DecodeStep{taken, made, DecodeState::wants_input, {}};
        }
    }
}
