/*
 * Serves the central records through one view, whether they lie in the directory's vector or are
 * still in the file. A peek fills the view and sets `ahead`, so peeking again gives the same
 * record until check_next_record clears it. Once the records run out or a read fails, `ended`
 * keeps every later peek at null.
 */
#include "check/check_records.h"

#include "zip/central.h"
#include "zip/central_records.h"

// Reads the next record from the file into sink.records.current, through a
// reader of the directory's own over the walk's file.
static bool read_ahead(CheckState& sink)
{
    CheckRecords& records = sink.records;
    CentralDirectory& directory = *sink.directory;
    if (!records.reader) {
        records.reader = std::make_unique_for_overwrite<Reader>();
    }
    Reader& cursor = *records.reader;
    // Only the first read places the reader, seeking on a copy of the walk's source; later reads
    // go on from where the last one stopped.
    if (records.taken == 0) {
        ByteSource file = sink.reader->source;
        source_seek(file, directory.start);
        reader_begin(cursor, file);
    }
    const std::uint64_t at = reader_offset(cursor);
    // Reaching the limit exactly at a record's end is the one way the directory is marked whole
    // here; the count taken is then checked against it.
    if (at >= directory.records_limit) {
        directory.whole = true;
        directory.records_end = at;
        central_check_count(directory, records.taken);
        return false;
    }
    // Most records stand whole in what was read already.
    if (central_take_buffered(cursor, directory.records_limit, &records.current)) {
        return true;
    }
    // The number passed is that of the record being read, counted from 1: with 4 taken, this is
    // record 5.
    const CentralStep step = central_read_next(cursor, directory.records_limit, records.taken + 1,
                                               directory, &records.current);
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

const RecordView* check_peek_record(CheckState& sink)
{
    CheckRecords& records = sink.records;
    const CentralDirectory& directory = *sink.directory;
    if (records.ahead) {
        return &records.view;
    }
    if (records.ended || !directory.found) {
        return nullptr;
    }
    RecordView& view = records.view;
    if (directory.records_read) {
        if (records.taken >= directory.records.size()) {
            records.ended = true;
            return nullptr;
        }
        const CentralRecord& record = directory.records[records.taken];
        view = RecordView{&record, central_name(directory, record),
                          central_unicode_text(directory, record), false, 0};
    } else {
        if (!read_ahead(sink)) {
            records.ended = true;
            return nullptr;
        }
        // The view points into records.current, which the next read overwrites, so a caller must
        // be done with it before peeking past this record.
        view = RecordView{&records.current.record, records.current.name, records.current.unicode,
                          false, 0};
    }
    view.offset_valid = central_local_offset(directory, *view.record, &view.offset);
    records.ahead = true;
    return &view;
}

void check_next_record(CheckState& sink)
{
    // The reader already moved past the record when it was read, so only the count and the flag
    // change.
    ++sink.records.taken;
    sink.records.ahead = false;
}
