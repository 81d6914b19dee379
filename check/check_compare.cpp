/*
 * Holds an entry's local header against its central record, then judges the entry by itself, and
 * sends what it finds to check_report. A matched pair comes in through check_pair, which takes the
 * shown name from the record, leaves out what the member filter rejects, counts the entry,
 * compares names and fields and ends in check_entry_itself. That last step also works with one of
 * the two witnesses absent, but needs at least one. Report, totals, name hashes and filter are
 * shared through the CheckState.
 */
#include "check/check_compare.h"

#include "check/check_links.h"
#include "platform/dos_time.h"
#include "zip/central.h"

#include <cstdio>
#include <cstring>

// Whether every byte is below 0x80, eight at a time.
static bool all_ascii(std::span<const std::uint8_t> bytes)
{
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + at, 8);
        // The mask keeps the top bit of each of the eight bytes, so byte order doesn't matter; the
        // copy into `word` allows any alignment.
        if ((word & 0x8080808080808080u) != 0) {
            return false;
        }
    }
    // The bytes that fill no word: of 13, the loop above takes 8 and this one 5.
    for (; at < bytes.size(); ++at) {
        if (bytes[at] >= 0x80) {
            return false;
        }
    }
    return true;
}

// ASCII letters and digits read the same in either encoding, so name_encoding is asked only about
// names with higher bytes.
static NameEncoding encoding_of(std::span<const std::uint8_t> bytes)
{
    return all_ascii(bytes) ? NameEncoding::cp437 : name_encoding(bytes, false);
}

// A Unicode path, where there is one, stands in for the name field and is UTF-8 by definition. The
// result points at the bytes of `local` and doesn't own them.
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

// The record's counterpart of check_local_entry. The scan already knows whether the name is ASCII,
// which gives the encoding that encoding_of would, without a second pass over the bytes.
ShownName check_record_entry(const RecordView& record)
{
    if (!record.unicode.empty()) {
        return {{record.unicode, NameEncoding::utf8}, check_scan_name(record.unicode)};
    }
    const NameScan scan = check_scan_name(record.name);
    return {{record.name, scan.ascii ? NameEncoding::cp437 : name_encoding(record.name, false)},
            scan};
}

// Excludes are applied after includes and win: with include *.txt and exclude a*, b.txt stays and
// a.txt goes. `filter` is read only when `filtering` is set, which check_begin does only for a
// filter that isn't null.
bool check_wanted(const CheckState& state, const CheckName& name, std::uint16_t flags)
{
    if (!state.filtering) {
        return true;
    }
    const MemberFilter* filter = state.filter;
    const DecodedName decoded{name.bytes, name.encoding == NameEncoding::utf8 ||
                                              (flags & entry_flag_utf8) != 0};
    // Without include patterns every name starts as included.
    bool included = filter->includes.empty();
    for (const Glob& glob : filter->includes) {
        included = included || glob_matches(glob, decoded);
    }
    for (const Glob& glob : filter->excludes) {
        included = included && !glob_matches(glob, decoded);
    }
    return included;
}

// Each entry counted here adds one name hash too, so callers apply the filter first; an entry left
// out must reach neither the totals nor the hashes.
void check_count_entry(CheckState& sink, const ShownName& entry, std::uint64_t size,
                       std::uint64_t compressed)
{
    ++sink.totals.entries;
    sink.totals.size += size;
    sink.totals.compressed += compressed;
    check_append(sink.hashes, check_name_hash(entry.name, entry.scan));
}

static std::string both(const std::string& local, const std::string& central)
{
    return "local " + local + ", central " + central;
}

// `digits` is the least width, filled with zeros: 0x1F with 8 gives 0000001f. A longer value is
// not cut, and the 16 digits of a full 64-bit value fit the buffer.
static std::string hex(std::uint64_t value, int digits)
{
    char text[24];
    std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
    return text;
}

static std::string dos_stamp(std::uint16_t date, std::uint16_t time)
{
    const DosTime at = dos_time_decode(date, time);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", unsigned{at.year},
                  unsigned{at.month}, unsigned{at.day}, unsigned{at.hour}, unsigned{at.minute},
                  unsigned{at.second});
    return text;
}

// The name fields, and the names shown where a Unicode path stands in.
static void compare_names(CheckState& sink, const CheckName& entry, const LocalView& local,
                          const RecordView& record)
{
    if (!check_same_bytes(local.name, record.name)) {
        // Each name is quoted in an encoding judged from its own bytes rather than from the
        // entry's flags, so that both are written by the same rule.
        check_report(sink.report, &entry, CheckCode::name_differs,
                     both(check_quoted({local.name, encoding_of(local.name)}),
                          check_quoted({record.name, encoding_of(record.name)})));
        // One finding is enough once the fields differ; the shown names would mostly repeat it.
        return;
    }
    // Equal fields can still show different names, as when only one side has a Unicode path or the
    // two paths differ.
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
    // A header that leaves its sizes to a descriptor that wasn't read has nothing to compare, and
    // its fields would give false differences. Method, flags and time below are compared
    // regardless.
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
    // XOR leaves the bits that differ and the mask drops those not compared: 0x0808 against 0x0800
    // differs in bit 3 and is reported, while a difference in bit 1 alone is not.
    if (((local.flags ^ record.flags) & check_compared_flags) != 0) {
        check_report(report, &entry, CheckCode::flags_differs,
                     both("0x" + hex(local.flags & check_compared_flags, 4),
                          "0x" + hex(record.flags & check_compared_flags, 4)) +
                         " (bits 0, 3 and 11)");
    }
    // The raw fields are compared and decoded only for the message, so any difference in their
    // bits counts.
    if (local.mod_time != record.mod_time || local.mod_date != record.mod_date) {
        check_report(report, &entry, CheckCode::time_differs,
                     both(dos_stamp(local.mod_date, local.mod_time),
                          dos_stamp(record.mod_date, record.mod_time)));
    }
}

// `shared` adds the overlap finding, for a record that points at a header another record also
// uses; match_local passes false for the first record to reach it.
void check_pair(CheckState& sink, const LocalView& local, const RecordView& record, bool shared)
{
    const ShownName shown = check_record_entry(record);
    const CheckName& entry = shown.name;
    // This comes before everything else, so an entry left out gives no finding and no count.
    if (!check_wanted(sink, entry, record.record->flags)) {
        return;
    }
    check_count_entry(sink, shown, record.record->uncompressed_size,
                      record.record->compressed_size);
    compare_names(sink, entry, local, record);
    compare_fields(sink, entry, local.local, *record.record);
    if (shared) {
        const CheckLocal& header = local.local;
        // Both records point at the same header, so both offsets in the message are equal: a
        // header at 0 whose entry ends at 150 gives 150 bytes at offset 0, shared with the entry
        // at offset 0.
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
    // A local name equal to the entry's was judged above; going on would report it twice.
    if (check_same_bytes(other.bytes, entry.name.bytes)) {
        return;
    }
    const std::string_view other_reason = check_unsafe_reason(other);
    if (!other_reason.empty()) {
        // The finding stands under the entry's name, so the local name that caused it is quoted in
        // the text.
        check_report(sink.report, &entry.name, CheckCode::unsafe_name,
                     std::string(other_reason) + " in " + check_quoted(other));
    }
}

// A name that ends in "/" is a directory's: extractors make a directory of
// it, and whatever data it holds is hidden there.
static void check_directory_data(CheckState& sink, const CheckName& entry, const CheckLocal* header,
                                 const CentralRecord* central)
{
    if (entry.bytes.empty() || entry.bytes.back() != '/') {
        return;
    }
    // The central size comes first, then the local one if known. An unknown size counts as 0 and
    // gives no finding. `header` may be null only when `central` is not.
    const std::uint64_t size = central != nullptr    ? central->uncompressed_size
                               : header->sizes_known ? header->uncompressed_size
                                                     : 0;
    if (size != 0) {
        check_report(sink.report, &entry, CheckCode::directory_with_data,
                     "a directory's name, with " + std::to_string(size) +
                         (size == 1 ? " byte of data" : " bytes of data"));
    }
}

// A symbolic link (its mode in the central record) whose target, its data,
// is absolute or leads out of the archive's tree.
static void check_link(CheckState& sink, const CheckName& entry, const RecordView& record)
{
    std::uint16_t mode = 0;
    std::string target;
    // The order matters: the mode must be read before it is tested, and the target, which has to
    // be fetched, is asked for only when the entry is a link. If any step fails there is no
    // finding.
    if (!record.offset_valid || !central_record_mode(*record.record, &mode) ||
        !central_mode_is_link(mode) ||
        !check_link_target(sink, *record.record, record.offset, &target)) {
        return;
    }
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(target.data()),
                                              target.size());
    const std::string_view reason = check_link_reason(entry.bytes, bytes);
    if (!reason.empty()) {
        check_report(sink.report, &entry, CheckCode::unsafe_link,
                     "its target " + check_quoted(CheckName{bytes, name_encoding(bytes, false)}) +
                         " " + std::string(reason));
    }
}

void check_entry_itself(CheckState& sink, const ShownName& shown, const LocalView* local,
                        const RecordView* record)
{
    const CheckName& entry = shown.name;
    // Without a record there is no second name to hold the local one against, so null is passed.
    check_names_safe(sink, shown, record != nullptr ? local : nullptr);
    const CentralRecord* central = record != nullptr ? record->record : nullptr;
    const CheckLocal* header = local != nullptr ? &local->local : nullptr;
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    // The local header's sizes are tried only when the central ones raise nothing, so an entry
    // gets one ratio finding at most. By deflate's limit, 10 compressed bytes can give no more
    // than 10320.
    if (central != nullptr && check_ratio_impossible(central->method, central->compressed_size,
                                                     central->uncompressed_size)) {
        compressed = central->compressed_size;
        size = central->uncompressed_size;
    } else if (header != nullptr && header->sizes_known &&
               check_ratio_impossible(header->method, header->compressed_size,
                                      header->uncompressed_size)) {
        compressed = header->compressed_size;
        size = header->uncompressed_size;
    }
    // `size` stays 0 unless one of the two tests above succeeded, so it also serves as their
    // result.
    if (size != 0) {
        check_report(sink.report, &entry, CheckCode::impossible_ratio,
                     std::to_string(size) + " bytes deflated into " + std::to_string(compressed) +
                         ", more than deflate's 1032 to 1");
    }
    // The bit in either witness is enough, even where the two disagree; compare_fields reports
    // that disagreement separately.
    const std::uint16_t flags =
        (header != nullptr ? header->flags : 0) | (central != nullptr ? central->flags : 0);
    const std::uint16_t method = central != nullptr ? central->method : header->method;
    if (method == method_aes || (flags & entry_flag_encrypted) != 0) {
        // AES is named by its method even when flag bit 0 is set as well.
        check_report(sink.report, &entry, CheckCode::encrypted,
                     method == method_aes ? "AES (method 99)" : "flag bit 0");
    }
    if (central != nullptr && central->comment_length > 0) {
        check_report(sink.report, &entry, CheckCode::comment,
                     std::to_string(central->comment_length) + " bytes");
    }
    check_directory_data(sink, entry, header, central);
    // The link test reads its mode and offset from the record, so an entry with only a local
    // header skips it.
    if (record != nullptr) {
        check_link(sink, entry, *record);
    }
}
