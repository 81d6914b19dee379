#include "zip/descriptor.h"

#include "platform/little_endian.h"
#include "zip/closing.h"
#include "zip/signatures.h"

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

// A descriptor's fields.
struct Descriptor {
    std::uint32_t crc32;
    std::uint64_t compressed;
    std::uint64_t uncompressed;
};

// What the scan has found so far: the earliest descriptor, and among forms
// at the same offset the first in order.
struct ScanResult {
    bool found;
    std::uint64_t offset;
    std::uint32_t rank;
    std::uint32_t end_index; // buffer index just after the descriptor
    Descriptor descriptor;
};

// Where the scan stands: `dropped` and `begin` map a buffer index i to the
// data offset dropped + (i - begin).
struct ScanPlace {
    std::uint64_t dropped;
    std::uint32_t begin;
    const DescriptorForm* order;
};

} // namespace

static std::uint32_t form_length(DescriptorForm form)
{
    return (form.has_signature ? 4u : 0u) + 4u + (form.wide ? 16u : 8u);
}

// The descriptor of `form` at `bytes`, the signature checked; false when the
// signature is missing.
static bool descriptor_at(const std::uint8_t* bytes, DescriptorForm form, Descriptor& descriptor)
{
    if (form.has_signature) {
        if (get_u32(bytes) != signature_descriptor) {
            return false;
        }
        bytes += 4;
    }
    descriptor.crc32 = get_u32(bytes);
    if (form.wide) {
        descriptor.compressed = get_u64(bytes + 4);
        descriptor.uncompressed = get_u64(bytes + 12);
    } else {
        descriptor.compressed = get_u32(bytes + 4);
        descriptor.uncompressed = get_u32(bytes + 8);
    }
    return true;
}

static void take_descriptor(const Descriptor& descriptor, EntryFacts& facts)
{
    facts.descriptor_read = true;
    facts.descriptor_crc32 = descriptor.crc32;
    facts.compressed_size = descriptor.compressed;
    facts.uncompressed_size = descriptor.uncompressed;
    facts.compressed_from = facts.uncompressed_from = SizeSource::descriptor;
}

static const DescriptorForm* order_for(const EntryFacts& facts)
{
    return descriptor_order[facts.zip64_record ? 1 : 0];
}

// The first form in order that is followed by a known record or by the end
// of the file; otherwise the implied width, signed when the signature is
// there. A descriptor cut off by the end of the file changes nothing.
bool record_read_descriptor(Reader& reader, EntryFacts& facts)
{
    const std::uint32_t available = reader_fill(reader, descriptor_peek_bytes);
    const std::uint8_t* bytes = reader_here(reader);
    const bool at_end = available < descriptor_peek_bytes;
    const DescriptorForm* order = order_for(facts);
    Descriptor descriptor;
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t length = form_length(order[i]);
        const bool followed =
            (available >= length + 4 && record_may_follow_data(get_u32(bytes + length))) ||
            (at_end && available == length);
        if (followed && descriptor_at(bytes, order[i], descriptor)) {
            reader_consume(reader, length);
            take_descriptor(descriptor, facts);
            return true;
        }
    }
    DescriptorForm form = order[0];
    form.has_signature = available >= 4 && get_u32(bytes) == signature_descriptor;
    const std::uint32_t length = form_length(form);
    if (available < length) {
        reader_consume(reader, available);
        return false;
    }
    descriptor_at(bytes, form, descriptor);
    reader_consume(reader, length);
    take_descriptor(descriptor, facts);
    return true;
}

bool record_descriptor_at(Reader& reader, EntryFacts& facts, std::uint64_t length)
{
    const std::uint64_t at = facts.data_offset + length;
    if (reader.source.stream || at < facts.data_offset) {
        return false;
    }
    std::uint8_t bytes[descriptor_peek_bytes];
    const std::uint32_t got = reader_peek(reader, at, bytes, sizeof bytes);
    const DescriptorForm* order = order_for(facts);
    for (int rank = 0; rank < 4; ++rank) {
        const std::uint32_t form = form_length(order[rank]);
        const bool followed = (got >= form + 4 && record_may_follow_data(get_u32(bytes + form))) ||
                              (got == form && order[rank].has_signature);
        Descriptor descriptor;
        if (got >= form && followed && descriptor_at(bytes, order[rank], descriptor) &&
            descriptor.compressed == length && reader_seek(reader, at + form)) {
            take_descriptor(descriptor, facts);
            return true;
        }
    }
    return false;
}

// Tries the descriptors that end where a record signature (or the end of
// the file) stands at buffer index `follow`.
static void try_descriptors_before(const Reader& reader, std::uint32_t follow, bool at_end,
                                   const ScanPlace& place, ScanResult& result)
{
    const std::uint64_t follow_offset = place.dropped + (follow - place.begin);
    for (std::uint32_t rank = 0; rank < 4; ++rank) {
        const DescriptorForm form = place.order[rank];
        const std::uint32_t length = form_length(form);
        if ((at_end && !form.has_signature) || follow_offset < length || follow < length) {
            continue;
        }
        const std::uint64_t offset = follow_offset - length;
        if (result.found &&
            (offset > result.offset || (offset == result.offset && rank > result.rank))) {
            continue;
        }
        Descriptor descriptor;
        if (descriptor_at(reader.buffer + follow - length, form, descriptor) &&
            descriptor.compressed == offset) {
            result = {true, offset, rank, follow, descriptor};
        }
    }
}

// The walk goes on right after the descriptor found, or at the end of the
// file when there is none.
static bool take_scan_result(Reader& reader, const ScanResult& result, EntryFacts& facts)
{
    if (!result.found) {
        reader.start = reader.end;
        return false;
    }
    reader.start = result.end_index;
    take_descriptor(result.descriptor, facts);
    return true;
}

// Looks at the signatures from buffer index *next on in what the buffer
// holds. True when the descriptor found can no longer be beaten by a later
// one; *next is left where the next block's look goes on.
static bool scan_block(const Reader& reader, std::uint32_t* next, const ScanPlace& place,
                       ScanResult& result)
{
    while (*next + 4 <= reader.end) {
        const std::uint64_t next_offset = place.dropped + (*next - place.begin);
        if (result.found && next_offset > result.offset + 24) {
            return true;
        }
        const std::uint32_t follow = reader_find_mark(reader, *next, reader.end - 3);
        if (follow == reader.end - 3) {
            *next = follow;
            break;
        }
        if (result.found && place.dropped + (follow - place.begin) > result.offset + 24) {
            *next = follow;
            continue;
        }
        if (record_may_follow_data(get_u32(reader.buffer + follow))) {
            try_descriptors_before(reader, follow, false, place, result);
        }
        *next = follow + 1;
    }
    return result.found && place.dropped + (*next - place.begin) > result.offset + 24;
}

// The first offset X where a descriptor stands whose compressed size is X and
// that is followed by a known record (or, signed, by the end of the file).
// Every descriptor ends where such a record starts, so only the places of
// record signatures are looked at. The data is read forward in large blocks,
// each byte once; the walk goes on from the buffer right after the
// descriptor. Without a descriptor the whole rest of the file is data.
bool record_scan_for_descriptor(Reader& reader, EntryFacts& facts, std::uint64_t passed)
{
    ScanResult result{};
    ScanPlace place{passed, reader.start, order_for(facts)};
    std::uint32_t next = place.begin;
    for (;;) {
        if (scan_block(reader, &next, place, result)) {
            return take_scan_result(reader, result, facts);
        }
        std::uint32_t keep_from = reader.end >= place.begin + reader_carry_bytes
                                      ? reader.end - reader_carry_bytes
                                      : place.begin;
        if (result.found && result.end_index < keep_from) {
            keep_from = result.end_index;
        }
        reader_slide(reader, keep_from);
        place.dropped += keep_from - place.begin;
        next -= keep_from;
        result.end_index -= result.found ? keep_from : 0;
        place.begin = 0;
        reader.start = 0;
        if (reader_read(reader) == 0) {
            try_descriptors_before(reader, reader.end, true, place, result);
            return take_scan_result(reader, result, facts);
        }
    }
}
