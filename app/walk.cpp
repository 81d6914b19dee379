#include "app/walk.h"

#include "app/entry_line.h"
#include "runtime/files.h"
#include "screen/text_screen.h"

#include <cstring>
#include <string_view>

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
constexpr std::uint16_t flag_descriptor = 0x0008;
constexpr std::uint16_t zip64_extra_id = 0x0001;
constexpr std::uint32_t size_in_zip64 = 0xFFFFFFFF;

// The forward scan reads this much per call. A descriptor (24 bytes at most)
// and the signature after it may straddle two blocks, so the last bytes of a
// block are carried over in front of the next one.
constexpr std::uint32_t scan_block_bytes = 256 * 1024;
constexpr std::uint32_t scan_carry_bytes = 28;
constexpr std::uint32_t buffer_bytes = scan_block_bytes + scan_carry_bytes;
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

// The open archive and the bytes read ahead of the walk's position: the
// look-ahead after a descriptor and what a scan block held beyond the data.
// The file is read once, forward; bytes in [start, end) come first.
struct Walk {
    FileHandle handle;
    std::uint32_t start;
    std::uint32_t end;
    std::uint8_t buffer[buffer_bytes];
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

static std::uint16_t get_u16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
}

static std::uint32_t get_u32(const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t>(get_u16(bytes)) |
           static_cast<std::uint32_t>(get_u16(bytes + 2)) << 16;
}

static std::uint64_t get_u64(const std::uint8_t* bytes)
{
    return static_cast<std::uint64_t>(get_u32(bytes)) |
           static_cast<std::uint64_t>(get_u32(bytes + 4)) << 32;
}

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

// Makes up to `count` bytes (at most the buffer) available at walk.start,
// reading only what is missing. The number available: fewer than `count`
// only at the end of the file.
static std::uint32_t walk_fill(std::uint32_t count)
{
    if (walk_available() >= count) {
        return count;
    }
    if (walk.start + count > buffer_bytes) {
        std::memmove(walk.buffer, walk.buffer + walk.start, walk_available());
        walk.end -= walk.start;
        walk.start = 0;
    }
    while (walk_available() < count) {
        std::uint32_t missing = count - walk_available();
        std::uint16_t asked = missing > 0xFFFF ? 0xFFFF : static_cast<std::uint16_t>(missing);
        std::uint16_t delivered = file_read(walk.handle, walk.buffer + walk.end, asked);
        if (delivered == 0) {
            break;
        }
        walk.end += delivered;
    }
    return walk_available();
}

static void walk_consume(std::uint32_t count)
{
    walk.start += count;
}

// Moves forward by `distance` bytes: within the buffer, then in the file.
// 0 when the target lies past the end of the file.
static std::uint16_t walk_skip(std::uint64_t distance)
{
    if (distance <= walk_available()) {
        walk.start += static_cast<std::uint32_t>(distance);
        return 1;
    }
    distance -= walk_available();
    walk.start = walk.end = 0;
    return file_skip(walk.handle, distance);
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
// the end of the file changes nothing.
static void read_descriptor(const DescriptorForm* order, EntrySizes& sizes)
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
            return;
        }
    }
    DescriptorForm form = order[0];
    form.has_signature = available >= 4 && get_u32(bytes) == signature_descriptor;
    std::uint32_t length = form_length(form);
    if (available < length) {
        walk_consume(available);
        return;
    }
    descriptor_sizes(bytes, form, sizes.compressed, sizes.uncompressed);
    walk_consume(length);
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
            const void* mark = std::memchr(walk.buffer + next, 'P', walk.end - 3 - next);
            if (mark == nullptr) {
                next = walk.end - 3;
                break;
            }
            std::uint32_t follow =
                static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(mark) - walk.buffer);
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
        dropped += keep_from - begin;
        next -= keep_from;
        result.end_index -= result.found ? keep_from : 0;
        begin = 0;
        walk.start = 0;
        walk.end = kept;
        std::uint32_t delivered =
            file_read_large(walk.handle, walk.buffer + walk.end, buffer_bytes - walk.end);
        if (delivered == 0) {
            try_descriptors_before(walk.end, true, dropped, begin, order, result);
            return take_scan_result(result, sizes);
        }
        walk.end += delivered;
    }
}

static void report_invalid_signature()
{
    write_newline();
    write_text(-1, text_from("invalid signature!"));
}

// Reads one entry from the header at walk.start on and builds its line.
// False when the walk cannot go on after it (the file ended or a skip would
// pass its end); the line is built either way.
static bool walk_entry(const LocalFileHeader& header, StringList* list)
{
    walk_consume(header_bytes);
    std::uint16_t name_read = header.name_length < name_limit ? header.name_length : name_limit;
    std::uint32_t name_delivered = walk_fill(name_read);
    Text name = text_from(
        std::string_view(reinterpret_cast<const char*>(walk.buffer + walk.start), name_delivered));
    walk_consume(name_delivered);
    bool going_on = name_delivered == name_read && walk_skip(header.name_length - name_read);

    EntrySizes sizes{header.compressed_size, header.uncompressed_size, false};
    if (going_on) {
        std::uint32_t extra_delivered = walk_fill(header.extra_length);
        read_zip64_record(walk.buffer + walk.start, extra_delivered, header, sizes);
        walk_consume(extra_delivered);
        going_on = extra_delivered == header.extra_length;
    }
    const DescriptorForm* order = descriptor_order[sizes.has_zip64 ? 1 : 0];
    if (going_on && (header.flags & flag_descriptor) != 0 && sizes.compressed == 0) {
        going_on = scan_for_descriptor(order, sizes);
    } else if (going_on) {
        going_on = walk_skip(sizes.compressed);
        if (going_on && (header.flags & flag_descriptor) != 0) {
            read_descriptor(order, sizes);
        }
    }
    string_list_append(list,
                       entry_line(name, sizes.uncompressed, header.mod_date, header.mod_time));
    return going_on;
}

std::uint32_t walk_archive(StringList* list, const char* path)
{
    if (file_open(&walk.handle, path, open_read) != 1) {
        return 0;
    }
    walk.start = walk.end = 0;
    std::uint32_t lines = 0;
    bool first_record = true;
    for (;;) {
        std::uint32_t available = walk_fill(header_bytes);
        if (available < 4) {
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
        if (signature != signature_local_header) {
            if (!is_one_of(signature, closing_signatures, std::size(closing_signatures))) {
                report_invalid_signature();
            }
            break;
        }
        if (available < header_bytes) {
            break;
        }
        LocalFileHeader header = header_from(walk.buffer + walk.start);
        bool going_on = walk_entry(header, list);
        ++lines;
        if (!going_on) {
            break;
        }
    }
    file_close(walk.handle);
    return lines;
}
