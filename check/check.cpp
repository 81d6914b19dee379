#include "check/check.h"

#include "check/check_compare.h"
#include "check/check_finish.h"
#include "check/check_links.h"
#include "check/check_plain.h"
#include "check/check_records.h"
#include "check/check_settle.h"
#include "out/plain_output.h"
#include "platform/os.h"

#include <algorithm>

// The most entries whose room is made ready before the walk.
constexpr std::uint64_t prepared_entries_most = std::uint64_t{1} << 20;

void check_begin(CheckState& state, CentralDirectory* directory, Reader* reader,
                 const MemberFilter* filter, bool json)
{
    state.json = json;
    state.directory = directory;
    state.reader = reader;
    state.filter = filter;
    state.filtering = filter != nullptr && member_filter_active(*filter);
    state.records.directory = directory;
    state.records.walk = reader;
    state.problems = 0;
}

void sink_archive_begins(CheckSink& check, std::string_view path)
{
    CheckState& sink = *check.state;
    sink.report = check_report_begin(path, sink.json);
    sink.ending = nullptr;
    sink.held_links.clear();
    sink.held_link_bytes = 0;
    CheckRecords& records = sink.records;
    records.taken = 0;
    records.ahead = records.ended = false;
    sink.kept.clear();
    sink.kept_names.clear();
    walked_clear(sink.walked);
    sink.breaks.clear();
    sink.walked_end = 0;
    sink.extras.clear();
    sink.extra_names.clear();
    sink.totals = CheckTotals{};
    // As many entries as the directory could hold, at most: room made once.
    const CentralDirectory& directory = *sink.directory;
    std::uint64_t expected = 0;
    if (directory.found) {
        const std::uint64_t room = (directory.records_limit - directory.start) / 46;
        expected = directory.entries_claimed < room ? directory.entries_claimed : room;
    }
    sink.hashes.clear();
    sink.hashes.reserve(expected);
    sink.walked.low.reserve(expected);
    // Their pages at once, faster than a fault each, and large pages where
    // the system has them: a million entries fill 2,000 small pages of
    // hashes and 1,000 of starts, or six large ones. Not for more, which
    // only a directory's claim (perhaps of a sparse file) would ask for:
    // those pages come as used.
    const std::uint64_t prepared = std::min(expected, prepared_entries_most);
    platform_memory_prefer_large_pages(sink.hashes.data(), prepared * sizeof(NameHash));
    platform_memory_prefer_large_pages(sink.walked.low.data(), prepared * sizeof(std::uint32_t));
    platform_memory_prepare(sink.hashes.data(), prepared * sizeof(NameHash));
    platform_memory_prepare(sink.walked.low.data(), prepared * sizeof(std::uint32_t));
}

bool sink_before_wait(CheckSink&)
{
    plain_output_flush();
    return true;
}

static LocalView view_of(const EntryFacts& facts)
{
    LocalView view;
    CheckLocal& local = view.local;
    local.name_at = 0;
    local.unicode_length = 0;
    local.matched = false;
    view.unicode = {};
    local.header_offset = facts.header_offset;
    local.end_offset = facts.end_offset;
    local.compressed_size = facts.compressed_size;
    local.uncompressed_size = facts.uncompressed_size;
    local.crc32 = facts.descriptor_read ? facts.descriptor_crc32 : facts.crc32;
    local.sizes_known = (facts.flags & entry_flag_descriptor) == 0 || facts.descriptor_read;
    local.flags = facts.flags;
    local.method = facts.method;
    local.mod_time = facts.mod_time;
    local.mod_date = facts.mod_date;
    // The check reads the name field as stored, as the central records
    // are read: a name decoded from the set of -O is the listing's.
    local.encoding = facts.name_source == NameSource::charset
                         ? name_encoding(facts.header_name, !facts.fields_whole)
                         : entry_name_encoding(facts);
    local.name_length = static_cast<std::uint16_t>(facts.header_name.size());
    view.name = facts.header_name;
    if (facts.name_source == NameSource::unicode_path) {
        local.unicode_length = static_cast<std::uint16_t>(facts.name.size());
        view.unicode = facts.name;
    }
    return view;
}

static void keep_local(CheckState& sink, const LocalView& view)
{
    CheckLocal local = view.local;
    local.name_at = sink.kept_names.size();
    sink.kept_names.insert(sink.kept_names.end(), view.name.begin(), view.name.end());
    sink.kept_names.insert(sink.kept_names.end(), view.unicode.begin(), view.unicode.end());
    sink.kept.push_back(local);
}

// Matches the local header to the next central record when it points there,
// as in a sound archive it does; a record that points before it can have no
// later header and is settled at once (another record that points at the
// same header among them); the header is kept when the next record points
// past it.
static void match_local(CheckState& sink, const LocalView& local)
{
    const std::uint64_t offset = local.local.header_offset;
    const RecordView* record = nullptr;
    while ((record = check_peek_record(sink)) != nullptr) {
        if (record->offset_valid && record->offset == offset) {
            check_pair(sink, local, *record, false);
            check_next_record(sink);
            return;
        }
        if (record->offset_valid && record->offset > offset) {
            break;
        }
        check_settle_record(sink, *record);
        check_next_record(sink);
    }
    keep_local(sink, local);
}

void sink_entry(CheckSink& check, const EntryFacts& facts)
{
    CheckState& sink = *check.state;
    const std::size_t walked = walked_count(sink.walked);
    if (walked != 0 && sink.walked_end != facts.header_offset) {
        sink.breaks.push_back(WalkBreak{walked - 1, sink.walked_end});
    }
    walked_append(sink.walked, facts.header_offset);
    sink.walked_end = facts.end_offset;
    const bool stream = sink.reader->source.stream;
    if (!stream && check_take_plain(sink, facts)) {
        return;
    }
    const LocalView view = view_of(facts);
    if (stream) {
        keep_local(sink, view);
        check_link_hold(sink, facts);
        return;
    }
    match_local(sink, view);
}

// On a stream every local header was kept: the records, come after them,
// are all settled against them at the end.
void sink_archive_ends(CheckSink& check, const WalkResult& result)
{
    CheckState& sink = *check.state;
    check_finish(sink, result);
}
