/*
 * Decodes the records of a ZIP central directory and turns what disagrees among them into faults
 * on the CentralDirectory. That directory and the reader's position are the state the functions
 * share. central_read_next brings a record whole into the reader's buffer, has take_record decode
 * it and only then consumes it. On a stream the bytes fix the order of calls: central_read_records
 * stops at the first record of another kind, and central_read_end_forward goes on from that very
 * position. central_place stores the claimed count that central_check_count later compares.
 */
#include "zip/central_records.h"

#include "names/names.h"
#include "zip/entry_names.h"
#include "zip/extra_fields.h"
#include "zip/signatures.h"
#include "zip/zip64.h"

// A 4-byte signature and a 16-bit length; the data follows, so a length of 10 makes a record of 16
// bytes.
constexpr std::uint16_t digital_signature_head = 6;
// A Zip64 end record's own size field counts what follows its first 12
// bytes: 44 bytes of fields, then extensible data of no use here.
constexpr std::uint64_t zip64_end_fields = central_zip64_end_bytes - 12;
// A larger size field is not believed: read_zip64_forward then passes over the fixed 56 bytes
// alone, so that a damaged size does not send the reader through the rest of a stream.
constexpr std::uint64_t zip64_end_largest = 65536;

// The fields end at offset 22, so the caller must have central_end_bytes readable at `bytes`; the
// comment after them is not touched.
EndRecord central_end_from(const std::uint8_t* bytes)
{
    return EndRecord{get_u16(bytes + 4),  get_u16(bytes + 6),  get_u16(bytes + 8),
                     get_u16(bytes + 10), get_u32(bytes + 12), get_u32(bytes + 16),
                     get_u16(bytes + 20)};
}

// The offset at byte 8 is only the writer's claim; central_check_locator holds it against the
// place where the record really stands.
Zip64Locator central_locator_from(const std::uint8_t* bytes)
{
    return Zip64Locator{get_u32(bytes + 4), get_u64(bytes + 8), get_u32(bytes + 16)};
}

// Bytes 12 to 15 are left out. record_size counts from byte 12, so a record of 56 bytes without
// extensible data gives 44.
Zip64End central_zip64_end_from(const std::uint8_t* bytes)
{
    return Zip64End{get_u64(bytes + 4),  get_u32(bytes + 16), get_u32(bytes + 20),
                    get_u64(bytes + 24), get_u64(bytes + 32), get_u64(bytes + 40),
                    get_u64(bytes + 48)};
}

// Appends without looking for duplicates, so faults stand in the order they were met. Adding one
// stops nothing: whether reading goes on is up to the function that found it.
void central_fault(CentralDirectory& directory, CentralFaultKind kind, std::string detail)
{
    directory.faults.push_back(CentralFault{kind, std::move(detail)});
}

// All ones in the classic field means the value stands in the Zip64 record, so only another value
// is compared. For 70000 entries a classic count of 0xFFFF passes, while 4464, the low 16 bits of
// 70000, is a fault. The caller uses the Zip64 value either way.
static void compare_with_zip64(CentralDirectory& directory, const char* what, std::uint64_t classic,
                               std::uint64_t all_ones, std::uint64_t zip64)
{
    if (classic != all_ones && classic != zip64) {
        central_fault(directory, CentralFaultKind::zip64_differs,
                      std::string("the end record's ") + what + " is " + std::to_string(classic) +
                          ", the Zip64 end record's " + std::to_string(zip64));
    }
}

// Both numbers are 0 in an archive held in one file. The fault does not keep central_place from
// answering with a place.
static void check_disks(CentralDirectory& directory, std::uint64_t disk,
                        std::uint64_t directory_disk)
{
    if (disk != 0 || directory_disk != 0) {
        central_fault(directory, CentralFaultKind::damaged,
                      "the end record names disk " + std::to_string(disk) + " and directory disk " +
                          std::to_string(directory_disk) + ": an archive split over disks");
    }
}

// Start, size and count come from one record, never a mix of the two. They are claims: nothing
// here checks them against the file's size or a prefix before the archive.
DirectoryPlace central_place(const EndRecords& records, CentralDirectory& directory)
{
    const EndRecord& end = records.end;
    directory.zip64 = records.has_zip64;
    if (!records.has_zip64) {
        check_disks(directory, end.disk, end.directory_disk);
        if (end.entries_here != end.entries) {
            central_fault(directory, CentralFaultKind::damaged,
                          "the end record counts " + std::to_string(end.entries_here) +
                              " entries on this disk and " + std::to_string(end.entries) +
                              " in all");
        }
        // central_check_count reads this and directory.zip64, so central_place has to run before
        // it.
        directory.entries_claimed = end.entries;
        return DirectoryPlace{end.offset, end.size, end.entries};
    }
    const Zip64End& zip64 = records.zip64_end;
    // A size of 40, say, is told as a fault, but the fields are still used, since they were read
    // from fixed places.
    if (zip64.record_size < zip64_end_fields) {
        central_fault(directory, CentralFaultKind::zip64_differs,
                      "the Zip64 end record gives its size as " +
                          std::to_string(zip64.record_size) + " bytes, fewer than its fields");
    }
    check_disks(directory, zip64.disk, zip64.directory_disk);
    compare_with_zip64(directory, "entry count", end.entries, 0xFFFF, zip64.entries);
    compare_with_zip64(directory, "entry count on this disk", end.entries_here, 0xFFFF,
                       zip64.entries_here);
    // The 32-bit fields have their own all-ones mark, zip64_in_record, where the 16-bit counts
    // above have 0xFFFF.
    compare_with_zip64(directory, "directory size", end.size, zip64_in_record, zip64.size);
    compare_with_zip64(directory, "directory offset", end.offset, zip64_in_record, zip64.offset);
    if (zip64.entries_here != zip64.entries) {
        central_fault(directory, CentralFaultKind::damaged,
                      "the Zip64 end record counts " + std::to_string(zip64.entries_here) +
                          " entries on this disk and " + std::to_string(zip64.entries) + " in all");
    }
    directory.entries_claimed = zip64.entries;
    return DirectoryPlace{zip64.offset, zip64.size, zip64.entries};
}

// The Zip64 record of a central header's extra field: each 64-bit field
// stands there only where the header's own field is all ones, in this order.
static void take_zip64_fields(std::span<const std::uint8_t> extra, CentralRecord& record)
{
    // These point at the record's own fields, so take_record must have stored the header's 32-bit
    // values there before this runs.
    std::uint64_t* const wide[] = {&record.uncompressed_size, &record.compressed_size,
                                   &record.local_offset};
    unsigned taken = 0;
    record.zip64_record = zip64_read(extra, wide, &taken);
}

// The record at the reader's position, whole in the buffer and its
// signature checked.
static void take_record(const Reader& reader, CentralRead* read)
{
    const std::uint8_t* bytes = reader_here(reader);
    CentralRecord& record = read->record;
    // The same CentralRead serves record after record, so what a header may not supply is reset
    // first; otherwise a record without an extra field would keep the Zip64 mark and Unicode
    // length of the one before.
    record.name_at = 0;
    record.unicode_length = 0;
    record.zip64_record = false;
    record.version_made_by = get_u16(bytes + 4);
    record.version_needed = get_u16(bytes + 6);
    record.flags = get_u16(bytes + 8);
    record.method = get_u16(bytes + 10);
    record.mod_time = get_u16(bytes + 12);
    record.mod_date = get_u16(bytes + 14);
    record.crc32 = get_u32(bytes + 16);
    record.compressed_size = get_u32(bytes + 20);
    record.uncompressed_size = get_u32(bytes + 24);
    record.name_length = get_u16(bytes + 28);
    const std::uint16_t extra_length = get_u16(bytes + 30);
    record.extra_length = extra_length;
    record.comment_length = get_u16(bytes + 32);
    record.external_attributes = get_u32(bytes + 38);
    record.local_offset = get_u32(bytes + 42);
    // Name and extra field are views into the reader's buffer, not copies: a caller that wants to
    // keep them must copy them before the reader fills again, as central_read_records does.
    read->name = {bytes + central_header_bytes, record.name_length};
    read->extra = {read->name.data() + read->name.size(), extra_length};
    read->unicode = {};
    if (extra_length == 0) {
        return;
    }
    const std::span<const std::uint8_t> extra = read->extra;
    take_zip64_fields(extra, record);
    if (entry_unicode_path(extra, read->name, &read->unicode)) {
        record.unicode_length = static_cast<std::uint16_t>(read->unicode.size());
    }
}

// Never fills the reader and adds no fault, so false only means that this way does not serve, as
// for a header partly buffered or a digital signature. Nothing is consumed until every test has
// passed, so central_read_next can start from the same place.
bool central_take_buffered(Reader& reader, std::uint64_t limit, CentralRead* read)
{
    const std::uint32_t available = reader_available(reader);
    if (available < central_header_bytes) {
        return false;
    }
    const std::uint8_t* bytes = reader_here(reader);
    // At most 46 + 3 * 65535 = 196651, so the sum fits 32 bits.
    const std::uint32_t length = central_header_bytes + std::uint32_t{get_u16(bytes + 28)} +
                                 get_u16(bytes + 30) + get_u16(bytes + 32);
    const std::uint64_t at = reader_offset(reader);
    // `at > limit` comes before `limit - at`, which would otherwise wrap to a huge number and let
    // a record beyond the limit through.
    if (get_u32(bytes) != signature_central_header || length > available || at > limit ||
        length > limit - at) {
        return false;
    }
    take_record(reader, read);
    reader_consume(reader, length);
    return true;
}

static std::string record_place(std::size_t number, std::uint64_t at)
{
    return "record " + std::to_string(number) + " at offset " + std::to_string(at);
}

// Fills twice: first the fixed header, whose length fields give the record's full length, then the
// whole record, so that take_record finds it in one piece. The reader must not start past `limit`,
// or the subtraction from it would wrap.
CentralStep central_read_next(Reader& reader, std::uint64_t limit, std::size_t number,
                              CentralDirectory& directory, CentralRead* read)
{
    for (;;) {
        const std::uint64_t at = reader_offset(reader);
        const std::uint32_t available = reader_fill(reader, central_header_bytes);
        // With fewer than 4 bytes left the signature counts as 0 and length stays 0, so 3 stray
        // bytes are told as a record cut short, not as one of another kind.
        const std::uint32_t signature = available >= 4 ? get_u32(reader_here(reader)) : 0;
        std::uint32_t length = 0;
        if (signature == signature_central_header && available == central_header_bytes) {
            const std::uint8_t* bytes = reader_here(reader);
            length = central_header_bytes + std::uint32_t{get_u16(bytes + 28)} +
                     get_u16(bytes + 30) + get_u16(bytes + 32);
        } else if (signature == signature_digital_signature &&
                   available >= digital_signature_head) {
            length = digital_signature_head + std::uint32_t{get_u16(reader_here(reader) + 4)};
        } else if (available >= 4 && signature != signature_central_header) {
            // Nothing is consumed: central_read_records takes this offset as records_end, and on a
            // stream the end records are read from here.
            return CentralStep::other;
        }
        // Tested before the record is filled, so an overrun is told as such and not as a file cut
        // short. With limit 1000, a record of 60 bytes at offset 950 fails, as only 50 are left.
        if (length != 0 && limit != UINT64_MAX && length > limit - at) {
            central_fault(directory, CentralFaultKind::damaged,
                          record_place(number, at) + " runs past the directory's end at offset " +
                              std::to_string(limit));
            return CentralStep::fault;
        }
        if (length == 0 || reader_fill(reader, length) < length) {
            central_fault(directory, CentralFaultKind::damaged,
                          record_place(number, at) + " is cut short by the end of the file");
            return CentralStep::fault;
        }
        if (signature == signature_central_header) {
            take_record(reader, read);
            reader_consume(reader, length);
            return CentralStep::record;
        }
        // A digital signature is no entry: it is passed over and the loop goes on with the same
        // record number.
        reader_consume(reader, length);
    }
}

// central_read_next leaves this fault to its caller, because on a stream a record of another kind
// is the normal end of the run.
void central_fault_other(CentralDirectory& directory, std::size_t number, std::uint64_t at,
                         std::uint64_t limit)
{
    central_fault(directory, CentralFaultKind::damaged,
                  record_place(number, at) +
                      " is no central directory header; the directory runs to offset " +
                      std::to_string(limit));
}

bool central_read_records(Reader& reader, std::uint64_t limit, CentralDirectory& directory)
{
    // Starting from `record` makes an empty directory, where the loop never runs, come out true.
    CentralStep step = CentralStep::record;
    CentralRead read;
    while (reader_offset(reader) < limit) {
        step = central_read_next(reader, limit, directory.records.size() + 1, directory, &read);
        if (step != CentralStep::record) {
            break;
        }
        // Each name goes into one shared pool with its Unicode path right behind it. If the pool
        // holds 100 bytes, a name of 5 takes 100 to 104, a Unicode path of 7 takes 105 to 111, and
        // the next record's name_at is 112.
        read.record.name_at = directory.names.size();
        directory.names.insert(directory.names.end(), read.name.begin(), read.name.end());
        directory.names.insert(directory.names.end(), read.unicode.begin(), read.unicode.end());
        directory.records.push_back(read.record);
    }
    // Set after a fault too, as the records before it remain. central_walk_mode and
    // central_walk_listed ask for this flag, not for a whole directory.
    directory.records_read = true;
    directory.records_end = reader_offset(reader);
    if (step == CentralStep::other && limit != UINT64_MAX) {
        central_fault_other(directory, directory.records.size() + 1, directory.records_end, limit);
        return false;
    }
    return step != CentralStep::fault;
}

// The Zip64 end record at the reader's position, passed over with its
// extensible data, and the locator after it.
static void read_zip64_forward(Reader& reader, CentralDirectory& directory, EndRecords& records)
{
    directory.zip64_end_offset = reader_offset(reader);
    // has_zip64 is set only further down and never cleared here, so the caller must pass it in
    // false.
    if (reader_fill(reader, central_zip64_end_bytes) < central_zip64_end_bytes) {
        return;
    }
    records.zip64_end = central_zip64_end_from(reader_here(reader));
    // A size of 100 gives 112 bytes to pass over. A size near the 64-bit maximum wraps this sum,
    // but the range test below then replaces it with 56.
    std::uint64_t length = 12 + records.zip64_end.record_size;
    if (records.zip64_end.record_size < zip64_end_fields ||
        records.zip64_end.record_size > zip64_end_largest) {
        length = central_zip64_end_bytes;
    }
    reader_skip(reader, length);
    // Only with its locator does the Zip64 end record count; without one has_zip64 is not set, and
    // central_place goes by the end record.
    if (reader_fill(reader, central_locator_bytes) == central_locator_bytes &&
        get_u32(reader_here(reader)) == signature_zip64_locator) {
        records.locator = central_locator_from(reader_here(reader));
        records.has_zip64 = true;
        reader_consume(reader, central_locator_bytes);
        return;
    }
    central_fault(directory, CentralFaultKind::zip64_differs,
                  "the Zip64 end record at offset " + std::to_string(directory.zip64_end_offset) +
                      " has no locator after it");
}

bool central_read_end_forward(Reader& reader, CentralDirectory& directory, EndRecords& records)
{
    // The signature is looked at without being consumed, so whichever record stands here can still
    // be read from its start.
    std::uint32_t available = reader_fill(reader, 4);
    if (available == 4 && get_u32(reader_here(reader)) == signature_zip64_end_record) {
        read_zip64_forward(reader, directory, records);
        available = reader_fill(reader, 4);
    } else if (available == 4 && get_u32(reader_here(reader)) == signature_zip64_locator) {
        central_fault(directory, CentralFaultKind::zip64_differs,
                      "a Zip64 locator at offset " + std::to_string(reader_offset(reader)) +
                          " with no Zip64 end record before it");
        reader_skip(reader, central_locator_bytes);
        available = reader_fill(reader, 4);
    }
    // Noted before the test, since the fault below names this offset as the place where the end
    // record was expected.
    directory.end_offset = reader_offset(reader);
    if (available < 4 || get_u32(reader_here(reader)) != signature_end_record ||
        reader_fill(reader, central_end_bytes) < central_end_bytes) {
        central_fault(directory, CentralFaultKind::damaged,
                      "no end record after the directory, at offset " +
                          std::to_string(directory.end_offset));
        return false;
    }
    records.end = central_end_from(reader_here(reader));
    directory.comment_length = records.end.comment_length;
    const std::uint32_t length = central_end_bytes + records.end.comment_length;
    // The end record itself is whole, so this still answers true. comment_length keeps the claimed
    // length while comment_kept is not set, which tells a cut comment from an empty one.
    if (reader_fill(reader, length) < length) {
        central_fault(directory, CentralFaultKind::damaged,
                      "the archive comment is cut short by the end of the stream");
        reader_consume(reader, reader_available(reader));
        return true;
    }
    directory.comment.assign(reader_here(reader) + central_end_bytes, reader_here(reader) + length);
    directory.comment_kept = true;
    reader_consume(reader, length);
    return true;
}

void central_check_count(CentralDirectory& directory, std::uint64_t count)
{
    if (count != directory.entries_claimed) {
        central_fault(directory, CentralFaultKind::damaged,
                      std::string(directory.zip64 ? "the Zip64 end record" : "the end record") +
                          " counts " + std::to_string(directory.entries_claimed) +
                          " entries, the directory holds " + std::to_string(count));
    }
}

// Needs directory.prefix and zip64_end_offset settled first. With a prefix of 100, a locator
// naming 5000 for a record at 5100 agrees.
void central_check_locator(CentralDirectory& directory, const EndRecords& records)
{
    if (!records.has_zip64) {
        return;
    }
    const std::uint64_t named = records.locator.zip64_end_offset;
    // Unsigned subtraction wraps when the locator names a later place; the cast turns that into a
    // negative shift, such as -100.
    const auto shift = static_cast<std::int64_t>(directory.zip64_end_offset - named);
    if (shift != directory.prefix) {
        central_fault(directory, CentralFaultKind::zip64_differs,
                      "the locator names offset " + std::to_string(named) +
                          " for the Zip64 end record, which stands at offset " +
                          std::to_string(directory.zip64_end_offset));
    }
}

static bool all_zero(const std::uint8_t* from, const std::uint8_t* to)
{
    for (; from != to; ++from) {
        if (*from != 0) {
            return false;
        }
    }
    return true;
}

// With 10 bytes buffered and reads of 4096, 4096 and 0, the count is 8202. When nothing is left it
// is 0 and *zero is true.
std::uint64_t central_count_rest(Reader& reader, bool* zero)
{
    std::uint64_t count = reader_available(reader);
    *zero = all_zero(reader.buffer + reader.start, reader.buffer + reader.end);
    for (;;) {
        // The buffer is given up whole before each read, and base moves on by the same amount, so
        // the reader's offsets stay true.
        reader.base += reader.end;
        reader.start = reader.end = 0;
        const std::uint32_t delivered = reader_read(reader);
        if (delivered == 0) {
            break;
        }
        count += delivered;
        *zero = *zero && all_zero(reader.buffer, reader.buffer + delivered);
    }
    return count;
}
