#include "app/walk.h"

#include "app/entry_line.h"
#include "app/messages.h"
#include "app/names.h"
#include "app/plain_output.h"
#include "runtime/little_endian.h"

#include <cstring>
#include <string>
#include <string_view>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr std::uint32_t signature_local_header = 0x04034B50;
constexpr std::uint32_t signature_central_header = 0x02014B50;
constexpr std::uint32_t signature_end_record = 0x06054B50;
constexpr std::uint32_t signature_zip64_end_record = 0x06064B50;
constexpr std::uint32_t signature_zip64_locator = 0x07064B50;
constexpr std::uint32_t signature_archive_extra_data = 0x08064B50;
constexpr std::uint32_t signature_digital_signature = 0x05054B50;
// Also the marker that split writers put in front of the first header.
constexpr std::uint32_t signature_descriptor = 0x08074B50;
constexpr std::uint32_t signature_split_once = 0x30304B50;

// Records after which the walk ends without a word.
constexpr std::uint32_t closing_signatures[] = {
    signature_central_header, signature_end_record,         signature_zip64_end_record,
    signature_zip64_locator,  signature_archive_extra_data, signature_digital_signature,
};

// Records that may follow a data descriptor.
constexpr std::uint32_t following_signatures[] = {
    signature_local_header,     signature_central_header, signature_end_record,
    signature_zip64_end_record, signature_zip64_locator,
};

constexpr std::uint16_t header_bytes = 30;
constexpr std::uint16_t name_limit = 254;
constexpr std::uint32_t name_field_limit = 65535;
constexpr std::uint16_t flag_descriptor = 0x0008;
constexpr std::uint16_t zip64_extra_id = 0x0001;
constexpr std::uint32_t size_in_zip64 = 0xFFFFFFFF;

// The walk reads this much per call. A descriptor (24 bytes at most) and the
// signature after it may straddle two blocks, so the scan carries the last
// bytes of a block over in front of the next one. A header with its whole
// name and extra field always fits.
constexpr std::uint32_t scan_block_bytes = 256 * 1024;
constexpr std::uint32_t scan_carry_bytes = 28;
constexpr std::uint32_t buffer_bytes = scan_block_bytes + scan_carry_bytes;
// A read for a header alone: one with a name of usual length.
constexpr std::uint32_t header_read_bytes = 4096;
// The largest look-ahead at a known descriptor position: the longest form
// and the signature after it.
constexpr std::uint16_t descriptor_peek_bytes = 28;

namespace
{

// A data descriptor: CRC-32, compressed and uncompressed size, the sizes 4 or
// 8 bytes wide, with or without the signature 0x08074B50 in front.
struct DescriptorForm {
    std::uint8_t has_signature;
    std::uint8_t wide;
};

// The order in which the forms are tried, for an entry without and with a
// Zip64 record in its local header: signed forms first, the implied width
// before the other.
constexpr DescriptorForm descriptor_order[2][4] = {
    {{1, 0}, {1, 1}, {0, 0}, {0, 1}},
    {{1, 1}, {1, 0}, {0, 1}, {0, 0}},
};

struct LocalFileHeader {
    std::uint32_t signature;
    std::uint16_t version_needed;
    std::uint16_t flags;
    std::uint16_t method;
    std::uint16_t mod_time;
    std::uint16_t mod_date;
    std::uint32_t crc32;
    std::uint32_t compressed_size;
    std::uint32_t uncompressed_size;
    std::uint16_t name_length;
    std::uint16_t extra_length;
};

// One entry's sizes as the walk settles them: from the header, its Zip64
// record and its data descriptor.
struct EntrySizes {
    std::uint64_t compressed;
    std::uint64_t uncompressed;
    bool has_zip64;
};

// The open archive and the bytes read ahead of the walk's position. The file
// is read once, forward, in large blocks; bytes in [start, end) come next,
// and buffer[0] stands at file offset `base`.
struct Walk {
    WalkSettings settings;
    FileHandle handle;
    bool stream;
    std::uint64_t size; // of a regular file, taken at the start
    std::uint64_t base;
    std::uint32_t start;
    std::uint32_t end;
    bool header_read;      // the next read is for a header: at the start, after a seek
    std::string_view path; // for messages
    std::uint8_t buffer[buffer_bytes];
};

// The name of the entry being walked, in the form its line shows it, kept
// while the walk reads on over the data.
struct ShownName {
    std::size_t length;  // bytes in `bytes`
    std::size_t columns; // plain output: display columns they take
    char bytes[name_field_limit * 3 + 4];
};

// What the scan has found so far: the earliest descriptor, and among forms
// at the same offset the first in order.
struct ScanResult {
    bool found;
    std::uint64_t offset;
    std::uint32_t rank;
    std::uint32_t end_index; // buffer index just after the descriptor
    std::uint64_t uncompressed;
};

} // namespace

static Walk walk;
static ShownName shown_name;

static bool is_one_of(std::uint32_t signature, const std::uint32_t* table, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (table[i] == signature) {
            return true;
        }
    }
    return false;
}

static bool is_following_record(const std::uint8_t* bytes)
{
    return is_one_of(get_u32(bytes), following_signatures, std::size(following_signatures));
}

static std::uint32_t walk_available()
{
    return walk.end - walk.start;
}

// One read into the free end of the buffer; what a pipe holds may be less
// than asked. Plain output goes out first, since a stream's read may wait.
static std::uint32_t walk_read()
{
    if (walk.stream) {
        plain_output_flush();
    }
    // At the start and after a seek over data, a header is all that is sure
    // to be wanted: a whole block there, of a large entry's data (often
    // holes), would be read for nothing.
    std::uint32_t room = buffer_bytes - walk.end;
    if (walk.header_read && room > header_read_bytes) {
        room = header_read_bytes;
    }
    walk.header_read = false;
    std::uint32_t delivered = file_read_some(walk.handle, walk.buffer + walk.end, room);
    walk.end += delivered;
    return delivered;
}

// Drops what the buffer holds before walk.start.
static void walk_compact()
{
    std::memmove(walk.buffer, walk.buffer + walk.start, walk_available());
    walk.base += walk.start;
    walk.end -= walk.start;
    walk.start = 0;
}

// Makes up to `count` bytes (at most the buffer) available at walk.start.
// The number available: fewer than `count` only at the end of the file.
static std::uint32_t walk_fill(std::uint32_t count)
{
    if (walk_available() >= count) {
        return count;
    }
    if (walk.start + count > buffer_bytes) {
        walk_compact();
    }
    while (walk_available() < count && walk_read() > 0) {
    }
    return walk_available() < count ? walk_available() : count;
}

static void walk_consume(std::uint32_t count)
{
    walk.start += count;
}

static std::uint64_t walk_offset()
{
    return walk.base + walk.start;
}

// Moves forward by `distance` bytes: within the buffer, then by one seek on a
// regular file or by reading on a stream. False when the target lies past
// the end of the file.
static bool walk_skip(std::uint64_t distance)
{
    if (distance <= walk_available()) {
        walk.start += static_cast<std::uint32_t>(distance);
        return true;
    }
    if (!walk.stream) {
        std::uint64_t at = walk_offset();
        if (at > walk.size || distance > walk.size - at ||
            file_seek_to(walk.handle, at + distance) != 1) {
            return false;
        }
        walk.base = at + distance;
        walk.start = walk.end = 0;
        walk.header_read = true;
        return true;
    }
    distance -= walk_available();
    for (;;) {
        walk.base += walk.end;
        walk.start = walk.end = 0;
        std::uint32_t delivered = walk_read();
        if (delivered == 0) {
            return false;
        }
        if (delivered >= distance) {
            walk.start = static_cast<std::uint32_t>(distance);
            return true;
        }
        distance -= delivered;
    }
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
// 64 places a step: a vector of "P" tests and one of "K" tests a byte
// further on, and'ed.
__attribute__((target("avx2"))) static const std::uint8_t* find_mark_avx2(const std::uint8_t* at,
                                                                          const std::uint8_t* stop)
{
    const __m256i letter_p = _mm256_set1_epi8('P');
    const __m256i letter_k = _mm256_set1_epi8('K');
    while (stop - at >= 64) {
        const auto* here = reinterpret_cast<const __m256i*>(at);
        const auto* next = reinterpret_cast<const __m256i*>(at + 1);
        __m256i low = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(here), letter_p),
                                       _mm256_cmpeq_epi8(_mm256_loadu_si256(next), letter_k));
        __m256i high = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(here + 1), letter_p),
                                        _mm256_cmpeq_epi8(_mm256_loadu_si256(next + 1), letter_k));
        if (!_mm256_testz_si256(_mm256_or_si256(low, high), _mm256_or_si256(low, high))) {
            std::uint64_t hits =
                static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
                static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high)))
                    << 32;
            return at + __builtin_ctzll(hits);
        }
        at += 64;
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

// The first buffer index in [from, to) where "PK" stands, or `to`; the byte
// after `to` may be read.
static std::uint32_t find_mark(std::uint32_t from, std::uint32_t to)
{
    const std::uint8_t* at = walk.buffer + from;
    const std::uint8_t* stop = walk.buffer + to;
#if defined(__x86_64__)
    static const bool has_avx2 = __builtin_cpu_supports("avx2");
    const std::uint8_t* found = has_avx2 ? find_mark_avx2(at, stop) : find_mark_sse2(at, stop);
#elif defined(__SSE2__)
    const std::uint8_t* found = find_mark_sse2(at, stop);
#else
    const std::uint8_t* found = find_mark_scalar(at, stop);
#endif
    return static_cast<std::uint32_t>(found - walk.buffer);
}

static LocalFileHeader header_from(const std::uint8_t* bytes)
{
    LocalFileHeader header;
    header.signature = get_u32(bytes);
    header.version_needed = get_u16(bytes + 4);
    header.flags = get_u16(bytes + 6);
    header.method = get_u16(bytes + 8);
    header.mod_time = get_u16(bytes + 10);
    header.mod_date = get_u16(bytes + 12);
    header.crc32 = get_u32(bytes + 14);
    header.compressed_size = get_u32(bytes + 18);
    header.uncompressed_size = get_u32(bytes + 22);
    header.name_length = get_u16(bytes + 26);
    header.extra_length = get_u16(bytes + 28);
    return header;
}

// Looks for a Zip64 record (id 1) among the extra field's records. It holds
// the original size, then the compressed size, each only where the header's
// 32-bit field is 0xFFFFFFFF.
static void read_zip64_record(const std::uint8_t* extra, std::uint32_t length,
                              const LocalFileHeader& header, EntrySizes& sizes)
{
    std::uint32_t at = 0;
    while (at + 4 <= length) {
        std::uint16_t id = get_u16(extra + at);
        std::uint32_t size = get_u16(extra + at + 2);
        std::uint32_t data = at + 4;
        std::uint32_t data_end = data + size < length ? data + size : length;
        if (id == zip64_extra_id) {
            sizes.has_zip64 = true;
            if (header.uncompressed_size == size_in_zip64 && data + 8 <= data_end) {
                sizes.uncompressed = get_u64(extra + data);
                data += 8;
            }
            if (header.compressed_size == size_in_zip64 && data + 8 <= data_end) {
                sizes.compressed = get_u64(extra + data);
            }
            return;
        }
        at = data + size;
    }
}

static std::uint32_t form_length(DescriptorForm form)
{
    return (form.has_signature ? 4u : 0u) + 4u + (form.wide ? 16u : 8u);
}

// The compressed size held by a descriptor of `form` at `bytes`, the
// signature checked; false when the signature is missing.
static bool descriptor_sizes(const std::uint8_t* bytes, DescriptorForm form,
                             std::uint64_t& compressed, std::uint64_t& uncompressed)
{
    if (form.has_signature) {
        if (get_u32(bytes) != signature_descriptor) {
            return false;
        }
        bytes += 4;
    }
    if (form.wide) {
        compressed = get_u64(bytes + 4);
        uncompressed = get_u64(bytes + 12);
    } else {
        compressed = get_u32(bytes + 4);
        uncompressed = get_u32(bytes + 8);
    }
    return true;
}

// The descriptor right after data of known length: the first form in order
// that is followed by a known record or by the end of the file; otherwise the
// implied width, signed when the signature is there. A descriptor cut off by
// the end of the file changes nothing; false then.
static bool read_descriptor(const DescriptorForm* order, EntrySizes& sizes)
{
    std::uint32_t available = walk_fill(descriptor_peek_bytes);
    const std::uint8_t* bytes = walk.buffer + walk.start;
    bool at_end = available < descriptor_peek_bytes;
    for (int i = 0; i < 4; ++i) {
        std::uint32_t length = form_length(order[i]);
        bool followed = (available >= length + 4 && is_following_record(bytes + length)) ||
                        (at_end && available == length);
        if (followed && descriptor_sizes(bytes, order[i], sizes.compressed, sizes.uncompressed)) {
            walk_consume(length);
            return true;
        }
    }
    DescriptorForm form = order[0];
    form.has_signature = available >= 4 && get_u32(bytes) == signature_descriptor;
    std::uint32_t length = form_length(form);
    if (available < length) {
        walk_consume(available);
        return false;
    }
    descriptor_sizes(bytes, form, sizes.compressed, sizes.uncompressed);
    walk_consume(length);
    return true;
}

// Tries the descriptors that end where a record signature (or the end of
// the file) stands at buffer index `follow`. `dropped` and `begin` map a
// buffer index i to the data offset dropped + (i - begin).
static void try_descriptors_before(std::uint32_t follow, bool at_end, std::uint64_t dropped,
                                   std::uint32_t begin, const DescriptorForm* order,
                                   ScanResult& result)
{
    std::uint64_t follow_offset = dropped + (follow - begin);
    for (std::uint32_t rank = 0; rank < 4; ++rank) {
        DescriptorForm form = order[rank];
        std::uint32_t length = form_length(form);
        if ((at_end && !form.has_signature) || follow_offset < length || follow < length) {
            continue;
        }
        std::uint64_t offset = follow_offset - length;
        if (result.found &&
            (offset > result.offset || (offset == result.offset && rank > result.rank))) {
            continue;
        }
        std::uint64_t compressed = 0;
        std::uint64_t uncompressed = 0;
        if (descriptor_sizes(walk.buffer + follow - length, form, compressed, uncompressed) &&
            compressed == offset) {
            result = {true, offset, rank, follow, uncompressed};
        }
    }
}

// The walk goes on right after the descriptor found, or at the end of the
// file when there is none.
static bool take_scan_result(const ScanResult& result, EntrySizes& sizes)
{
    if (!result.found) {
        walk.start = walk.end;
        return false;
    }
    walk.start = result.end_index;
    sizes.uncompressed = result.uncompressed;
    return true;
}

// Finds the end of data whose length the header leaves open: the first offset
// X where a descriptor stands whose compressed size is X and that is followed
// by a known record (or, signed, by the end of the file). Every descriptor
// ends where such a record starts, so only the places of record signatures
// are looked at. The data is read forward in large blocks, each byte once;
// the walk goes on from the buffer right after the descriptor. Without a
// descriptor the whole rest of the file is data.
static bool scan_for_descriptor(const DescriptorForm* order, EntrySizes& sizes)
{
    ScanResult result{};
    std::uint32_t begin = walk.start;
    std::uint64_t dropped = 0;
    std::uint32_t next = begin;
    for (;;) {
        while (next + 4 <= walk.end) {
            std::uint64_t next_offset = dropped + (next - begin);
            if (result.found && next_offset > result.offset + 24) {
                return take_scan_result(result, sizes);
            }
            std::uint32_t follow = find_mark(next, walk.end - 3);
            if (follow == walk.end - 3) {
                next = follow;
                break;
            }
            if (result.found && dropped + (follow - begin) > result.offset + 24) {
                next = follow;
                continue;
            }
            if (is_following_record(walk.buffer + follow)) {
                try_descriptors_before(follow, false, dropped, begin, order, result);
            }
            next = follow + 1;
        }
        if (result.found && dropped + (next - begin) > result.offset + 24) {
            return take_scan_result(result, sizes);
        }
        std::uint32_t keep_from =
            walk.end >= begin + scan_carry_bytes ? walk.end - scan_carry_bytes : begin;
        if (result.found && result.end_index < keep_from) {
            keep_from = result.end_index;
        }
        std::uint32_t kept = walk.end - keep_from;
        std::memmove(walk.buffer, walk.buffer + keep_from, kept);
        walk.base += keep_from;
        dropped += keep_from - begin;
        next -= keep_from;
        result.end_index -= result.found ? keep_from : 0;
        begin = 0;
        walk.start = 0;
        walk.end = kept;
        if (walk_read() == 0) {
            try_descriptors_before(walk.end, true, dropped, begin, order, result);
            return take_scan_result(result, sizes);
        }
    }
}

// The entry's name as its line shows it: code page 437 for the window,
// UTF-8 of at most 14 columns (or whole, in the long form) for plain output.
static void keep_shown_name(std::span<const std::uint8_t> name, bool cut)
{
    NameEncoding encoding = name_encoding(name, cut);
    if (walk.settings.list != nullptr) {
        shown_name.length =
            name_to_cp437(name, encoding, reinterpret_cast<std::uint8_t*>(shown_name.bytes),
                          walk.settings.long_form ? text_capacity : entry_name_width);
        shown_name.columns = shown_name.length;
        return;
    }
    shown_name.length =
        name_to_utf8(name, encoding, shown_name.bytes,
                     walk.settings.long_form ? SIZE_MAX : entry_name_width, &shown_name.columns);
}

// The entry's line, to the window's list or to plain output.
static void emit_line(const LocalFileHeader& header, std::uint64_t size, bool size_known)
{
    if (walk.settings.list != nullptr) {
        Text line{};
        std::size_t length;
        if (walk.settings.long_form) {
            length = long_line_head(line.chars, size, size_known, header.mod_date, header.mod_time);
            std::size_t room = text_capacity - length;
            std::size_t name_length = shown_name.length < room ? shown_name.length : room;
            std::memcpy(line.chars + length, shown_name.bytes, name_length);
        } else {
            std::memcpy(line.chars, shown_name.bytes, shown_name.length);
            std::memset(line.chars + shown_name.length, ' ', entry_name_width - shown_name.length);
            entry_line_tail(line.chars + entry_name_width, size, size_known, header.mod_date,
                            header.mod_time);
        }
        string_list_append(walk.settings.list, line);
        return;
    }
    if (walk.settings.long_form) {
        char* out = plain_output_reserve(long_head_capacity + shown_name.length + 1);
        std::size_t length =
            long_line_head(out, size, size_known, header.mod_date, header.mod_time);
        std::memcpy(out + length, shown_name.bytes, shown_name.length);
        length += shown_name.length;
        out[length] = '\n';
        plain_output_commit(length + 1);
        return;
    }
    std::size_t padding = entry_name_width - shown_name.columns;
    std::size_t length = shown_name.length + padding + entry_tail_width + 1;
    char* out = plain_output_reserve(length);
    std::memcpy(out, shown_name.bytes, shown_name.length);
    std::memset(out + shown_name.length, ' ', padding);
    entry_line_tail(out + shown_name.length + padding, size, size_known, header.mod_date,
                    header.mod_time);
    out[length - 1] = '\n';
    plain_output_commit(length);
}

// Reads one entry from the header at walk.start on and builds its line.
// False when the walk cannot go on after it (the file ended or a skip would
// pass its end); the line is built either way.
static bool walk_entry(const LocalFileHeader& header)
{
    walk_consume(header_bytes);
    std::uint32_t fields = static_cast<std::uint32_t>(header.name_length) + header.extra_length;
    std::uint32_t delivered = walk_fill(fields);
    const std::uint8_t* name_bytes = walk.buffer + walk.start;
    std::uint32_t name_delivered = delivered < header.name_length ? delivered : header.name_length;
    std::uint32_t extra_delivered = delivered - name_delivered;
    bool going_on = delivered == fields;

    std::span<const std::uint8_t> name(name_bytes, name_delivered);
    std::span<const std::uint8_t> unicode_name;
    if (going_on &&
        name_unicode_path({name_bytes + name_delivered, extra_delivered}, name, &unicode_name)) {
        name = unicode_name;
    }
    bool cut = !walk.settings.long_form && name.size() > name_limit;
    keep_shown_name(cut ? name.first(name_limit) : name, cut);

    EntrySizes sizes{header.compressed_size, header.uncompressed_size, false};
    read_zip64_record(name_bytes + name_delivered, extra_delivered, header, sizes);
    walk_consume(delivered);

    bool streamed = (header.flags & flag_descriptor) != 0;
    bool descriptor_read = false;
    const DescriptorForm* order = descriptor_order[sizes.has_zip64 ? 1 : 0];
    if (going_on && streamed && sizes.compressed == 0) {
        going_on = descriptor_read = scan_for_descriptor(order, sizes);
    } else if (going_on) {
        going_on = walk_skip(sizes.compressed);
        if (going_on && streamed) {
            descriptor_read = read_descriptor(order, sizes);
        }
    }
    // A descriptor that never came leaves only the header's size, and 0
    // there means it was not known when the header was written.
    bool size_known = !streamed || descriptor_read || sizes.uncompressed != 0;
    emit_line(header, sizes.uncompressed, size_known);
    return going_on;
}

// The methods the ZIP format defines: 0-10, 12, 14, 16, 18-20 and 93-99.
static bool method_defined(std::uint16_t method)
{
    return (method <= 10) || method == 12 || method == 14 || method == 16 ||
           (method >= 18 && method <= 20) || (method >= 93 && method <= 99);
}

// The checks of a header's own fields under recovery.
static bool header_fields_plausible(const LocalFileHeader& header)
{
    return (header.version_needed & 0xFF) <= 63 && method_defined(header.method) &&
           header.name_length >= 1 && header.name_length <= 4096;
}

static bool is_record_signature(std::uint32_t signature)
{
    return signature == signature_descriptor ||
           is_one_of(signature, following_signatures, std::size(following_signatures));
}

// Whether the name of the header at walk.start holds no NUL, as far as the
// file goes. The buffer may move.
static bool name_free_of_nul(const LocalFileHeader& header)
{
    std::uint32_t delivered = walk_fill(header_bytes + header.name_length);
    return delivered <= header_bytes || std::memchr(walk.buffer + walk.start + header_bytes, 0,
                                                    delivered - header_bytes) == nullptr;
}

// Whether the header at walk.start (its fields already found plausible)
// holds a whole name without NUL and, where its data ends within the bytes
// read, is followed there by a record or the end of the file. The buffer may
// move.
static bool header_plausible(const LocalFileHeader& header)
{
    std::uint32_t needed = header_bytes + header.name_length;
    if (walk_fill(needed) < needed || !name_free_of_nul(header)) {
        return false;
    }
    bool streamed = (header.flags & flag_descriptor) != 0;
    if ((streamed && header.compressed_size == 0) || header.compressed_size == size_in_zip64) {
        return true;
    }
    std::uint64_t data_end = static_cast<std::uint64_t>(walk.start) + needed + header.extra_length +
                             header.compressed_size;
    // Data that would end past the end of a regular file is no entry's.
    if (!walk.stream && walk.base + data_end > walk.size) {
        return false;
    }
    // A descriptor of any form may stand between the data and the next record.
    const std::uint32_t gaps[] = {0, 12, 16, 20, 24};
    bool checked = false;
    for (std::uint32_t gap : gaps) {
        if (gap != 0 && !streamed) {
            break;
        }
        std::uint64_t at = data_end + gap;
        if (at + 4 <= walk.end) {
            checked = true;
            if (is_record_signature(get_u32(walk.buffer + at))) {
                return true;
            }
        } else if (at == walk.end && !walk.stream && walk.base + walk.end == walk.size) {
            return true;
        }
    }
    return !checked && data_end + 4 > walk.end;
}

enum class SearchEnd : std::uint8_t { header, closing, nothing };

// A central directory header whose fields could be one: after damage the
// search stops there. Program stubs hold the bare signatures as constants.
static bool central_header_plausible()
{
    if (walk_fill(46) < 46) {
        return false;
    }
    const std::uint8_t* bytes = walk.buffer + walk.start;
    std::uint16_t name_length = get_u16(bytes + 28);
    return bytes[6] <= 63 && method_defined(get_u16(bytes + 10)) && name_length >= 1 &&
           name_length <= 4096;
}

// Recovery: reads forward from walk.start for the next plausible local
// header (walk.start is left on it) or, after an entry, a plausible central
// directory header.
static SearchEnd search_forward(bool after_entry)
{
    for (;;) {
        std::uint32_t available = walk_fill(header_bytes);
        if (available < 4) {
            walk.start = walk.end;
            return SearchEnd::nothing;
        }
        std::uint32_t at = find_mark(walk.start, walk.end - 3);
        if (at == walk.end - 3) {
            walk.start = at;
            if (walk_fill(header_bytes) < 4) {
                walk.start = walk.end;
                return SearchEnd::nothing;
            }
            continue;
        }
        walk.start = at;
        std::uint32_t signature = get_u32(walk.buffer + at);
        if (after_entry && signature == signature_central_header && central_header_plausible()) {
            return SearchEnd::closing;
        }
        if (signature == signature_local_header && walk_fill(header_bytes) == header_bytes) {
            LocalFileHeader header = header_from(walk.buffer + walk.start);
            if (header_fields_plausible(header) && header_plausible(header)) {
                return SearchEnd::header;
            }
        }
        walk_consume(1);
    }
}

// Recovery from the record at `bad_offset` (walk.start already past where
// the search starts): messages and whether the walk goes on.
static bool recover(std::uint64_t bad_offset, bool before_first_header, WalkResult& result)
{
    SearchEnd found = search_forward(!before_first_header);
    std::uint64_t skipped = walk_offset() - bad_offset;
    if (found == SearchEnd::nothing) {
        message_about(walk.path, "invalid signature! at offset " + std::to_string(bad_offset) +
                                     "; no local header after it");
        result.damaged = true;
        result.end = WalkEnd::invalid_signature;
        return false;
    }
    if (before_first_header && found == SearchEnd::header) {
        message_about(walk.path,
                      "skipped " + std::to_string(skipped) + " bytes before the first header");
        return true;
    }
    message_about(walk.path, "invalid signature! at offset " + std::to_string(bad_offset) +
                                 "; skipped " + std::to_string(skipped) + " bytes");
    result.damaged = true;
    return true;
}

void walk_configure(const WalkSettings& settings)
{
    walk.settings = settings;
}

WalkResult walk_handle(FileHandle handle, ArchiveSource source, std::string_view shown_path)
{
    walk.handle = handle;
    walk.stream = source == ArchiveSource::stream;
    walk.path = shown_path;
    walk.base = walk.stream ? 0 : file_position(handle);
    walk.size = walk.stream ? 0 : file_size(handle);
    walk.start = walk.end = 0;
    walk.header_read = true;
    WalkResult result{0, WalkEnd::cut_off, false};
    bool first_record = true;
    bool whole_record_seen = false;
    for (;;) {
        std::uint32_t available = walk_fill(header_bytes);
        if (available < 4) {
            result.end = whole_record_seen ? WalkEnd::cut_off : WalkEnd::not_archive;
            break;
        }
        std::uint32_t signature = get_u32(walk.buffer + walk.start);
        if (first_record &&
            (signature == signature_descriptor || signature == signature_split_once)) {
            first_record = false;
            walk_consume(4);
            continue;
        }
        first_record = false;
        if (is_one_of(signature, closing_signatures, std::size(closing_signatures))) {
            result.end = WalkEnd::closed;
            break;
        }
        bool plausible = signature == signature_local_header;
        if (plausible && available == header_bytes && walk.settings.recover) {
            LocalFileHeader header = header_from(walk.buffer + walk.start);
            plausible = header_fields_plausible(header) && name_free_of_nul(header);
        }
        if (!plausible) {
            if (!walk.settings.recover) {
                message_about(walk.path, "invalid signature!");
                result.end = WalkEnd::invalid_signature;
                break;
            }
            std::uint64_t bad_offset = walk_offset();
            walk_consume(signature == signature_local_header ? 1 : 0);
            if (!recover(bad_offset, result.lines == 0 && !result.damaged, result)) {
                break;
            }
            if (get_u32(walk.buffer + walk.start) != signature_local_header) {
                result.end = WalkEnd::closed;
                break;
            }
            continue;
        }
        if (available < header_bytes) {
            result.end = whole_record_seen ? WalkEnd::cut_off : WalkEnd::not_archive;
            break;
        }
        whole_record_seen = true;
        LocalFileHeader header = header_from(walk.buffer + walk.start);
        bool going_on = walk_entry(header);
        ++result.lines;
        if (!going_on) {
            result.end = WalkEnd::cut_off;
            break;
        }
    }
    if (result.end == WalkEnd::cut_off) {
        message_about(walk.path, "cut off before its central directory");
    } else if (result.end == WalkEnd::not_archive) {
        message_about(walk.path, "not a ZIP archive");
    }
    return result;
}

WalkResult walk_archive(const char* path)
{
    FileHandle handle = 0;
    ArchiveSource source = ArchiveSource::regular_file;
    if (file_open_archive(&handle, path, false, &source, nullptr) != 1) {
        return WalkResult{0, WalkEnd::not_opened, false};
    }
    WalkResult result = walk_handle(handle, source, path);
    file_close(handle);
    return result;
}

bool walk_listed_whole(const WalkResult& result)
{
    return result.end == WalkEnd::closed && !result.damaged;
}
