#include "check/check_finish.h"

#include "check/check_compare.h"
#include "check/check_ranges.h"
#include "check/check_records.h"
#include "check/check_settle.h"

#include <algorithm>

// "1 byte", "N bytes"; "1 zero byte", "N zero bytes".
static std::string bytes_text(std::uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

static std::string zero_bytes_text(std::uint64_t count)
{
    return std::to_string(count) + (count == 1 ? " zero byte" : " zero bytes");
}

// What the end records say of the archive as a whole.
static void check_directory(CheckState& sink)
{
    const CentralDirectory& directory = *sink.directory;
    CheckReport& report = sink.report;
    if (!directory.tried) {
        check_report(report, nullptr, CheckCode::directory_damaged,
                     "the walk did not reach the central directory");
        return;
    }
    for (const CentralFault& fault : directory.faults) {
        check_report(report, nullptr,
                     fault.kind == CentralFaultKind::zip64_differs ? CheckCode::zip64_differs
                                                                   : CheckCode::directory_damaged,
                     fault.detail);
    }
    if (!directory.found) {
        return;
    }
    const std::uint64_t end_records =
        directory.zip64 ? directory.zip64_end_offset : directory.end_offset;
    if (directory.whole && directory.records_end < end_records) {
        check_report(report, nullptr, CheckCode::extra_bytes,
                     bytes_text(end_records - directory.records_end) + " at offset " +
                         std::to_string(directory.records_end) +
                         " between the central directory and the end record");
    }
    // Zeros there are a writer's padding to its block size (bsdtar into a
    // pipe): no content can hide in them.
    if (directory.after_end > 0) {
        const bool zeros = directory.after_end_zero;
        check_report_as(
            report, nullptr, CheckCode::extra_bytes,
            zeros ? CheckSeverity::note : CheckSeverity::problem,
            (zeros ? zero_bytes_text(directory.after_end) : bytes_text(directory.after_end)) +
                " at offset " +
                std::to_string(directory.end_offset + central_end_bytes +
                               directory.comment_length) +
                " after the end record");
    }
    if (directory.comment_length > 0) {
        check_report(report, nullptr, CheckCode::comment,
                     std::to_string(directory.comment_length) + " bytes");
    }
}

static LocalView kept_view(const CheckState& sink, const CheckLocal& local)
{
    const std::uint8_t* name = sink.kept_names.data() + local.name_at;
    return LocalView{
        local, {name, local.name_length}, {name + local.name_length, local.unicode_length}};
}

// Whether the local header at `offset` is an older copy that a later one
// replaces, past an older directory (walk_end.h).
static bool superseded_at(const CheckState& sink, std::uint64_t offset)
{
    if (sink.ending == nullptr) {
        return false;
    }
    for (const SupersededEntry& entry : sink.ending->superseded) {
        if (entry.offset == offset) {
            return true;
        }
    }
    return false;
}

// The local headers no central record points at. They are reported only when
// the directory was read whole: a damaged one may have lost their records.
// An older copy that a later one replaces is a note of its own.
static void check_kept_locals(CheckState& sink)
{
    const bool report = sink.directory->found && sink.directory->whole;
    for (const CheckLocal& local : sink.kept) {
        if (local.matched) {
            continue;
        }
        const LocalView view = kept_view(sink, local);
        const ShownName shown = check_local_entry(view);
        const CheckName& entry = shown.name;
        if (!check_wanted(sink, entry, local.flags)) {
            continue;
        }
        check_count_entry(sink, shown, local.sizes_known ? local.uncompressed_size : 0,
                          local.sizes_known ? local.compressed_size : 0);
        if (superseded_at(sink, local.header_offset)) {
            check_report(sink.report, &entry, CheckCode::superseded,
                         "an older copy of " + check_quoted(entry) + " at offset " +
                             std::to_string(local.header_offset) +
                             ", before an older central directory");
        } else if (report) {
            check_report(sink.report, &entry, CheckCode::only_local,
                         "no central record points at its local header at offset " +
                             std::to_string(local.header_offset));
        }
        check_entry_itself(sink, shown, &view, nullptr);
    }
}

static CheckName extra_name(const CheckState& sink, const CheckExtra& extra)
{
    return {{sink.extra_names.data() + extra.name_at, extra.name_length}, extra.encoding};
}

// Whether the `bytes` at `at` are an older directory the walk passed.
static bool older_directory_at(const CheckState& sink, std::uint64_t at, std::uint64_t bytes)
{
    if (sink.ending == nullptr) {
        return false;
    }
    for (const OlderDirectory& older : sink.ending->older) {
        if (older.start == at && older.end - older.start == bytes) {
            return true;
        }
    }
    return false;
}

// Whether `bytes` before the last directory are the zeros the walk passed
// after an older one: a part of the update's note.
static bool zeros_of_the_update(const CheckState& sink, std::uint64_t bytes)
{
    return sink.ending != nullptr && !sink.ending->older.empty() &&
           sink.ending->zeros_before_final == bytes;
}

// One range met in the sweep: an overlap, reported on the entry whose local
// header the walk did not read (the walk's own never overlap), or a gap.
static void check_range(CheckState& sink, RangeSweep& sweep, const ByteRange& range)
{
    const RangeEvent event = check_sweep_add(sweep, range);
    if (event.meeting == RangeMeeting::overlaps) {
        const ByteRange& extra = range.extra != 0 ? range : event.other;
        const ByteRange& other = range.extra != 0 ? event.other : range;
        if (!sink.extras[extra.extra - 1].wanted) {
            return;
        }
        const CheckName entry = extra_name(sink, sink.extras[extra.extra - 1]);
        check_report(sink.report, &entry, CheckCode::overlap,
                     std::to_string(event.bytes) + " bytes at offset " + std::to_string(event.at) +
                         " shared with the entry at offset " + std::to_string(other.start));
    } else if (event.meeting == RangeMeeting::gap &&
               older_directory_at(sink, event.at, event.bytes)) {
        check_report(sink.report, nullptr, CheckCode::older_directory,
                     std::to_string(event.bytes) + " bytes at offset " + std::to_string(event.at) +
                         " (an older central directory and end record)");
    } else if (event.meeting == RangeMeeting::gap) {
        check_report(sink.report, nullptr, CheckCode::extra_bytes,
                     bytes_text(event.bytes) + " at offset " + std::to_string(event.at) +
                         " between entries");
    }
}

// The entries' byte ranges, header through data, in the order of their
// starts: the walk's in walk order, merged with the others sorted.
static void check_ranges(CheckState& sink)
{
    std::vector<ByteRange> extras;
    extras.reserve(sink.extras.size());
    for (std::size_t i = 0; i < sink.extras.size(); ++i) {
        extras.push_back(
            ByteRange{sink.extras[i].start, sink.extras[i].end, static_cast<std::uint32_t>(i + 1)});
    }
    std::sort(extras.begin(), extras.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.start < b.start; });
    RangeSweep sweep{};
    std::size_t next_extra = 0;
    std::size_t next_break = 0;
    const std::size_t walked = walked_count(sink.walked);
    for (std::size_t i = 0; i < walked; ++i) {
        const std::uint64_t start = walked_at(sink.walked, i);
        // Without other ranges, the walk's own meet only where it broke.
        if (next_extra == extras.size() && next_break == sink.breaks.size() && sweep.any) {
            check_range(sink, sweep, ByteRange{start, sink.walked_end, 0});
            break;
        }
        std::uint64_t end = i + 1 < walked ? walked_at(sink.walked, i + 1) : sink.walked_end;
        if (next_break < sink.breaks.size() && sink.breaks[next_break].index == i) {
            end = sink.breaks[next_break++].end;
        }
        while (next_extra < extras.size() && extras[next_extra].start < start) {
            check_range(sink, sweep, extras[next_extra++]);
        }
        check_range(sink, sweep, ByteRange{start, end, 0});
    }
    while (next_extra < extras.size()) {
        check_range(sink, sweep, extras[next_extra++]);
    }
    const CentralDirectory& directory = *sink.directory;
    CheckReport& report = sink.report;
    if (sweep.any && sweep.first_start > 0) {
        check_report_as(report, nullptr, CheckCode::extra_bytes, CheckSeverity::note,
                        bytes_text(sweep.first_start) + " before the first entry");
    }
    if (!directory.found) {
        return;
    }
    const std::uint64_t last_end = sweep.reaching.end;
    if (!sweep.any && directory.start > 0) {
        check_report_as(report, nullptr, CheckCode::extra_bytes, CheckSeverity::note,
                        bytes_text(directory.start) + " before the central directory");
    } else if (sweep.any && last_end > directory.start) {
        check_report(report, nullptr, CheckCode::overlap,
                     std::to_string(last_end - directory.start) + " bytes at offset " +
                         std::to_string(directory.start) + " shared by the entry at offset " +
                         std::to_string(sweep.reaching.start) + " and the central directory");
    } else if (sweep.any && last_end < directory.start &&
               !zeros_of_the_update(sink, directory.start - last_end)) {
        check_report(report, nullptr, CheckCode::extra_bytes,
                     bytes_text(directory.start - last_end) + " at offset " +
                         std::to_string(last_end) +
                         " between the last entry and the central directory");
    }
}

// The names whose hash came twice, with the offsets of their local headers,
// in the order of the records and then of the kept headers.
struct TwinCandidates {
    std::vector<CheckName> names;
    std::vector<std::uint64_t> offsets;
};

static bool repeated(const std::vector<NameHash>& twice, const CheckName& name)
{
    return std::binary_search(twice.begin(), twice.end(), check_name_hash(name));
}

static void add_candidate(TwinCandidates& candidates, const std::vector<NameHash>& twice,
                          const CheckName& name, std::uint64_t offset)
{
    if (!repeated(twice, name)) {
        return;
    }
    candidates.names.push_back(name);
    candidates.offsets.push_back(offset);
}

// The names given twice, or twice but for case. Only the names whose hash
// came twice are looked at again, their records read once more.
static void check_twins(CheckState& sink)
{
    const std::vector<NameHash> twice = check_repeated_hashes(sink.hashes);
    if (twice.empty()) {
        return;
    }
    TwinCandidates candidates;
    std::vector<std::vector<std::uint8_t>> copies;
    // The records are read again: what they told of damage was told.
    const std::size_t faults = sink.directory->faults.size();
    sink.records.taken = 0;
    sink.records.ahead = sink.records.ended = false;
    const RecordView* record = nullptr;
    while ((record = check_peek_record(sink)) != nullptr) {
        const CheckName shown = check_record_entry(*record).name;
        if (repeated(twice, shown) && check_wanted(sink, shown, record->record->flags)) {
            copies.emplace_back(shown.bytes.begin(), shown.bytes.end());
            add_candidate(candidates, twice, {copies.back(), shown.encoding},
                          record->offset_valid ? record->offset : record->record->local_offset);
        }
        check_next_record(sink);
    }
    sink.directory->faults.resize(faults);
    for (const CheckLocal& local : sink.kept) {
        const CheckName shown = check_local_shown(kept_view(sink, local));
        if (!local.matched && !superseded_at(sink, local.header_offset) &&
            check_wanted(sink, shown, local.flags)) {
            add_candidate(candidates, twice, shown, local.header_offset);
        }
    }
    for (const NamePair& pair : check_name_pairs(candidates.names)) {
        const CheckName& entry = candidates.names[pair.later];
        if (pair.exact) {
            check_report(sink.report, &entry, CheckCode::duplicate_name,
                         "also the name of the entry at offset " +
                             std::to_string(candidates.offsets[pair.earlier]));
        } else {
            check_report(sink.report, &entry, CheckCode::case_duplicate,
                         "differs only in case from " +
                             check_quoted(candidates.names[pair.earlier]));
        }
    }
}

void check_finish(CheckState& sink, const WalkResult& result)
{
    sink.ending = result.ending;
    const RecordView* record = nullptr;
    while ((record = check_peek_record(sink)) != nullptr) {
        check_settle_record(sink, *record);
        check_next_record(sink);
    }
    check_kept_locals(sink);
    check_directory(sink);
    check_ranges(sink);
    check_twins(sink);
    check_report_summary(sink.report, sink.totals, result);
    sink.problems += sink.report.problems;
}
