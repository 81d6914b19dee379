/*
 * Finds the local header for a central record that was not paired during the walk. The kept
 * headers are searched first, then the starts of all walked headers, and a hit there is read again
 * from the file. Both lead to check_pair; a record with no such header goes to only_central, which
 * reports it and, where a header does stand at its offset, adds its byte range to the extras.
 */
#include "check/check_settle.h"

#include "check/check_compare.h"
#include "zip/entry_names.h"
#include "zip/local_header.h"

#include <algorithm>

// The local header at `offset` of the regular file, read again into `bytes`
// for `view`; false when there is none. The walk's position is put back.
static bool read_local_at(CheckState& sink, std::uint64_t offset, std::vector<std::uint8_t>& bytes,
                          LocalView* view)
{
    LocalRead read;
    if (!local_header_read_at(sink.reader->source, offset, bytes, &read)) {
        return false;
    }
    const LocalFileHeader& header = read.header;
    const std::uint32_t fields = std::uint32_t{header.name_length} + header.extra_length;
    const std::span<const std::uint8_t> name = read.name;
    const std::span<const std::uint8_t> extra = read.extra;
    *view = LocalView{};
    CheckLocal& local = view->local;
    local.header_offset = offset;
    // For a header at 1000 with 12 bytes of name and extra field and 500 of data this gives 1000 +
    // 30 + 12 + 500 = 1542. A descriptor is not counted in.
    local.end_offset = offset + local_header_bytes + fields + read.compressed_size;
    local.compressed_size = read.compressed_size;
    local.uncompressed_size = read.uncompressed_size;
    local.crc32 = header.crc32;
    // The descriptor is not read again: its sizes stay unknown.
    local.sizes_known = (header.flags & entry_flag_descriptor) == 0;
    local.flags = header.flags;
    local.method = header.method;
    local.mod_time = header.mod_time;
    local.mod_date = header.mod_date;
    local.name_length = static_cast<std::uint16_t>(name.size());
    local.encoding = name_encoding(name, false);
    view->name = name;
    // The Unicode path field carries a checksum of the name it belongs to, so it is only tried
    // when the name was read whole.
    if (name.size() == header.name_length && entry_unicode_path(extra, name, &view->unicode)) {
        local.unicode_length = static_cast<std::uint16_t>(view->unicode.size());
    }
    return true;
}

static void only_central(CheckState& sink, const RecordView& record)
{
    const ShownName shown = check_record_entry(record);
    const CheckName& entry = shown.name;
    const bool wanted = check_wanted(sink, entry, record.record->flags);
    if (wanted) {
        check_count_entry(sink, shown, record.record->uncompressed_size,
                          record.record->compressed_size);
    }
    // An offset that is not valid has no file position to show, so the record's stored value is
    // named instead.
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
        // The name's place is the size of extra_names before the insert below, so the two steps
        // must keep this order. An unwanted record is added too, marked by `wanted`.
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

void check_settle_record(CheckState& sink, const RecordView& record)
{
    if (!record.offset_valid) {
        only_central(sink, record);
        return;
    }
    // The binary search relies on `kept` being in the order of header offsets, which the walk's
    // order gives.
    const auto kept = std::lower_bound(
        sink.kept.begin(), sink.kept.end(), record.offset,
        [](const CheckLocal& local, std::uint64_t at) { return local.header_offset < at; });
    if (kept != sink.kept.end() && kept->header_offset == record.offset) {
        // The Unicode path lies straight after the name: with name_at 200 and a 9-byte name it
        // starts at 209.
        const std::uint8_t* name = sink.kept_names.data() + kept->name_at;
        const LocalView view{
            *kept, {name, kept->name_length}, {name + kept->name_length, kept->unicode_length}};
        // `matched` is passed before it is set, so the first record to point at this header gives
        // false and each further one true.
        check_pair(sink, view, record, kept->matched);
        kept->matched = true;
        return;
    }
    // A header the walk read and matched as it came: this record shares it.
    const std::size_t walked = walked_find(sink.walked, record.offset);
    std::vector<std::uint8_t> bytes;
    LocalView view;
    // walked_find gives the first start at or past the offset, so the index must be checked before
    // walked_at reads it, and the start found must then be compared for equality.
    if (walked != walked_count(sink.walked) && walked_at(sink.walked, walked) == record.offset &&
        read_local_at(sink, record.offset, bytes, &view)) {
        // The end the walk found replaces the computed one, which leaves out a descriptor.
        view.local.end_offset = check_walked(sink, walked).end;
        check_pair(sink, view, record, true);
        return;
    }
    only_central(sink, record);
}
