#include "zip/reader.h"

#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

// A read for a header alone: one with a name of usual length.
constexpr std::uint32_t header_read_bytes = 4096;

void reader_begin(Reader& reader, const ByteSource& source)
{
    reader.source = source;
    reader.base = source.position;
    reader.start = reader.end = 0;
    reader.header_read = true;
}

std::uint32_t reader_read(Reader& reader)
{
    // At the start and after a seek over data, a header is all that is sure
    // to be wanted: a whole block there, of a large entry's data (often
    // holes), would be read for nothing.
    std::uint32_t room = reader_buffer_bytes - reader.end;
    if (reader.header_read && room > header_read_bytes) {
        room = header_read_bytes;
    }
    reader.header_read = false;
    const std::uint32_t delivered = source_read(reader.source, reader.buffer + reader.end, room);
    reader.end += delivered;
    return delivered;
}

void reader_slide(Reader& reader, std::uint32_t from)
{
    const std::uint32_t kept = reader.end - from;
    std::memmove(reader.buffer, reader.buffer + from, kept);
    reader.base += from;
    reader.start = reader.start > from ? reader.start - from : 0;
    reader.end = kept;
}

std::uint32_t reader_fill_slow(Reader& reader, std::uint32_t count)
{
    if (reader.start + count > reader_buffer_bytes) {
        // The bytes are kept from a 64-byte boundary of the file on where
        // there is room, so that the buffer (itself on such a boundary) and
        // the page the kernel copies from share their offset within 64
        // bytes: a copy to a few bytes past its source's offset runs at a
        // quarter of the speed on some processors.
        const auto behind =
            static_cast<std::uint32_t>((reader.base + reader.start) % reader_alignment);
        const bool room = behind <= reader.start && behind + count <= reader_buffer_bytes;
        reader_slide(reader, room ? reader.start - behind : reader.start);
    }
    while (reader_available(reader) < count && reader_read(reader) > 0) {
    }
    return reader_available(reader) < count ? reader_available(reader) : count;
}

// Past the buffer by no more than this, a regular file is read on through
// the data rather than seeked in: the next header is near, and the block that
// holds it is read whole, with no seek and no short read for it.
constexpr std::uint64_t read_through_bytes = 64 * 1024;

bool reader_skip_slow(Reader& reader, std::uint64_t distance)
{
    if (!reader.source.stream && distance - reader_available(reader) > read_through_bytes) {
        const std::uint64_t at = reader_offset(reader);
        const std::uint64_t size = reader.source.size;
        if (at > size || distance > size - at || !source_seek(reader.source, at + distance)) {
            return false;
        }
        reader.base = at + distance;
        reader.start = reader.end = 0;
        reader.header_read = true;
        return true;
    }
    distance -= reader_available(reader);
    for (;;) {
        reader.base += reader.end;
        reader.start = reader.end = 0;
        reader.header_read = false;
        const std::uint32_t delivered = reader_read(reader);
        if (delivered == 0) {
            return false;
        }
        if (delivered >= distance) {
            reader.start = static_cast<std::uint32_t>(distance);
            return true;
        }
        distance -= delivered;
    }
}

std::uint32_t reader_peek(Reader& reader, std::uint64_t offset, std::uint8_t* into,
                          std::uint32_t count)
{
    if (reader.source.stream) {
        return 0;
    }
    return source_read_fully_at(reader.source, offset, into, count);
}

bool reader_seek(Reader& reader, std::uint64_t offset)
{
    if (!source_seek(reader.source, offset)) {
        return false;
    }
    reader.base = offset;
    reader.start = reader.end = 0;
    reader.header_read = true;
    return true;
}

std::span<const std::uint8_t> reader_keep(Reader& reader, std::span<const std::uint8_t> bytes)
{
    std::memcpy(reader.kept, bytes.data(), bytes.size());
    return {reader.kept, bytes.size()};
}

// Where "PK" stands first in [at, stop), or stop; the byte after stop may be
// read. In random data a "P" comes every 256 bytes, "PK" only every 65,536,
// so whole vectors of places are tested at once.
static const std::uint8_t* find_mark_scalar(const std::uint8_t* at, const std::uint8_t* stop)
{
    while (at < stop) {
        at = static_cast<const std::uint8_t*>(
            std::memchr(at, 'P', static_cast<std::size_t>(stop - at)));
        if (at == nullptr) {
            return stop;
        }
        if (at[1] == 'K') {
            return at;
        }
        ++at;
    }
    return stop;
}

#if defined(__x86_64__)
// Where the 16-bit words at `at` are "PK": both bytes of such a word set.
__attribute__((target("avx2"))) static inline __m256i marks_at(const std::uint8_t* at)
{
    return _mm256_cmpeq_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)),
                              _mm256_set1_epi16(0x4B50));
}

// Whether "PK" starts anywhere in [at, at + 32): at the even places from the
// words at `at`, at the odd ones from the words a byte further on.
__attribute__((target("avx2"))) static inline __m256i marks_in_32(const std::uint8_t* at)
{
    return _mm256_or_si256(marks_at(at), marks_at(at + 1));
}

// 128 places a step, with one test of the whole step: in random data a step
// holds a mark once in 512. Then the first mark is found 32 places at a time.
__attribute__((target("avx2"))) static const std::uint8_t* find_mark_avx2(const std::uint8_t* at,
                                                                          const std::uint8_t* stop)
{
    while (stop - at >= 128) {
        const __m256i hits =
            _mm256_or_si256(_mm256_or_si256(marks_in_32(at), marks_in_32(at + 32)),
                            _mm256_or_si256(marks_in_32(at + 64), marks_in_32(at + 96)));
        if (!_mm256_testz_si256(hits, hits)) {
            break;
        }
        at += 128;
    }
    // A word that matches sets its two bits, the lower one at its first byte.
    while (stop - at >= 32) {
        const std::uint64_t even = static_cast<std::uint32_t>(_mm256_movemask_epi8(marks_at(at)));
        const std::uint64_t odd =
            static_cast<std::uint32_t>(_mm256_movemask_epi8(marks_at(at + 1)));
        if ((even | odd) != 0) {
            return at + __builtin_ctzll(even | odd << 1);
        }
        at += 32;
    }
    return find_mark_scalar(at, stop);
}
#endif

#if defined(__SSE2__)
static const std::uint8_t* find_mark_sse2(const std::uint8_t* at, const std::uint8_t* stop)
{
    const __m128i letter_p = _mm_set1_epi8('P');
    const __m128i letter_k = _mm_set1_epi8('K');
    while (stop - at >= 16) {
        __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
        int hits = _mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(here, letter_p), _mm_cmpeq_epi8(next, letter_k)));
        if (hits != 0) {
            return at + __builtin_ctz(static_cast<unsigned>(hits));
        }
        at += 16;
    }
    return find_mark_scalar(at, stop);
}
#endif

std::uint32_t reader_find_mark(const Reader& reader, std::uint32_t from, std::uint32_t to)
{
    const std::uint8_t* at = reader.buffer + from;
    const std::uint8_t* stop = reader.buffer + to;
#if defined(__x86_64__)
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    const std::uint8_t* found = has_avx2 ? find_mark_avx2(at, stop) : find_mark_sse2(at, stop);
#elif defined(__SSE2__)
    const std::uint8_t* found = find_mark_sse2(at, stop);
#else
    const std::uint8_t* found = find_mark_scalar(at, stop);
#endif
    return static_cast<std::uint32_t>(found - reader.buffer);
}
