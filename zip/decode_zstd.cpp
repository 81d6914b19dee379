// Zstandard, through libzstd: one frame an entry, its window held to
// decode_window_limit.
#include "zip/decode_zstd.h"

#include <cerrno>
#include <zstd.h>

// libzstd takes its window limit as a base-2 logarithm, so 28 here and 1 << 28 (268,435,456 bytes)
// there must change together; the build stops otherwise.
static_assert(decode_window_limit == std::uint64_t{1} << 28, "the window's log below");
constexpr int zstd_window_log_limit = 28;

bool decoder_zstd_create(Decoder& decoder)
{
    decoder.zstd = ZSTD_createDCtx();
    // When only the parameter fails, the context stays in decoder.zstd for decoder_zstd_release to
    // free.
    return decoder.zstd != nullptr &&
           !ZSTD_isError(
               ZSTD_DCtx_setParameter(decoder.zstd, ZSTD_d_windowLogMax, zstd_window_log_limit));
}

void decoder_zstd_release(Decoder& decoder)
{
    // ZSTD_freeDCtx accepts null, so this also works after a failed create or a second release.
    ZSTD_freeDCtx(decoder.zstd);
    decoder.zstd = nullptr;
}

Status decoder_zstd_begin(Decoder& decoder)
{
    // A session-only reset drops an unfinished frame but keeps the window limit set at creation.
    if (ZSTD_isError(ZSTD_DCtx_reset(decoder.zstd, ZSTD_reset_session_only))) {
        return Status{ENOMEM};
    }
    return status_ok;
}

DecodeStep decoder_zstd_run(Decoder& decoder, std::span<const std::uint8_t> in,
                            std::span<std::uint8_t> out)
{
    decoder.library = "libzstd";
    ZSTD_inBuffer from{in.data(), in.size(), 0};
    ZSTD_outBuffer into{out.data(), out.size(), 0};
    for (;;) {
        const std::size_t taken = from.pos;
        const std::size_t made = into.pos;
        // 0 once the frame is decoded and all of it is out.
        const std::size_t left = ZSTD_decompressStream(decoder.zstd, &into, &from);
        if (ZSTD_isError(left)) {
            return decoder_fail(decoder, ZSTD_getErrorName(left), from.pos, into.pos);
        }
        // Tested before the full-output case, so a frame whose last byte exactly fills `out` is
        // reported as ended, not going.
        if (left == 0) {
            return DecodeStep{from.pos, into.pos, DecodeState::ended, {}};
        }
        if (into.pos == out.size()) {
            return DecodeStep{from.pos, into.pos, DecodeState::going, {}};
        }
        // Neither position moved although `out` has room: with input left over that is a failure,
        // otherwise more input is needed.
        if (from.pos == taken && into.pos == made) {
            if (from.pos < in.size()) {
                return decoder_fail(decoder, "the decoder made no progress", from.pos, into.pos);
            }
            return DecodeStep{from.pos, into.pos, DecodeState::wants_input, {}};
        }
    }
}
