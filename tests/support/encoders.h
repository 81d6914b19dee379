// Compressed data made at test time by the same libraries' encoders, for the
// decoders' tests, fuzz target and benchmark: raw deflate (zlib), bzip2,
// LZMA with the ZIP header in front (with or without an end marker), xz and
// zstd; and text to compress. Inline, no state.
#pragma once

#include <bzlib.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <lzma.h>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>
#include <zstd.h>

namespace encoders
{

using Bytes = std::vector<std::uint8_t>;

// The ZIP methods, and LZMA's general-purpose flag bit for its end marker.
constexpr std::uint16_t stored = 0, deflated = 8, bzip2 = 12, lzma = 14, zstd = 93, xz = 95;
constexpr std::uint16_t lzma_end_marker = 1 << 1;

// Text as source files and prose have it: words of a vocabulary of 512,
// the common ones far more often, with numbers, punctuation, lines and their
// indents, phrases repeated from not far back, and a run of random bytes now
// and then. zlib's level 6 makes it about a quarter of its size, as it does
// the sources of a JDK.
inline Bytes mixed_text(std::size_t size, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<std::string> words(512);
    for (std::string& word : words) {
        for (std::size_t n = 2 + random() % 7; n > 0; --n) {
            word += static_cast<char>('a' + random() % 26);
        }
    }
    static const char* const marks[] = {
        " ", " ",  " ",  " ",  ", ", ".",  "(",      ");",        " = ",
        "_", "->", "::", " {", "}",  "\n", "\n    ", "\n        "};
    Bytes bytes;
    bytes.reserve(size + 64);
    while (bytes.size() < size) {
        const std::uint32_t pick = random();
        if (pick % 499 == 0) {
            for (unsigned n = random() % 120; n > 0; --n) {
                bytes.push_back(static_cast<std::uint8_t>(random()));
            }
        } else if (pick % 23 == 0 && bytes.size() > 32768) {
            // A phrase again from not far back, as code and prose repeat theirs.
            const std::size_t length = 16 + random() % 120;
            const std::size_t from = bytes.size() - length - random() % 30000;
            for (std::size_t n = 0; n < length; ++n) {
                bytes.push_back(bytes[from + n]);
            }
        } else if (pick % 41 == 0) {
            for (std::uint32_t number = random() % 100000; number > 0; number /= 10) {
                bytes.push_back(static_cast<std::uint8_t>('0' + number % 10));
            }
        } else {
            // Cubing a uniform pick favours the low ranks, as word counts do.
            const double at = static_cast<double>(random()) / 4294967296.0;
            const std::string& word = words[static_cast<std::size_t>(at * at * at * words.size())];
            bytes.insert(bytes.end(), word.begin(), word.end());
        }
        const std::uint32_t mark_pick = random() % (4 * (sizeof marks / sizeof marks[0]));
        const char* mark = mark_pick < sizeof marks / sizeof marks[0] ? marks[mark_pick] : " ";
        bytes.insert(bytes.end(), mark, mark + std::strlen(mark));
    }
    bytes.resize(size);
    return bytes;
}

// A pointer to the first byte even of no bytes, as libbz2 asks.
inline const std::uint8_t* start_of(const Bytes& data)
{
    static const std::uint8_t none = 0;
    return data.empty() ? &none : data.data();
}

// A failed encoder leaves no data to decode.
inline void check(bool made)
{
    if (!made) {
        std::abort();
    }
}

inline Bytes deflate_raw(const Bytes& data, int level = 6)
{
    z_stream stream{};
    deflateInit2(&stream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&stream, data.size()));
    stream.next_in = const_cast<Bytef*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    check(deflate(&stream, Z_FINISH) == Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

inline Bytes bzip2_compress(const Bytes& data, int block_size = 9)
{
    unsigned length = static_cast<unsigned>(data.size() + data.size() / 100 + 600);
    Bytes out(length);
    check(BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(out.data()), &length,
                                   const_cast<char*>(reinterpret_cast<const char*>(start_of(data))),
                                   static_cast<unsigned>(data.size()), block_size, 0, 0) == BZ_OK);
    out.resize(length);
    return out;
}

// Runs `stream`, made ready by the caller, over all of `data`.
inline Bytes lzma_run(lzma_stream& stream, const Bytes& data)
{
    Bytes out(data.size() + data.size() / 2 + 1024);
    stream.next_in = data.data();
    stream.avail_in = data.size();
    stream.next_out = out.data();
    stream.avail_out = out.size();
    check(lzma_code(&stream, LZMA_FINISH) == LZMA_STREAM_END);
    out.resize(out.size() - stream.avail_out);
    lzma_end(&stream);
    return out;
}

// The ZIP LZMA header (version 9.20, five bytes of properties) and raw LZMA1
// data, closed by an end marker or not; `dictionary_size` 0 keeps preset 1's.
inline Bytes lzma_zip(const Bytes& data, bool end_marker, std::uint32_t dictionary_size = 0)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 1);
    options.ext_flags = end_marker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    std::uint8_t properties[5];
    check(lzma_properties_encode(filters, properties) == LZMA_OK);
    if (dictionary_size != 0) {
        for (int i = 0; i < 4; ++i) {
            properties[1 + i] = static_cast<std::uint8_t>(dictionary_size >> (8 * i));
        }
    }
    Bytes out = {
        9, 20, 5, 0, properties[0], properties[1], properties[2], properties[3], properties[4]};
    lzma_stream stream = LZMA_STREAM_INIT;
    check(lzma_raw_encoder(&stream, filters) == LZMA_OK);
    const Bytes body = lzma_run(stream, data);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

inline Bytes xz_compress(const Bytes& data)
{
    lzma_stream stream = LZMA_STREAM_INIT;
    check(lzma_easy_encoder(&stream, 1, LZMA_CHECK_CRC64) == LZMA_OK);
    return lzma_run(stream, data);
}

// xz data whose one block asks for the LZMA2 dictionary of `code` (40: 4
// GiB), its header's CRC-32 made again to match.
inline Bytes xz_with_dictionary_code(const Bytes& data, std::uint8_t code)
{
    Bytes packed = xz_compress(data);
    // The block header follows the 12-byte stream header: its size in
    // 4-byte units less one, its flags (bits 6 and 7: sizes follow, as
    // numbers of 7 bits a byte), then the filter's id 0x21, 1 and the
    // dictionary's byte.
    const std::size_t start = 12;
    const std::size_t size = (packed[start] + 1u) * 4;
    std::size_t at = start + 2;
    for (int field = 0; field < 2; ++field) {
        if ((packed[start + 1] & (0x40 << field)) != 0) {
            while ((packed[at++] & 0x80) != 0) {
            }
        }
    }
    check(packed[at] == 0x21 && packed[at + 1] == 1);
    packed[at + 2] = code;
    const std::uint32_t crc =
        static_cast<std::uint32_t>(crc32(0, packed.data() + start, static_cast<uInt>(size - 4)));
    for (int i = 0; i < 4; ++i) {
        packed[start + size - 4 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    return packed;
}

inline Bytes zstd_compress(const Bytes& data, bool checksum = false)
{
    Bytes out(ZSTD_compressBound(data.size()));
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, checksum ? 1 : 0);
    const std::size_t length =
        ZSTD_compress2(context, out.data(), out.size(), data.data(), data.size());
    check(!ZSTD_isError(length));
    out.resize(length);
    ZSTD_freeCCtx(context);
    return out;
}

// A frame whose header gives no size: its window descriptor is its sixth byte.
inline Bytes zstd_unsized(const Bytes& data)
{
    Bytes out(ZSTD_compressBound(data.size()));
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 0);
    const std::size_t length =
        ZSTD_compress2(context, out.data(), out.size(), data.data(), data.size());
    check(!ZSTD_isError(length));
    out.resize(length);
    ZSTD_freeCCtx(context);
    return out;
}

// `data` compressed by `method`'s encoder (LZMA with `flags`' end marker).
inline Bytes compress(std::uint16_t method, std::uint16_t flags, const Bytes& data)
{
    switch (method) {
    case deflated:
        return deflate_raw(data);
    case bzip2:
        return bzip2_compress(data);
    case lzma:
        return lzma_zip(data, (flags & lzma_end_marker) != 0);
    case zstd:
        return zstd_compress(data);
    case xz:
        return xz_compress(data);
    default:
        return data;
    }
}

} // namespace encoders
