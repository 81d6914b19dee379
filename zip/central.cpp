#include "zip/central.h"

#include "zip/central_records.h"
#include "zip/central_tail.h"
#include "zip/signatures.h"

#include <algorithm>
#include <memory>

const std::vector<CentralListed>& central_list(CentralDirectory& directory)
{
    if (!directory.listed.empty() || directory.records.empty()) {
        return directory.listed;
    }
    directory.listed.reserve(directory.records.size());
    for (std::size_t i = 0; i < directory.records.size(); ++i) {
        std::uint64_t offset = 0;
        if (central_local_offset(directory, directory.records[i], &offset)) {
            directory.listed.push_back(CentralListed{offset, static_cast<std::uint32_t>(i)});
        }
    }
    // The records of most archives come in file order already.
    const auto by_offset = [](const CentralListed& a, const CentralListed& b) {
        return a.offset < b.offset || (a.offset == b.offset && a.record < b.record);
    };
    if (!std::is_sorted(directory.listed.begin(), directory.listed.end(), by_offset)) {
        std::sort(directory.listed.begin(), directory.listed.end(), by_offset);
    }
    return directory.listed;
}

const CentralRecord* central_record_at(CentralDirectory& directory, std::uint64_t offset)
{
    const std::vector<CentralListed>& listed = central_list(directory);
    const auto found = std::lower_bound(
        listed.begin(), listed.end(), offset,
        [](const CentralListed& entry, std::uint64_t at) { return entry.offset < at; });
    return found != listed.end() && found->offset == offset ? &directory.records[found->record]
                                                            : nullptr;
}

std::span<const std::uint8_t> central_name(const CentralDirectory& directory,
                                           const CentralRecord& record)
{
    return {directory.names.data() + record.name_at, record.name_length};
}

std::span<const std::uint8_t> central_unicode_text(const CentralDirectory& directory,
                                                   const CentralRecord& record)
{
    return {directory.names.data() + record.name_at + record.name_length, record.unicode_length};
}

void central_reset(CentralDirectory& directory)
{
    directory.tried = directory.found = directory.records_read = false;
    directory.whole = directory.zip64 = false;
    directory.start = directory.claimed_start = directory.records_end = 0;
    directory.records_limit = 0;
    directory.prefix = 0;
    directory.zip64_end_offset = directory.end_offset = directory.entries_claimed = 0;
    directory.comment_length = 0;
    directory.comment_kept = false;
    directory.comment.clear();
    directory.after_end = 0;
    directory.after_end_zero = true;
    directory.records.clear();
    directory.names.clear();
    directory.faults.clear();
    directory.listed.clear();
}

// Up to `count` bytes at `offset` of a regular file; true when all came.
static bool read_at(ByteSource& source, std::uint64_t offset, std::uint8_t* into,
                    std::uint32_t count)
{
    return source_read_fully_at(source, offset, into, count) == count;
}

// The Zip64 end record that the locator before the end record names, read
// into `records`: where the locator says, or else right in front of the
// locator, where every writer puts it. False (with a fault) when there is
// none; the end record's own fields then stand.
static bool find_zip64_end(ByteSource& source, std::uint64_t locator_at, EndRecords& records,
                           CentralDirectory& directory)
{
    std::uint8_t bytes[central_zip64_end_bytes];
    const std::uint64_t named = records.locator.zip64_end_offset;
    std::uint64_t at = named;
    bool there = named <= locator_at && locator_at - named >= central_zip64_end_bytes &&
                 read_at(source, named, bytes, sizeof bytes) &&
                 get_u32(bytes) == signature_zip64_end_record;
    if (!there && locator_at >= central_zip64_end_bytes) {
        at = locator_at - central_zip64_end_bytes;
        there = read_at(source, at, bytes, sizeof bytes) &&
                get_u32(bytes) == signature_zip64_end_record;
    }
    if (!there) {
        central_fault(directory, CentralFaultKind::zip64_differs,
                      "the locator at offset " + std::to_string(locator_at) +
                          " names a Zip64 end record at offset " + std::to_string(named) +
                          ", where there is none");
        return false;
    }
    records.zip64_end = central_zip64_end_from(bytes);
    directory.zip64_end_offset = at;
    return true;
}

// The end record and, where a locator stands before it, the Zip64 end
// record: into `records`, with the directory's end records' offsets. The
// end record is searched for in `given`, the file's last bytes, when the
// caller has them, else in the file's last 65,557. False when they hold no
// end record.
static bool read_end_records(ByteSource& source, std::span<const std::uint8_t> given,
                             CentralDirectory& directory, EndRecords& records)
{
    const std::uint64_t size = source.size;
    std::vector<std::uint8_t> read;
    std::span<const std::uint8_t> tail =
        given.size() > central_tail_bytes ? given.last(central_tail_bytes) : given;
    if (given.empty()) {
        read.resize(size < central_tail_bytes ? static_cast<std::uint32_t>(size)
                                              : central_tail_bytes);
        const auto count = static_cast<std::uint32_t>(read.size());
        if (read_at(source, size - count, read.data(), count)) {
            tail = read;
        }
    }
    const std::uint64_t tail_at = size - tail.size();
    const std::int64_t found = central_find_end_record(tail);
    if (found < 0) {
        const std::size_t searched = given.empty() ? central_tail_bytes : tail.size();
        central_fault(directory, CentralFaultKind::damaged,
                      "no end record in the last " + std::to_string(searched) + " bytes");
        return false;
    }
    const std::uint8_t* end = tail.data() + found;
    records.end = central_end_from(end);
    directory.end_offset = tail_at + static_cast<std::uint64_t>(found);
    directory.comment_length = records.end.comment_length;
    const std::uint64_t ends =
        directory.end_offset + central_end_bytes + records.end.comment_length;
    directory.after_end = size > ends ? size - ends : 0;
    for (std::uint64_t at = ends - tail_at; at < tail.size(); ++at) {
        directory.after_end_zero = directory.after_end_zero && tail[at] == 0;
    }

    std::uint8_t locator[central_locator_bytes];
    const std::uint64_t locator_at = directory.end_offset - central_locator_bytes;
    records.has_zip64 = directory.end_offset >= central_locator_bytes &&
                        read_at(source, locator_at, locator, sizeof locator) &&
                        get_u32(locator) == signature_zip64_locator;
    if (records.has_zip64) {
        records.locator = central_locator_from(locator);
        records.has_zip64 = find_zip64_end(source, locator_at, records, directory);
    }
    return true;
}

// Where the records end at the latest: where the end records start.
static std::uint64_t end_records_offset(const CentralDirectory& directory)
{
    return directory.zip64 ? directory.zip64_end_offset : directory.end_offset;
}

// Where the records really start: where the directory's size, counted back
// from the end records, puts them (the prefix then is how far that lies from
// where the end record says), or else where the end record says. False, with
// a fault, when no central header stands at either place.
static bool locate_records(ByteSource& source, CentralDirectory& directory,
                           const DirectoryPlace& place)
{
    const std::uint64_t records_end = end_records_offset(directory);
    std::uint64_t candidates[2];
    int count = 0;
    if (place.size <= records_end) {
        candidates[count++] = records_end - place.size;
    }
    if ((count == 0 || candidates[0] != place.start) && place.start < records_end) {
        candidates[count++] = place.start;
    }
    for (int i = 0; i < count; ++i) {
        std::uint8_t signature[4];
        const bool empty = place.size == 0 && place.entries == 0;
        // The records follow the signature: a source that reads by request
        // fetches them with it.
        source_advise(source, candidates[i], records_end);
        if (empty || (read_at(source, candidates[i], signature, 4) &&
                      get_u32(signature) == signature_central_header)) {
            directory.start = candidates[i];
            directory.prefix = static_cast<std::int64_t>(candidates[i] - place.start);
            return true;
        }
    }
    std::string detail = "no central directory header at offset ";
    detail += count == 0 ? std::to_string(place.start) : std::to_string(candidates[0]);
    if (count == 2) {
        detail += " nor at " + std::to_string(candidates[1]);
    }
    detail += ", where the end record puts the directory";
    central_fault(directory, CentralFaultKind::damaged, detail);
    return false;
}

// Where the records must end: where the end record's size puts their end,
// or where the end records start when that comes first (a fault).
static std::uint64_t records_limit(CentralDirectory& directory, const DirectoryPlace& place)
{
    const std::uint64_t records_end = end_records_offset(directory);
    if (place.size <= records_end - directory.start) {
        return directory.start + place.size;
    }
    central_fault(directory, CentralFaultKind::damaged,
                  "the directory of " + std::to_string(place.size) + " bytes at offset " +
                      std::to_string(directory.start) + " would run past its end records at " +
                      std::to_string(records_end));
    return records_end;
}

// central_locate_file, with the end record searched for in `tail` when it
// holds any bytes.
static bool locate(const ByteSource& file, std::span<const std::uint8_t> tail,
                   CentralDirectory& directory)
{
    ByteSource source = file;
    if (directory.tried) {
        return directory.found;
    }
    directory.tried = true;
    EndRecords records{};
    if (!read_end_records(source, tail, directory, records)) {
        return false;
    }
    const DirectoryPlace place = central_place(records, directory);
    directory.claimed_start = place.start;
    if (!locate_records(source, directory, place)) {
        return false;
    }
    directory.found = true;
    central_check_locator(directory, records);
    directory.records_limit = records_limit(directory, place);
    return true;
}

bool central_locate_file(const ByteSource& file, CentralDirectory& directory)
{
    return locate(file, {}, directory);
}

bool central_locate_tail(const ByteSource& file, std::span<const std::uint8_t> tail,
                         CentralDirectory& directory)
{
    return locate(file, tail, directory);
}

bool central_read_file(const ByteSource& file, CentralDirectory& directory)
{
    if (!central_locate_file(file, directory) || directory.records_read) {
        return directory.found;
    }
    directory.records_read = true;
    ByteSource source = file;
    if (!source_seek(source, directory.start)) {
        central_fault(directory, CentralFaultKind::damaged, "the directory could not be read");
        return true;
    }
    const std::unique_ptr<Reader> reader = std::make_unique_for_overwrite<Reader>();
    reader_begin(*reader, source);
    directory.whole = central_read_records(*reader, directory.records_limit, directory);
    central_check_count(directory, directory.records.size());
    return true;
}

bool central_read_forward(Reader& reader, CentralDirectory& directory)
{
    if (directory.tried) {
        return directory.found;
    }
    directory.tried = true;
    directory.found = true;
    directory.start = reader_offset(reader);
    const bool records_read = central_read_records(reader, UINT64_MAX, directory);
    EndRecords records{};
    const bool ended = records_read && central_read_end_forward(reader, directory, records);
    if (ended) {
        const DirectoryPlace place = central_place(records, directory);
        directory.claimed_start = place.start;
        directory.prefix = static_cast<std::int64_t>(directory.start - place.start);
        directory.whole = true;
        central_check_locator(directory, records);
        central_check_count(directory, directory.records.size());
        // On a file a size that lies puts the records elsewhere; here they
        // came where they stand, and the size is held against them.
        const std::uint64_t taken = directory.records_end - directory.start;
        if (place.size != taken) {
            central_fault(directory, CentralFaultKind::damaged,
                          "the end record gives the directory's size as " +
                              std::to_string(place.size) + " bytes; its records take " +
                              std::to_string(taken));
        }
    }
    directory.after_end = central_count_rest(reader, &directory.after_end_zero);
    return true;
}
