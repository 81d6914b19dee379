/*
 * Compares what the walk saw in each local header with what the central directory says of the same
 * entries, and writes the differences as findings. During the walk, sink_entry copies each entry's
 * facts and name bytes into the sink; the comparing waits for sink_archive_ends. There, pairing
 * has to come first: it marks the local headers that a central record points at, and the pass over
 * unpaired ones reads those marks. Together the two passes fill one entry list, and the checks of
 * single entries, of equal names and of byte ranges all work on that list.
 */
#include "app/check.h"

#include "app/check_parts.h"
#include "app/plain_output.h"
#include "app/records.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Flag bits whose difference between the two records matters: encryption,
// a data descriptor, a UTF-8 name.
constexpr std::uint16_t compared_flags = 0x0001 | 0x0008 | 0x0800;
// Compression method numbers of the ZIP format: 8 is deflate, and 99 marks an entry encrypted with
// AES.
constexpr std::uint16_t method_deflated = 8;
constexpr std::uint16_t method_aes = 99;
// Deflate writes at least one bit per 258 bytes of a match of the longest
// length: no deflated stream expands to more than 1,032 times its size.
constexpr std::uint64_t deflate_limit = 1032;

namespace
{

// One entry of the archive as the check sees it: a central record, a local
// header, or both (indexes + 1; 0: none).
struct CheckEntry {
    // A view, not a copy: the bytes stay in the sink's name buffer or with the directory, so
    // neither may change while the entries are in use.
    CheckName name;
    std::uint32_t central;
    std::uint32_t local;
    // It stays 0 when no header could be peeked at, and check_ranges then leaves the entry out.
    std::uint64_t peeked_end; // for a central record whose local header the walk never read
};

// What one archive's check works on.
struct ArchiveCheck {
    // Not const, because pairing sets the matched marks in the sink's own list of local headers.
    CheckSink& sink;
    const CentralDirectory& directory;
    CheckReport report;
    std::vector<CheckEntry> entries;
};

} // namespace

CheckSink check_sink_make(const CentralDirectory* directory, Reader* reader)
{
    // The problem count starts at 0 here and nowhere else, so it adds up over all archives.
    return CheckSink{directory, reader, {}, {}, {}, 0};
}

void sink_archive_begins(CheckSink& sink, std::string_view path)
{
    // The names and the local headers are cleared together, since each header finds its name by an
    // index into the name buffer. The problem count is left alone.
    sink.path = path;
    sink.locals.clear();
    sink.names.clear();
}

void sink_entry(CheckSink& sink, const EntryFacts& facts)
{
    // Zeroing matters: unicode_length must stay 0 for an entry without a Unicode path, and matched
    // must start as false.
    CheckLocal local{};
    local.header_offset = facts.header_offset;
    local.end_offset = facts.end_offset;
    local.compressed_size = facts.compressed_size;
    local.uncompressed_size = facts.uncompressed_size;
    // A descriptor follows the data and carries the final CRC, so it wins over the header's field
    // when it was read.
    local.crc32 = facts.descriptor_read ? facts.descriptor_crc32 : facts.crc32;
    // The sizes count as known when the header promises no descriptor, or when the promised one
    // was read.
    local.sizes_known = (facts.flags & entry_flag_descriptor) == 0 || facts.descriptor_read;
    local.flags = facts.flags;
    local.method = facts.method;
    local.mod_time = facts.mod_time;
    local.mod_date = facts.mod_date;
    local.encoding = entry_name_encoding(facts);
    // An index rather than a pointer, because the buffer may move as it grows. It is taken before
    // the insert, so it is where this name will start.
    local.name_at = sink.names.size();
    // The format stores the name's length in 16 bits, so the cast loses nothing.
    local.name_length = static_cast<std::uint16_t>(facts.header_name.size());
    sink.names.insert(sink.names.end(), facts.header_name.begin(), facts.header_name.end());
    // The Unicode path goes directly behind the header's name, where local_shown looks for it.
    // With a 5-byte name at index 100, the path starts at 105.
    if (facts.name_source == NameSource::unicode_path) {
        local.unicode_length = static_cast<std::uint16_t>(facts.name.size());
        sink.names.insert(sink.names.end(), facts.name.begin(), facts.name.end());
    }
    sink.locals.push_back(local);
}

void sink_before_wait(CheckSink&)
{
    // Findings already written are pushed out, so they do not sit in a buffer while the program
    // waits.
    plain_output_flush();
}

static std::span<const std::uint8_t> local_name(const CheckSink& sink, const CheckLocal& local)
{
    // The raw name field of the header, even where a Unicode path is shown in its place.
    return {sink.names.data() + local.name_at, local.name_length};
}

static CheckName local_shown(const CheckSink& sink, const CheckLocal& local)
{
    // The name a user would see: the Unicode path if there is one, which is UTF-8 by definition,
    // or else the header's field in the encoding noted during the walk.
    if (local.unicode_length > 0) {
        return {{sink.names.data() + local.name_at + local.name_length, local.unicode_length},
                NameEncoding::utf8};
    }
    return {local_name(sink, local), local.encoding};
}

static CheckName central_shown(const CentralDirectory& directory, const CentralRecord& record)
{
    const std::span<const std::uint8_t> name = central_shown_name(directory, record);
    // Without a Unicode path the encoding is worked out from the bytes of the name.
    return {name, record.unicode_length > 0 ? NameEncoding::utf8 : name_encoding(name, false)};
}

static bool same(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    // The test for empty keeps memcmp from being handed the null pointer that an empty span may
    // hold, which is undefined even for a length of 0.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

static std::string both(const std::string& local, const std::string& central)
{
    return "local " + local + ", central " + central;
}

static std::string hex(std::uint64_t value, int digits)
{
    // Room enough for the 16 hex digits of a 64-bit value and the closing zero.
    char text[24];
    // The digits argument is a minimum width: 0x1f with 8 digits gives 0000001f, while a longer
    // value is written in full.
    std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

static std::string dos_stamp(std::uint16_t date, std::uint16_t time)
{
    char text[32];
    // A DOS date packs the years since 1980, the month and the day into 7, 4 and 5 bits; a time
    // packs hours, minutes and half seconds into 5, 6 and 5. Date 0x5A21 and time 0x63C5 give
    // 2025-01-01 12:30:10. The fields are not checked, so month 0 or second 62 is written as it
    // stands.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980u + (date >> 9),
                  (date >> 5) & 15u, date & 31u, time >> 11, (time >> 5) & 63u, (time & 31u) * 2);
    return text;
}

// The name fields, and the names shown where a Unicode path stands in.
static void compare_names(ArchiveCheck& check, const CheckEntry& entry, const CheckLocal& local,
                          const CentralRecord& record)
{
    const CheckName central_name_shown = central_shown(check.directory, record);
    const CheckName local_name_shown = local_shown(check.sink, local);
    const std::span<const std::uint8_t> central_field = central_name(check.directory, record);
    const std::span<const std::uint8_t> local_field = local_name(check.sink, local);
    // The raw fields are compared first and the shown names only if those agree, so an entry gets
    // at most one finding about its name.
    if (!same(local_field, central_field)) {
        check_report(check.report, &entry.name, CheckCode::name_differs,
                     both(check_quoted({local_field, name_encoding(local_field, false)}),
                          check_quoted({central_field, name_encoding(central_field, false)})));
    } else if (!same(local_name_shown.bytes, central_name_shown.bytes)) {
        check_report(check.report, &entry.name, CheckCode::name_differs,
                     "as shown (Unicode path): " +
                         both(check_quoted(local_name_shown), check_quoted(central_name_shown)));
    }
}

// A local header against the central record that points at it.
static void compare_pair(ArchiveCheck& check, const CheckEntry& entry, const CheckLocal& local,
                         const CentralRecord& record)
{
    compare_names(check, entry, local, record);
    CheckReport& report = check.report;
    // Without a descriptor, the local sizes and CRC of a streamed entry may be mere zeros, and
    // comparing them would report differences that mean nothing.
    if (local.sizes_known) {
        if (local.uncompressed_size != record.uncompressed_size) {
            check_report(report, &entry.name, CheckCode::size_differs,
                         both(std::to_string(local.uncompressed_size),
                              std::to_string(record.uncompressed_size)));
        }
        if (local.compressed_size != record.compressed_size) {
            check_report(report, &entry.name, CheckCode::compressed_differs,
                         both(std::to_string(local.compressed_size),
                              std::to_string(record.compressed_size)));
        }
        if (local.crc32 != record.crc32) {
            check_report(report, &entry.name, CheckCode::crc_differs,
                         both(hex(local.crc32, 8), hex(record.crc32, 8)));
        }
    }
    if (local.method != record.method) {
        check_report(report, &entry.name, CheckCode::method_differs,
                     both(std::to_string(local.method), std::to_string(record.method)));
    }
    // The XOR leaves the bits that differ and the mask drops those that do not matter. Local
    // 0x0808 against central 0x0800 leaves 0x0008 and is reported; a difference in bit 1 alone is
    // not.
    if (((local.flags ^ record.flags) & compared_flags) != 0) {
        check_report(report, &entry.name, CheckCode::flags_differs,
                     both("0x" + hex(local.flags & compared_flags, 4),
                          "0x" + hex(record.flags & compared_flags, 4)) +
                         " (bits 0, 3 and 11)");
    }
    // The packed words are compared as they are, so stamps that are no real date still compare
    // exactly.
    if (local.mod_time != record.mod_time || local.mod_date != record.mod_date) {
        check_report(report, &entry.name, CheckCode::time_differs,
                     both(dos_stamp(local.mod_date, local.mod_time),
                          dos_stamp(record.mod_date, record.mod_time)));
    }
}

// The local header at `offset` of a regular file, read for a central record
// whose header the walk never reached; false when there is none.
static bool peek_local_header(Reader& reader, std::uint64_t offset, LocalFileHeader* header)
{
    std::uint8_t bytes[local_header_bytes];
    // The order of these tests matters: the offset is known to be within the size before it is
    // subtracted. With size 100 and offset 120 the unsigned difference would wrap to a huge number
    // and pass. The seek comes last and moves the reader's position, which is acceptable because
    // the archive's walk has ended.
    if (reader.source.stream || offset > reader.source.size ||
        reader.source.size - offset < local_header_bytes ||
        !reader_source_seek(reader.source, offset)) {
        return false;
    }
    std::uint32_t delivered = 0;
    // One read may deliver less than was asked for, so the loop goes on until the fixed part of
    // the header is complete. A read of 0 bytes ends the attempt.
    while (delivered < local_header_bytes) {
        const std::uint32_t got =
            reader_source_read(reader.source, bytes + delivered, local_header_bytes - delivered);
        if (got == 0) {
            return false;
        }
        delivered += got;
    }
    *header = local_header_from(bytes);
    // The header has been filled in even when the signature is wrong, so callers may use it only
    // after true.
    return header->signature == signature_local_header;
}

static void report_only_central(ArchiveCheck& check, CheckEntry& entry, const CentralRecord& record,
                                bool offset_valid, std::uint64_t offset)
{
    // An offset that could not be resolved is shown as the record holds it.
    const std::string at = std::to_string(offset_valid ? offset : record.local_offset);
    LocalFileHeader header;
    if (!offset_valid) {
        check_report(check.report, &entry.name, CheckCode::only_central,
                     "its local header offset " + at + " lies outside the file");
    } else if (check.sink.reader->source.stream) {
        // A stream cannot be sought in, so what the walk met is all there is to go by.
        check_report(check.report, &entry.name, CheckCode::only_central,
                     "the walk met no local header at offset " + at);
    } else if (peek_local_header(*check.sink.reader, offset, &header)) {
        // The name and extra lengths come from the local header, since they may differ from the
        // central ones; the data size comes from the central record. A header at 100 with a
        // 30-byte fixed part, a 5-byte name, no extra field and 50 bytes of data ends at 185. A
        // descriptor is not counted.
        entry.peeked_end = offset + local_header_bytes + header.name_length + header.extra_length +
                           record.compressed_size;
        check_report(check.report, &entry.name, CheckCode::only_central,
                     "its local header at offset " + at + " was not reached by the walk");
    } else {
        check_report(check.report, &entry.name, CheckCode::only_central,
                     "no local header at offset " + at);
    }
}

// The local header at `offset` among the walked ones, which stand in file
// order; `next` is where the last match left off, the usual next one.
static std::uint32_t find_local(const std::vector<CheckLocal>& locals, std::size_t& next,
                                std::uint64_t offset)
{
    // When the directory lists entries in file order, each lookup ends here without a search. The
    // increment also makes the result an index + 1: a match at index 2 returns 3, and 3 is the
    // index to try next.
    if (next < locals.size() && locals[next].header_offset == offset) {
        return static_cast<std::uint32_t>(++next);
    }
    // Records in another order, or a second record for the same header, are found by binary
    // search, which relies on the headers being sorted by offset.
    const auto found = std::lower_bound(
        locals.begin(), locals.end(), offset,
        [](const CheckLocal& local, std::uint64_t at) { return local.header_offset < at; });
    if (found == locals.end() || found->header_offset != offset) {
        return 0;
    }
    // The guess moves to just behind the match, so a run in file order is quick again. A failed
    // search leaves it as it was.
    next = static_cast<std::size_t>(found - locals.begin()) + 1;
    return static_cast<std::uint32_t>(next);
}

// Each central record with the local header it points at.
static void pair_records(ArchiveCheck& check)
{
    std::vector<CheckLocal>& locals = check.sink.locals;
    std::size_t next = 0;
    const std::vector<CentralRecord>& records = check.directory.records;
    // The most entries there can be: one for each record and one for each local header left
    // unpaired.
    check.entries.reserve(records.size() + locals.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        const CentralRecord& record = records[i];
        CheckEntry entry{central_shown(check.directory, record), static_cast<std::uint32_t>(i + 1),
                         0, 0};
        std::uint64_t offset = 0;
        const bool offset_valid = central_local_offset(check.directory, record, &offset);
        entry.local = offset_valid ? find_local(locals, next, offset) : 0;
        if (entry.local != 0) {
            // Several records may point at one header. Each is paired and compared with it, and
            // their equal ranges then meet in check_ranges.
            locals[entry.local - 1].matched = true;
            compare_pair(check, entry, locals[entry.local - 1], record);
        } else {
            // This has to run before the entry is copied into the list, because it may set
            // peeked_end.
            report_only_central(check, entry, record, offset_valid, offset);
        }
        check.entries.push_back(entry);
    }
}

// The local headers no central record points at. They are reported only when
// the directory was read whole: a damaged one may have lost their records.
static void add_unpaired_locals(ArchiveCheck& check, bool report)
{
    const std::vector<CheckLocal>& locals = check.sink.locals;
    for (std::size_t i = 0; i < locals.size(); ++i) {
        // If no directory was found, pairing did not run and nothing is marked, so every local
        // header becomes an entry here.
        if (locals[i].matched) {
            continue;
        }
        CheckEntry entry{local_shown(check.sink, locals[i]), 0, static_cast<std::uint32_t>(i + 1),
                         0};
        if (report) {
            check_report(check.report, &entry.name, CheckCode::only_local,
                         "no central record points at its local header at offset " +
                             std::to_string(locals[i].header_offset));
        }
        // The entry is added whether or not it was reported, so that its name, sizes and range are
        // still checked.
        check.entries.push_back(entry);
    }
}

static bool ratio_impossible(std::uint16_t method, std::uint64_t compressed, std::uint64_t size)
{
    // The first size test keeps the product from overflowing; above that bound no 64-bit size
    // could exceed the limit anyway. For 100 compressed bytes the limit is 103,200, so a size of
    // 103,201 is impossible. With 0 compressed bytes, any size above 0 is.
    return method == method_deflated && compressed <= UINT64_MAX / deflate_limit &&
           size > compressed * deflate_limit;
}

// What one entry says of itself: its names, its sizes, encryption, comment.
static void check_entry_itself(ArchiveCheck& check, const CheckEntry& entry)
{
    // At least one of the two pointers is set, as both passes that make entries fill in one index
    // or the other. The choice of method below depends on that.
    const CheckLocal* local = entry.local != 0 ? &check.sink.locals[entry.local - 1] : nullptr;
    const CentralRecord* record =
        entry.central != 0 ? &check.directory.records[entry.central - 1] : nullptr;
    // For a paired entry, entry.name is the central name, so only the local one can add a second
    // name to test.
    CheckName names[2] = {entry.name, entry.name};
    int name_count = 1;
    if (local != nullptr && record != nullptr) {
        names[1] = local_shown(check.sink, *local);
        name_count = same(names[1].bytes, names[0].bytes) ? 1 : 2;
    }
    for (int i = 0; i < name_count; ++i) {
        // Both names are tested when they differ, since a harmless name in one header may stand
        // beside an unsafe one in the other. The detail then says which name is meant.
        const std::string_view reason = check_unsafe_reason(names[i]);
        if (!reason.empty()) {
            check_report(check.report, &entry.name, CheckCode::unsafe_name,
                         name_count == 1 ? std::string(reason)
                                         : std::string(reason) + " in " + check_quoted(names[i]));
        }
    }
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    // The central sizes are tried first and the local ones only if those are possible, so an entry
    // gets at most one finding on its ratio.
    if (record != nullptr &&
        ratio_impossible(record->method, record->compressed_size, record->uncompressed_size)) {
        compressed = record->compressed_size;
        size = record->uncompressed_size;
    } else if (local != nullptr && local->sizes_known &&
               ratio_impossible(local->method, local->compressed_size, local->uncompressed_size)) {
        compressed = local->compressed_size;
        size = local->uncompressed_size;
    }
    // Size 0 can stand for nothing found, because an impossible size is greater than a product
    // that is at least 0.
    if (size != 0) {
        check_report(check.report, &entry.name, CheckCode::impossible_ratio,
                     std::to_string(size) + " bytes deflated into " + std::to_string(compressed) +
                         ", more than deflate's 1032 to 1");
    }
    // The flags are joined, so encryption claimed by either header is enough.
    const std::uint16_t flags =
        (local != nullptr ? local->flags : 0) | (record != nullptr ? record->flags : 0);
    const std::uint16_t method = record != nullptr ? record->method : local->method;
    if (method == method_aes || (flags & entry_flag_encrypted) != 0) {
        check_report(check.report, &entry.name, CheckCode::encrypted,
                     method == method_aes ? "AES (method 99)" : "flag bit 0");
    }
    if (record != nullptr && record->comment_length > 0) {
        check_report(check.report, &entry.name, CheckCode::comment,
                     std::to_string(record->comment_length) + " bytes");
    }
}

// Where an entry's local header stands, as the walk or the record says.
static std::uint64_t entry_offset(const ArchiveCheck& check, const CheckEntry& entry)
{
    // The offset the walk saw comes first. An entry without a local header always has a central
    // record, so the index below is valid.
    if (entry.local != 0) {
        return check.sink.locals[entry.local - 1].header_offset;
    }
    std::uint64_t offset = 0;
    central_local_offset(check.directory, check.directory.records[entry.central - 1], &offset);
    return offset;
}

static void check_name_twins(ArchiveCheck& check)
{
    // Built in the order of the entries, so that the indexes in each pair lead back to them.
    // Unpaired local headers come last in that order and so count as the later of a pair.
    std::vector<CheckName> names;
    names.reserve(check.entries.size());
    for (const CheckEntry& entry : check.entries) {
        names.push_back(entry.name);
    }
    for (const NamePair& pair : check_name_pairs(names)) {
        const CheckEntry& entry = check.entries[pair.later];
        if (pair.exact) {
            // Quoting the earlier name would say nothing new here, so its offset tells the two
            // entries apart.
            check_report(check.report, &entry.name, CheckCode::duplicate_name,
                         "also the name of the entry at offset " +
                             std::to_string(entry_offset(check, check.entries[pair.earlier])));
        } else {
            check_report(check.report, &entry.name, CheckCode::case_duplicate,
                         "differs only in case from " +
                             check_quoted(check.entries[pair.earlier].name));
        }
    }
}

// The entries' byte ranges, header through data: where two overlap, and the
// bytes that none covers before, between and after them.
static void check_ranges(ArchiveCheck& check)
{
    std::vector<ByteRange> ranges;
    ranges.reserve(check.entries.size());
    for (std::size_t i = 0; i < check.entries.size(); ++i) {
        const CheckEntry& entry = check.entries[i];
        // The index travels with the range, because the sweep sorts the ranges and their positions
        // no longer match the entries.
        const auto index = static_cast<std::uint32_t>(i);
        if (entry.local != 0) {
            const CheckLocal& local = check.sink.locals[entry.local - 1];
            ranges.push_back(ByteRange{local.header_offset, local.end_offset, index});
        } else if (entry.peeked_end != 0) {
            ranges.push_back(ByteRange{entry_offset(check, entry), entry.peeked_end, index});
        }
    }
    const RangeSweep sweep = check_sweep_ranges(ranges);
    CheckReport& report = check.report;
    for (const RangeOverlap& overlap : sweep.overlaps) {
        check_report(report, &check.entries[overlap.entry].name, CheckCode::overlap,
                     std::to_string(overlap.bytes) + " bytes at offset " +
                         std::to_string(overlap.at) + " shared with " +
                         check_quoted(check.entries[overlap.other].name));
    }
    // Bytes ahead of the first entry are only a note, unlike the gaps between entries below.
    if (!ranges.empty() && sweep.first_start > 0) {
        check_report_as(report, nullptr, CheckCode::extra_bytes, CheckSeverity::note,
                        std::to_string(sweep.first_start) + " bytes before the first entry");
    }
    for (const RangeGap& gap : sweep.gaps) {
        check_report(report, nullptr, CheckCode::extra_bytes,
                     std::to_string(gap.bytes) + " bytes at offset " + std::to_string(gap.at) +
                         " between entries");
    }
    const CentralDirectory& directory = check.directory;
    // Without a directory there is no known point at which the entries should end.
    if (!directory.found) {
        return;
    }
    // The last range should end exactly where the directory starts. For a directory at 500, an end
    // of 520 means 20 shared bytes at 500, and an end of 480 means 20 stray bytes at 480. With no
    // ranges at all, whatever precedes the directory is a prefix, and so a note.
    if (ranges.empty() && directory.start > 0) {
        check_report_as(report, nullptr, CheckCode::extra_bytes, CheckSeverity::note,
                        std::to_string(directory.start) + " bytes before the central directory");
    } else if (!ranges.empty() && sweep.last_end > directory.start) {
        check_report(report, &check.entries[sweep.last_entry].name, CheckCode::overlap,
                     std::to_string(sweep.last_end - directory.start) + " bytes at offset " +
                         std::to_string(directory.start) + " shared with the central directory");
    } else if (!ranges.empty() && sweep.last_end < directory.start) {
        check_report(report, nullptr, CheckCode::extra_bytes,
                     std::to_string(directory.start - sweep.last_end) + " bytes at offset " +
                         std::to_string(sweep.last_end) +
                         " between the last entry and the central directory");
    }
}

// What the end records say of the archive as a whole.
static void check_directory(ArchiveCheck& check)
{
    const CentralDirectory& directory = check.directory;
    CheckReport& report = check.report;
    if (!directory.tried) {
        check_report(report, nullptr, CheckCode::directory_damaged,
                     "the walk did not reach the central directory");
        return;
    }
    // Faults are reported before the test for a found directory, as they may be the reason that
    // none was found.
    for (const CentralFault& fault : directory.faults) {
        check_report(report, nullptr,
                     fault.kind == CentralFaultKind::zip64_differs ? CheckCode::zip64_differs
                                                                   : CheckCode::directory_damaged,
                     fault.detail);
    }
    if (!directory.found) {
        return;
    }
    // In a ZIP64 archive the ZIP64 end record stands between the directory and the ordinary end
    // record, so the gap is measured up to it.
    const std::uint64_t end_records =
        directory.zip64 ? directory.zip64_end_offset : directory.end_offset;
    // Only a directory read whole has a reliable end to measure from.
    if (directory.whole && directory.records_end < end_records) {
        check_report(report, nullptr, CheckCode::extra_bytes,
                     std::to_string(end_records - directory.records_end) + " bytes at offset " +
                         std::to_string(directory.records_end) +
                         " between the central directory and the end record");
    }
    // The trailing bytes start behind the end record's fixed part and its comment: a record at
    // 1000 with 22 fixed bytes and a 10-byte comment puts them at 1032.
    if (directory.after_end > 0) {
        check_report(report, nullptr, CheckCode::extra_bytes,
                     std::to_string(directory.after_end) + " bytes at offset " +
                         std::to_string(directory.end_offset + central_end_bytes +
                                        directory.comment_length) +
                         " after the end record");
    }
    if (directory.comment_length > 0) {
        check_report(report, nullptr, CheckCode::comment,
                     std::to_string(directory.comment_length) + " bytes");
    }
}

void sink_archive_ends(CheckSink& sink, const WalkResult& result)
{
    static_cast<void>(result);
    ArchiveCheck check{sink, *sink.directory, check_report_begin(sink.path), {}};
    // Findings on the archive as a whole come first, ahead of those on its entries.
    check_directory(check);
    if (sink.directory->found) {
        pair_records(check);
    }
    // The unpaired headers join the list in any case; the flag decides only whether being unpaired
    // is itself reported.
    add_unpaired_locals(check, sink.directory->found && sink.directory->whole);
    for (const CheckEntry& entry : check.entries) {
        check_entry_itself(check, entry);
    }
    check_name_twins(check);
    check_ranges(check);
    check_report_summary(check.report, check.entries.size());
    // Only problems are carried over to the total; notes appear in this archive's summary alone.
    sink.problems += check.report.problems;
}
