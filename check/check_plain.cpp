/*
 * Takes a local header and the next central record as a pair without building a RecordView. The
 * bytes waiting in the records' reader are checked in place, first the run's state, then the
 * record's shape, offset, name and fields, then the name's form and a link's mode. A refusal
 * leaves the counts and the reader's position as they were, so the same record can still be read
 * by check_peek_record. Only a pair that passes everything moves the reader and the count of
 * records on.
 */
#include "check/check_plain.h"

#include "check/check_compare.h"
#include "platform/little_endian.h"
#include "zip/central.h"
#include "zip/signatures.h"
#include "zip/zip64.h"

#include <cstring>

// Whether the record's offset, the prefix added, is the header's.
static bool points_at(const CentralDirectory& directory, std::uint32_t stored, std::uint64_t offset)
{
    CentralRecord record;
    record.local_offset = stored;
    std::uint64_t found = 0;
    return central_local_offset(directory, record, &found) && found == offset;
}

// The fields of the record at `bytes` (a central directory header, its
// layout from offset 8 on the local header's from offset 6 on) against the
// walk's facts, the descriptor's CRC-32 and sizes standing for the header's.
static bool fields_agree(const std::uint8_t* bytes, const EntryFacts& facts)
{
    const std::uint16_t flags = get_u16(bytes + 8);
    const std::uint16_t method = get_u16(bytes + 10);
    const std::uint32_t compressed = get_u32(bytes + 20);
    const std::uint32_t size = get_u32(bytes + 24);
    const std::uint32_t local_crc = facts.descriptor_read ? facts.descriptor_crc32 : facts.crc32;
    // The XOR leaves the bits in which the two sides differ, 0x0008 against 0x0808 leaving 0x0800,
    // and only those in check_compared_flags refuse the pair. The OR refuses encryption set on
    // either side.
    return ((flags ^ facts.flags) & check_compared_flags) == 0 &&
           ((flags | facts.flags) & entry_flag_encrypted) == 0 && method == facts.method &&
           method != method_aes && get_u16(bytes + 12) == facts.mod_time &&
           get_u16(bytes + 14) == facts.mod_date && get_u32(bytes + 16) == local_crc &&
           compressed != zip64_in_record && size != zip64_in_record &&
           compressed == facts.compressed_size && size == facts.uncompressed_size &&
           !check_ratio_impossible(method, compressed, size);
}

bool check_take_plain(CheckState& sink, const EntryFacts& facts)
{
    CheckRecords& records = sink.records;
    const CentralDirectory& directory = *sink.directory;
    const bool sizes_known = (facts.flags & entry_flag_descriptor) == 0 || facts.descriptor_read;
    // With a record ahead, the reader already stands past the one to compare. With none taken yet
    // it may not have been set to the directory's start, which read_ahead does, so the first
    // record has to go through check_peek_record.
    if (sink.filtering || records.ahead || records.ended || records.taken == 0 || !records.reader ||
        directory.records_read || !sizes_known || facts.name_source == NameSource::unicode_path) {
        return false;
    }
    Reader& cursor = *records.reader;
    const std::uint32_t available = reader_available(cursor);
    if (available < central_header_bytes) {
        return false;
    }
    const std::uint8_t* bytes = reader_here(cursor);
    const std::uint16_t name_length = get_u16(bytes + 28);
    const std::uint32_t length = central_header_bytes + std::uint32_t{name_length};
    const std::uint64_t at = reader_offset(cursor);
    // The whole length is held against the buffer before the name is touched. Testing `at` against
    // the limit first keeps the subtraction from wrapping: a 9-byte name makes 46 + 9 = 55 bytes,
    // refused at 950 under a limit of 1000, where 50 are left.
    if (get_u32(bytes) != signature_central_header || get_u16(bytes + 30) != 0 ||
        get_u16(bytes + 32) != 0 || length > available || at > directory.records_limit ||
        length > directory.records_limit - at || get_u32(bytes + 42) == zip64_in_record ||
        !points_at(directory, get_u32(bytes + 42), facts.header_offset) ||
        !check_same_bytes(facts.header_name, {bytes + central_header_bytes, name_length}) ||
        !fields_agree(bytes, facts)) {
        return false;
    }
    const std::span<const std::uint8_t> name(bytes + central_header_bytes, name_length);
    const NameScan scan = check_scan_name(name);
    // A link's target and a directory's data are looked at in the long way.
    const bool unix_host = (get_u16(bytes + 4) >> 8) == 3 || (get_u16(bytes + 4) >> 8) == 19;
    // The host is the high byte of the field at 4, so 0x031E gives 3. Only for such a host is the
    // upper half of the field at 38 read as a mode.
    const bool link =
        unix_host && central_mode_is_link(static_cast<std::uint16_t>(get_u32(bytes + 38) >> 16));
    // The test for an empty name has to stand before those that read its first and last byte.
    if (!scan.ascii || scan.worth_a_look || name.empty() || name[0] == '/' ||
        (name.size() >= 2 && name[1] == ':') || link ||
        (name.back() == '/' && facts.uncompressed_size != 0)) {
        return false;
    }
    // Nothing fails from here on, so totals, hash, reader and `taken` move together; read_ahead
    // numbers the next record from `taken`.
    ++sink.totals.entries;
    sink.totals.size += facts.uncompressed_size;
    sink.totals.compressed += facts.compressed_size;
    check_append(sink.hashes, scan.hash);
    reader_consume(cursor, length);
    ++records.taken;
    return true;
}
