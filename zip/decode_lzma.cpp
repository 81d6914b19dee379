// LZMA and xz, through liblzma. An LZMA entry starts with a header of its
// own (version, properties size, the five bytes of properties) in front of
// raw LZMA1 data; general-purpose bit 1 says an end marker closes the data,
// else the uncompressed size from the records does. An xz entry is one .xz
// stream, its check verified by liblzma.
#include "zip/decode_lzma.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

constexpr std::uint16_t lzma_end_marker_flag = 1 << 1;

bool decoder_lzma_create(Decoder& decoder)
{
    decoder.lzma = LZMA_STREAM_INIT;
    return true;
}

void decoder_lzma_release(Decoder& decoder)
{
    if (decoder.lzma_open) {
        lzma_end(&decoder.lzma);
        decoder.lzma_open = false;
    }
}

Status decoder_lzma_begin(Decoder& decoder)
{
    decoder.lzma_header_have = 0;
    decoder.lzma_finishing = false;
    if (decoder.family == DecodeFamily::xz) {
        // Made again on the same stream, liblzma keeps what it can of the last.
        if (lzma_stream_decoder(&decoder.lzma, decode_window_limit, 0) != LZMA_OK) {
            return Status{ENOMEM};
        }
        decoder.lzma_open = true;
    }
    return status_ok;
}

// Words as xz's own messages give them.
static std::string_view lzma_words(lzma_ret status)
{
    switch (status) {
    case LZMA_MEM_ERROR:
        return "cannot allocate memory";
    case LZMA_MEMLIMIT_ERROR:
        return "memory usage limit reached";
    case LZMA_FORMAT_ERROR:
        return "file format not recognized";
    case LZMA_OPTIONS_ERROR:
        return "unsupported options";
    case LZMA_DATA_ERROR:
        return "compressed data is corrupt";
    case LZMA_BUF_ERROR:
        return "unexpected end of input";
    default:
        return "internal error";
    }
}

// The raw decoder for the properties in the header. Without an end marker
// the data is as long as the records say, and no match reaches further back
// than that: the dictionary need not be larger.
static bool start_raw(Decoder& decoder, std::string_view* why)
{
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
    if (lzma_properties_decode(&filters[0], nullptr, decoder.lzma_header + 4, 5) != LZMA_OK) {
        *why = "unsupported LZMA properties";
        return false;
    }
    auto* options = static_cast<lzma_options_lzma*>(filters[0].options);
    const std::uint64_t size = decoder.entry.uncompressed_size;
    bool started = false;
    // liblzma leaves the fields of LZMA1EXT as they come from its allocator.
    options->ext_flags = 0;
    if ((decoder.entry.flags & lzma_end_marker_flag) != 0) {
        lzma_set_ext_size(*options, UINT64_MAX);
    } else if (size == decode_size_unknown) {
        *why = "LZMA data with neither an end marker nor a size";
    } else {
        lzma_set_ext_size(*options, size);
        // A marker right after the size is taken too, as some writers add one.
        options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        options->dict_size = static_cast<std::uint32_t>(
            std::clamp<std::uint64_t>(size, LZMA_DICT_SIZE_MIN, options->dict_size));
    }
    if (why->empty()) {
        filters[0].id = LZMA_FILTER_LZMA1EXT;
        if (lzma_raw_decoder_memusage(filters) > decode_window_limit) {
            *why = lzma_words(LZMA_MEMLIMIT_ERROR);
        } else {
            const lzma_ret status = lzma_raw_decoder(&decoder.lzma, filters);
            started = status == LZMA_OK;
            decoder.lzma_open = decoder.lzma_open || started;
            if (!started) {
                *why = lzma_words(status);
            }
        }
    }
    std::free(options);
    return started;
}

// Takes what `in` holds of the ZIP LZMA header into the decoder; `taken`
// moves past it. False on a failure, in *why; the header may still be
// incomplete after a true.
static bool read_header(Decoder& decoder, std::span<const std::uint8_t> in, std::size_t* taken,
                        std::string_view* why)
{
    const std::size_t count =
        std::min<std::size_t>(lzma_zip_header_bytes - decoder.lzma_header_have, in.size());
    if (count > 0) {
        std::memcpy(decoder.lzma_header + decoder.lzma_header_have, in.data(), count);
    }
    decoder.lzma_header_have = static_cast<std::uint8_t>(decoder.lzma_header_have + count);
    *taken = count;
    if (decoder.lzma_header_have >= 4) {
        const unsigned size = decoder.lzma_header[2] | decoder.lzma_header[3] << 8;
        if (size != 5) {
            std::snprintf(decoder.words, sizeof decoder.words, "LZMA properties of %u bytes, not 5",
                          size);
            *why = decoder.words;
            return false;
        }
    }
    return decoder.lzma_header_have < lzma_zip_header_bytes || start_raw(decoder, why);
}

DecodeStep decoder_lzma_run(Decoder& decoder, std::span<const std::uint8_t> in, bool in_ends,
                            std::span<std::uint8_t> out)
{
    decoder.library = "liblzma";
    std::size_t taken = 0;
    std::size_t made = 0;
    if (decoder.family == DecodeFamily::lzma && decoder.lzma_header_have < lzma_zip_header_bytes) {
        std::string_view why;
        if (!read_header(decoder, in, &taken, &why)) {
            return decoder_fail(decoder, why, taken, 0);
        }
        if (decoder.lzma_header_have < lzma_zip_header_bytes) {
            return DecodeStep{taken, 0, DecodeState::wants_input, {}};
        }
    }
    decoder.lzma_finishing = decoder.lzma_finishing || in_ends;
    lzma_stream& stream = decoder.lzma;
    for (;;) {
        stream.next_in = in.data() + taken;
        stream.avail_in = in.size() - taken;
        stream.next_out = out.data() + made;
        stream.avail_out = out.size() - made;
        const lzma_ret status = lzma_code(&stream, decoder.lzma_finishing ? LZMA_FINISH : LZMA_RUN);
        const std::size_t took = in.size() - taken - stream.avail_in;
        const std::size_t gave = out.size() - made - stream.avail_out;
        taken += took;
        made += gave;
        if (status == LZMA_STREAM_END) {
            return DecodeStep{taken, made, DecodeState::ended, {}};
        }
        if (status != LZMA_OK && status != LZMA_BUF_ERROR) {
            return decoder_fail(decoder, lzma_words(status), taken, made);
        }
        if (made == out.size()) {
            return DecodeStep{taken, made, DecodeState::going, {}};
        }
        if (status == LZMA_BUF_ERROR || (took == 0 && gave == 0)) {
            if (taken < in.size()) {
                return decoder_fail(decoder, "the decoder made no progress", taken, made);
            }
            return DecodeStep{taken, made, DecodeState::wants_input, {}};
        }
    }
}
