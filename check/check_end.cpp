/*
 * Takes the central records one at a time and settles each against the local headers the walk met.
 * Records come from memory when the directory was read already, otherwise from the file through a
 * second reader, which shares the walk's source, so the source is moved for a read and then moved
 * back. The caller loops over peek, settle and next until the peek gives null. Settling leaves
 * marks for later steps, `matched` on kept headers and byte ranges in `extras`, so the unmatched
 * headers and the ranges can be judged only after the last record.
 */
#include "check/check.h"
#include "zip/records.h"

#include <algorithm>

// Where the walk's reader reads next on its regular file: a read made for
// the check goes elsewhere and puts this back after it.
static std::uint64_t walk_position(const Reader& walk)
{
    return walk.base + walk.end;
}

// Reads the next record from the file into sink.records.current.
static bool read_ahead(CheckState& sink)
{
    CheckRecords& records = sink.records;
    CentralDirectory& directory = *sink.directory;
    ReadSource& source = sink.reader->source;
    if (!records.reader) {
        records.reader = std::make_unique<Reader>();
    }
    Reader& cursor = *records.reader;
    // A count of zero starts the cursor at the directory's first record. check_twins relies on
    // this: it sets `taken` back to 0 to have the records read a second time.
    if (records.taken == 0) {
        reader_source_seek(source, directory.start);
        reader_begin(cursor, source.handle, ArchiveSource::regular_file, nullptr);
    }
    const std::uint64_t at = reader_offset(cursor);
    // Only reaching the limit marks the directory whole here. check_kept_locals reports a header
    // without a record only when it is, so a reading that broke off raises no such findings.
    if (at >= directory.records_limit) {
        directory.whole = true;
        directory.records_end = at;
        central_check_count(directory, records.taken);
        return false;
    }
    // Most records stand whole in what was read already: no read, no seek.
    if (central_take_buffered(cursor, directory.records_limit, &records.current)) {
        return true;
    }
    // The cursor and the walk's reader share one source but stand at different places: seek to the
    // cursor's, read, then seek back, whatever the step returned.
    reader_source_seek(source, walk_position(cursor));
    const CentralStep step = central_read_next(cursor, directory.records_limit, records.taken + 1,
                                               directory, &records.current);
    reader_source_seek(source, walk_position(*sink.reader));
    if (step == CentralStep::record) {
        return true;
    }
    if (step == CentralStep::other) {
        central_fault_other(directory, records.taken + 1, reader_offset(cursor),
                            directory.records_limit);
    }
    directory.records_end = reader_offset(cursor);
    central_check_count(directory, records.taken);
    return false;
}

// Returns the same view until check_next_record is called, and null at the end. The view is
// overwritten by the next record, so a caller that keeps a name longer must copy it, as
// check_twins does.
const RecordView* check_peek_record(CheckState& sink)
{
    CheckRecords& records = sink.records;
    const CentralDirectory& directory = *sink.directory;
    if (records.ahead) {
        return &records.view;
    }
    // The end is remembered, so a reading that failed is not tried again and its fault not
    // recorded twice.
    if (records.ended || !directory.found) {
        return nullptr;
    }
    RecordView& view = records.view;
    if (directory.records_read) {
        if (records.taken >= directory.records.size()) {
            records.ended = true;
            return nullptr;
        }
        // The Unicode text lies directly behind the name: with name_at 100, a name of 5 bytes and
        // a text of 8, they fill 100 to 104 and 105 to 112.
        const CentralRecord& record = directory.records[records.taken];
        const std::uint8_t* name = directory.names.data() + record.name_at;
        view = RecordView{&record,
                          {name, record.name_length},
                          {name + record.name_length, record.unicode_length},
                          false,
                          0};
    } else {
        if (!read_ahead(sink)) {
            records.ended = true;
            return nullptr;
        }
        view = RecordView{&records.current.record, records.current.name, records.current.unicode,
                          false, 0};
    }
    view.offset_valid = central_local_offset(directory, *view.record, &view.offset);
    records.ahead = true;
    return &view;
}

// Call it once after each peek that gave a record. `taken` is both the index into the records in
// memory and the count of those read from the file.
void check_next_record(CheckState& sink)
{
    ++sink.records.taken;
    sink.records.ahead = false;
}

// The local header at `offset` of the regular file, read again into `bytes`
// for `view`; false when there is none. The walk's position is put back.
static bool read_local_at(CheckState& sink, std::uint64_t offset, std::vector<std::uint8_t>& bytes,
                          LocalView* view)
{
    ReadSource& source = sink.reader->source;
    // The offset is compared with the size first, so the subtraction cannot wrap. With a size of
    // 100, offset 80 leaves 20 bytes, too few for the 30 of a fixed header.
    if (source.stream || offset > source.size || source.size - offset < local_header_bytes) {
        return false;
    }
    bytes.resize(local_header_bytes);
    bool whole = reader_source_seek(source, offset) &&
                 reader_source_read(source, bytes.data(), local_header_bytes) == local_header_bytes;
    const LocalFileHeader header = local_header_from(bytes.data());
    const std::uint32_t fields = std::uint32_t{header.name_length} + header.extra_length;
    whole = whole && header.signature == signature_local_header;
    if (whole) {
        bytes.resize(local_header_bytes + fields);
        std::uint32_t delivered = 0;
        // A read may deliver less than asked, and 0 ends the loop. A header cut off in its name or
        // extra field still counts as found, with the bytes that came.
        while (delivered < fields) {
            const std::uint32_t got = reader_source_read(
                source, bytes.data() + local_header_bytes + delivered, fields - delivered);
            if (got == 0) {
                break;
            }
            delivered += got;
        }
        bytes.resize(local_header_bytes + delivered);
    }
    reader_source_seek(source, walk_position(*sink.reader));
    if (!whole) {
        return false;
    }
    const std::span<const std::uint8_t> all(bytes);
    const std::span<const std::uint8_t> name =
        all.subspan(local_header_bytes)
            .first(std::min<std::size_t>(header.name_length, all.size() - 30));
    const std::span<const std::uint8_t> extra = all.subspan(local_header_bytes + name.size());
    EntryFacts facts{};
    facts.compressed_size = header.compressed_size;
    facts.uncompressed_size = header.uncompressed_size;
    record_read_zip64(extra, header, facts);
    *view = LocalView{};
    CheckLocal& local = view->local;
    local.header_offset = offset;
    // Uses the lengths the header declares, not those delivered: offset 1000, 30 fixed bytes, 20
    // of name and extra field and 500 of data end at 1550.
    local.end_offset = offset + local_header_bytes + fields + facts.compressed_size;
    local.compressed_size = facts.compressed_size;
    local.uncompressed_size = facts.uncompressed_size;
    local.crc32 = header.crc32;
    // The descriptor is not read again: its sizes stay unknown.
    local.sizes_known = (header.flags & entry_flag_descriptor) == 0;
    local.flags = header.flags;
    local.method = header.method;
    local.mod_time = header.mod_time;
    local.mod_date = header.mod_date;
    local.name_length = static_cast<std::uint16_t>(name.size());
    local.encoding = name_encoding(name, false);
    // The name points into `bytes`, so the caller's vector must outlive the view and stay
    // unchanged.
    view->name = name;
    if (name.size() == header.name_length && name_unicode_path(extra, name, &view->unicode)) {
        local.unicode_length = static_cast<std::uint16_t>(view->unicode.size());
    }
    return true;
}

// Handles a record that could be paired with no header of the walk. The detail tells apart an
// offset outside the file, a stream that cannot be read again, a header the walk did not reach,
// and no header at all.
static void only_central(CheckState& sink, const RecordView& record)
{
    const ShownName shown = check_record_entry(record);
    const CheckName& entry = shown.name;
    const bool wanted = check_wanted(sink, entry, record.record->flags);
    if (wanted) {
        check_count_entry(sink, shown, record.record->uncompressed_size,
                          record.record->compressed_size);
    }
    const std::string at =
        std::to_string(record.offset_valid ? record.offset : record.record->local_offset);
    std::vector<std::uint8_t> bytes;
    LocalView found;
    // Its byte range counts even when its own findings are not wanted.
    std::string detail;
    if (!record.offset_valid) {
        detail = "its local header offset " + at + " lies outside the file";
    } else if (sink.reader->source.stream) {
        detail = "the walk met no local header at offset " + at;
    } else if (read_local_at(sink, record.offset, bytes, &found)) {
        // Its extent by the header there and the record's size.
        const std::uint64_t end = record.offset + bytes.size() + record.record->compressed_size;
        // name_at is the size of extra_names before the name is appended, so this push must come
        // first. `wanted` goes along because check_range drops overlaps of entries the filters
        // leave out.
        sink.extras.push_back(CheckExtra{record.offset, end, sink.extra_names.size(),
                                         static_cast<std::uint16_t>(entry.bytes.size()),
                                         entry.encoding, wanted});
        sink.extra_names.insert(sink.extra_names.end(), entry.bytes.begin(), entry.bytes.end());
        detail = "its local header at offset " + at + " was not reached by the walk";
    } else {
        detail = "no local header at offset " + at;
    }
    if (wanted) {
        check_report(sink.report, &entry, CheckCode::only_central, detail);
        check_entry_itself(sink, shown, nullptr, &record);
    }
}

// Looks among the kept headers first, then among the walk's matched ones, and only then reports
// the record as central only. Both lists must be sorted by offset for the binary searches.
void check_settle_record(CheckState& sink, const RecordView& record)
{
    if (!record.offset_valid) {
        only_central(sink, record);
        return;
    }
    const auto kept = std::lower_bound(
        sink.kept.begin(), sink.kept.end(), record.offset,
        [](const CheckLocal& local, std::uint64_t at) { return local.header_offset < at; });
    // The search gives the first header not before the offset: among 0, 120 and 300, looking for
    // 200 finds 300, so equality must be tested.
    if (kept != sink.kept.end() && kept->header_offset == record.offset) {
        const std::uint8_t* name = sink.kept_names.data() + kept->name_at;
        const LocalView view{
            *kept, {name, kept->name_length}, {name + kept->name_length, kept->unicode_length}};
        // `matched` is passed before it is set: the first record at this header is not shared, a
        // second one is.
        check_pair(sink, view, record, kept->matched);
        kept->matched = true;
        return;
    }
    // A header the walk read and matched as it came: this record shares it.
    const auto walked = std::lower_bound(sink.walked.begin(), sink.walked.end(), record.offset);
    std::vector<std::uint8_t> bytes;
    LocalView view;
    if (walked != sink.walked.end() && *walked == record.offset &&
        read_local_at(sink, record.offset, bytes, &view)) {
        // The end comes from the walk, since a header with a data descriptor may not give the
        // data's size itself.
        view.local.end_offset =
            check_walked(sink, static_cast<std::size_t>(walked - sink.walked.begin())).end;
        check_pair(sink, view, record, true);
        return;
    }
    only_central(sink, record);
}
