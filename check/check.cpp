#include "check/check.h"

#include "out/plain_output.h"
#include "out/sinks.h"
#include "platform/os.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// The most entries whose room is made ready before the walk.
constexpr std::uint64_t prepared_entries_most = std::uint64_t{1} << 20;

// Flag bits whose difference between the two records matters: encryption,
// a data descriptor, a UTF-8 name.
constexpr std::uint16_t compared_flags = 0x0001 | 0x0008 | 0x0800;
constexpr std::uint16_t method_deflated = 8;
constexpr std::uint16_t method_aes = 99;
// Deflate writes at least one bit per 258 bytes of a match of the longest
// length: no deflated stream expands to more than 1,032 times its size.
constexpr std::uint64_t deflate_limit = 1032;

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
    CheckRecords& records = sink.records;
    records.taken = 0;
    records.ahead = records.ended = false;
    sink.kept.clear();
    sink.kept_names.clear();
    sink.walked.clear();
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
    sink.walked.reserve(expected);
    // Their pages at once, faster than a fault each: a million entries fill
    // 2,000 pages of each. Not for more, which only a directory's claim
    // (perhaps of a sparse file) would ask for: those pages come as used.
    const std::uint64_t prepared = std::min(expected, prepared_entries_most);
    platform_memory_prepare(sink.hashes.data(), prepared * sizeof(std::uint64_t));
    platform_memory_prepare(sink.walked.data(), prepared * sizeof(std::uint64_t));
}

WalkedRange check_walked(const CheckState& sink, std::size_t index)
{
    const std::uint64_t start = sink.walked[index];
    const auto broken = std::lower_bound(
        sink.breaks.begin(), sink.breaks.end(), index,
        [](const WalkBreak& at, std::uint64_t wanted) { return at.index < wanted; });
    if (broken != sink.breaks.end() && broken->index == index) {
        return {start, broken->end};
    }
    return {start, index + 1 < sink.walked.size() ? sink.walked[index + 1] : sink.walked_end};
}

void sink_before_wait(CheckSink&)
{
    plain_output_flush();
}

// Whether every byte is below 0x80, eight at a time.
static bool all_ascii(std::span<const std::uint8_t> bytes)
{
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        if ((word & 0x8080808080808080u) != 0) {
            return false;
        }
    }
    for (; at < bytes.size(); ++at) {
        if (bytes[at] >= 0x80) {
            return false;
        }
    }
    return true;
}

static NameEncoding encoding_of(std::span<const std::uint8_t> bytes)
{
    return all_ascii(bytes) ? NameEncoding::cp437 : name_encoding(bytes, false);
}

CheckName check_local_shown(const LocalView& local)
{
    if (!local.unicode.empty()) {
        return {local.unicode, NameEncoding::utf8};
    }
    return {local.name, local.local.encoding};
}

ShownName check_local_entry(const LocalView& local)
{
    const CheckName name = check_local_shown(local);
    return {name, check_scan_name(name.bytes)};
}

ShownName check_record_entry(const RecordView& record)
{
    if (!record.unicode.empty()) {
        return {{record.unicode, NameEncoding::utf8}, check_scan_name(record.unicode)};
    }
    const NameScan scan = check_scan_name(record.name);
    return {{record.name, scan.ascii ? NameEncoding::cp437 : name_encoding(record.name, false)},
            scan};
}

bool check_wanted(const CheckState& state, const CheckName& name, std::uint16_t flags)
{
    if (!state.filtering) {
        return true;
    }
    const MemberFilter* filter = state.filter;
    const DecodedName decoded{name.bytes, name.encoding == NameEncoding::utf8 ||
                                              (flags & entry_flag_utf8) != 0};
    bool included = filter->includes.empty();
    for (const Glob& glob : filter->includes) {
        included = included || glob_matches(glob, decoded);
    }
    for (const Glob& glob : filter->excludes) {
        included = included && !glob_matches(glob, decoded);
    }
    return included;
}

void check_count_entry(CheckState& sink, const ShownName& entry, std::uint64_t size,
                       std::uint64_t compressed)
{
    ++sink.totals.entries;
    sink.totals.size += size;
    sink.totals.compressed += compressed;
    check_append(sink.hashes, check_name_hash(entry.name, entry.scan));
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
    if (!sink.walked.empty() && sink.walked_end != facts.header_offset) {
        sink.breaks.push_back(WalkBreak{sink.walked.size() - 1, sink.walked_end});
    }
    check_append(sink.walked, facts.header_offset);
    sink.walked_end = facts.end_offset;
    const bool stream = sink.reader->source.stream;
    if (!stream && check_take_plain(sink, facts)) {
        return;
    }
    const LocalView view = view_of(facts);
    if (stream) {
        keep_local(sink, view);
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

static std::string both(const std::string& local, const std::string& central)
{
    return "local " + local + ", central " + central;
}

static std::string hex(std::uint64_t value, int digits)
{
    char text[24];
    std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

static std::string dos_stamp(std::uint16_t date, std::uint16_t time)
{
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980u + (date >> 9),
                  (date >> 5) & 15u, date & 31u, time >> 11, (time >> 5) & 63u, (time & 31u) * 2);
    return text;
}

// The name fields, and the names shown where a Unicode path stands in.
static void compare_names(CheckState& sink, const CheckName& entry, const LocalView& local,
                          const RecordView& record)
{
    if (!check_same_bytes(local.name, record.name)) {
        check_report(sink.report, &entry, CheckCode::name_differs,
                     both(check_quoted({local.name, encoding_of(local.name)}),
                          check_quoted({record.name, encoding_of(record.name)})));
        return;
    }
    const CheckName local_shown = check_local_shown(local);
    if (!check_same_bytes(local_shown.bytes, entry.bytes)) {
        check_report(sink.report, &entry, CheckCode::name_differs,
                     "as shown (Unicode path): " +
                         both(check_quoted(local_shown), check_quoted(entry)));
    }
}

static void compare_fields(CheckState& sink, const CheckName& entry, const CheckLocal& local,
                           const CentralRecord& record)
{
    CheckReport& report = sink.report;
    if (local.sizes_known) {
        if (local.uncompressed_size != record.uncompressed_size) {
            check_report(report, &entry, CheckCode::size_differs,
                         both(std::to_string(local.uncompressed_size),
                              std::to_string(record.uncompressed_size)));
        }
        if (local.compressed_size != record.compressed_size) {
            check_report(report, &entry, CheckCode::compressed_differs,
                         both(std::to_string(local.compressed_size),
                              std::to_string(record.compressed_size)));
        }
        if (local.crc32 != record.crc32) {
            check_report(report, &entry, CheckCode::crc_differs,
                         both(hex(local.crc32, 8), hex(record.crc32, 8)));
        }
    }
    if (local.method != record.method) {
        check_report(report, &entry, CheckCode::method_differs,
                     both(std::to_string(local.method), std::to_string(record.method)));
    }
    if (((local.flags ^ record.flags) & compared_flags) != 0) {
        check_report(report, &entry, CheckCode::flags_differs,
                     both("0x" + hex(local.flags & compared_flags, 4),
                          "0x" + hex(record.flags & compared_flags, 4)) +
                         " (bits 0, 3 and 11)");
    }
    if (local.mod_time != record.mod_time || local.mod_date != record.mod_date) {
        check_report(report, &entry, CheckCode::time_differs,
                     both(dos_stamp(local.mod_date, local.mod_time),
                          dos_stamp(record.mod_date, record.mod_time)));
    }
}

static bool ratio_impossible(std::uint16_t method, std::uint64_t compressed, std::uint64_t size)
{
    return method == method_deflated && compressed <= UINT64_MAX / deflate_limit &&
           size > compressed * deflate_limit;
}

void check_pair(CheckState& sink, const LocalView& local, const RecordView& record, bool shared)
{
    const ShownName shown = check_record_entry(record);
    const CheckName& entry = shown.name;
    if (!check_wanted(sink, entry, record.record->flags)) {
        return;
    }
    check_count_entry(sink, shown, record.record->uncompressed_size,
                      record.record->compressed_size);
    compare_names(sink, entry, local, record);
    compare_fields(sink, entry, local.local, *record.record);
    if (shared) {
        const CheckLocal& header = local.local;
        check_report(sink.report, &entry, CheckCode::overlap,
                     std::to_string(header.end_offset - header.header_offset) +
                         " bytes at offset " + std::to_string(header.header_offset) +
                         " shared with the entry at offset " +
                         std::to_string(header.header_offset));
    }
    check_entry_itself(sink, shown, &local, &record);
}

// The entry's name, and the local header's where that differs.
static void check_names_safe(CheckState& sink, const ShownName& entry, const LocalView* local)
{
    const std::string_view reason = check_unsafe_reason(entry.name, entry.scan);
    if (!reason.empty()) {
        check_report(sink.report, &entry.name, CheckCode::unsafe_name, reason);
    }
    if (local == nullptr) {
        return;
    }
    const CheckName other = check_local_shown(*local);
    if (check_same_bytes(other.bytes, entry.name.bytes)) {
        return;
    }
    const std::string_view other_reason = check_unsafe_reason(other);
    if (!other_reason.empty()) {
        check_report(sink.report, &entry.name, CheckCode::unsafe_name,
                     std::string(other_reason) + " in " + check_quoted(other));
    }
}

void check_entry_itself(CheckState& sink, const ShownName& shown, const LocalView* local,
                        const RecordView* record)
{
    const CheckName& entry = shown.name;
    check_names_safe(sink, shown, record != nullptr ? local : nullptr);
    const CentralRecord* central = record != nullptr ? record->record : nullptr;
    const CheckLocal* header = local != nullptr ? &local->local : nullptr;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    if (central != nullptr &&
        ratio_impossible(central->method, central->compressed_size, central->uncompressed_size)) {
        compressed = central->compressed_size;
        size = central->uncompressed_size;
    } else if (header != nullptr && header->sizes_known &&
               ratio_impossible(header->method, header->compressed_size,
                                header->uncompressed_size)) {
        compressed = header->compressed_size;
        size = header->uncompressed_size;
    }
    if (size != 0) {
        check_report(sink.report, &entry, CheckCode::impossible_ratio,
                     std::to_string(size) + " bytes deflated into " + std::to_string(compressed) +
                         ", more than deflate's 1032 to 1");
    }
    const std::uint16_t flags =
        (header != nullptr ? header->flags : 0) | (central != nullptr ? central->flags : 0);
    const std::uint16_t method = central != nullptr ? central->method : header->method;
    if (method == method_aes || (flags & entry_flag_encrypted) != 0) {
        check_report(sink.report, &entry, CheckCode::encrypted,
                     method == method_aes ? "AES (method 99)" : "flag bit 0");
    }
    if (central != nullptr && central->comment_length > 0) {
        check_report(sink.report, &entry, CheckCode::comment,
                     std::to_string(central->comment_length) + " bytes");
    }
}
