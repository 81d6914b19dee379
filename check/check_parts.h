// Parts of the check: the findings' codes and how a finding is written, the
// checks of names, and the sweep over the entries' byte ranges. No state;
// the check sink (check.cpp) calls them, and the unit tests.
#pragma once

#include "names/names.h"
#include "zip/entry_facts.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Whether two names hold the same bytes; one of 8 to 16 bytes, as most are,
// is compared as its first and last eight. Inline in the check's hot loops.
inline bool check_same_bytes(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
{
    const std::size_t size = a.size();
    if (size != b.size()) {
        return false;
    }
    if (size >= 8 && size <= 16) {
        std::uint64_t words[4];
        std::memcpy(&words[0], a.data(), 8);
        std::memcpy(&words[1], a.data() + size - 8, 8);
        std::memcpy(&words[2], b.data(), 8);
        std::memcpy(&words[3], b.data() + size - 8, 8);
        return words[0] == words[2] && words[1] == words[3];
    }
    return size == 0 || std::memcmp(a.data(), b.data(), size) == 0;
}

enum class CheckCode : std::uint8_t {
    only_local,
    only_central,
    name_differs,
    size_differs,
    compressed_differs,
    crc_differs,
    method_differs,
    flags_differs,
    time_differs,
    overlap,
    duplicate_name,
    case_duplicate,
    unsafe_name,
    impossible_ratio,
    encrypted,
    extra_bytes,
    directory_damaged,
    zip64_differs,
    comment,
};

enum class CheckSeverity : std::uint8_t { problem, note };

// The code as findings write it ("only-local").
std::string_view check_code_text(CheckCode code);
// Its severity, but for extra-bytes, which is a note only for a prefix.
CheckSeverity check_code_severity(CheckCode code);

struct CheckName {
    std::span<const std::uint8_t> bytes;
    NameEncoding encoding;
};

// The findings of one archive so far, and where they go.
struct CheckReport {
    bool json;              // JSON Lines (--json), else lines of text
    std::string shown_path; // the archive's path, shown safely, or as a JSON string
    std::uint64_t problems;
    std::uint64_t notes;
};

// The totals of an archive's summary: the entries checked, their sizes as
// their central records (or else their local headers) give them.
struct CheckTotals {
    std::uint64_t entries;
    std::uint64_t size;
    std::uint64_t compressed;
};

CheckReport check_report_begin(std::string_view path, bool json);

// Writes the finding "PATH: ENTRY: CODE: DETAIL" (ENTRY "-" for the archive
// as a whole, when `entry` is null), or its JSON object
// {"type":"finding","archive":PATH,"entry":NAME|null,"code":CODE,
// "severity":"problem"|"note","detail":TEXT}, and counts it.
void check_report(CheckReport& report, const CheckName* entry, CheckCode code,
                  std::string_view detail);
void check_report_as(CheckReport& report, const CheckName* entry, CheckCode code,
                     CheckSeverity severity, std::string_view detail);

// "PATH: N problems, M notes; E entries checked".
// In JSON, the archive record: as the JSON form writes it (json_sink.h), and
// the problems and notes.
void check_report_summary(const CheckReport& report, const CheckTotals& totals,
                          const WalkResult& result);

// The name shown safely, in double quotes, for a detail.
std::string check_quoted(const CheckName& name);

// What one pass over a name's bytes tells: whether all are ASCII, the hash
// of an ASCII name, and whether it holds a byte that the check for unsafe
// names looks at more closely.
struct NameScan {
    std::uint64_t hash;
    bool ascii;
    bool worth_a_look;
};

NameScan check_scan_name(std::span<const std::uint8_t> bytes);

// Why a name is unsafe to extract as it stands: absolute, a drive letter, a
// ".." component, a backslash, a control character, or empty; an empty view
// when it is none of these. The second form takes the name's scan.
std::string_view check_unsafe_reason(const CheckName& name);
std::string_view check_unsafe_reason(const CheckName& name, const NameScan& scan);

// Two entries' names: the same bytes (`exact`), or the same but for case.
struct NamePair {
    std::uint32_t later;
    std::uint32_t earlier;
    bool exact;
};

// The entries (by index) whose name an earlier entry already has, or has
// but for the case of its letters (ASCII, and in UTF-8 names the Latin,
// Greek and Cyrillic letters): each with the first such earlier entry, in
// the order of `names`.
std::vector<NamePair> check_name_pairs(std::span<const CheckName> names);

// The folded hash of a name: names the same but for case hash alike. The
// second form takes the name's scan.
std::uint64_t check_name_hash(const CheckName& name);
std::uint64_t check_name_hash(const CheckName& name, const NameScan& scan);

// The hashes that stand in `hashes` more than once, each once, in order.
std::vector<std::uint64_t> check_repeated_hashes(const std::vector<std::uint64_t>& hashes);

// The byte range of one entry in the file: its local header through its
// data and descriptor.
struct ByteRange {
    std::uint64_t start;
    std::uint64_t end;
    std::uint32_t extra; // index + 1 among the check's extras; 0 for a header the walk read
};

enum class RangeMeeting : std::uint8_t { first, follows, overlaps, gap };

// What a range met when it was added: the bytes it shares with the range
// that reaches furthest so far, or the gap before it.
struct RangeEvent {
    RangeMeeting meeting;
    std::uint64_t at;
    std::uint64_t bytes;
    ByteRange other;
};

struct RangeSweep {
    bool any;
    std::uint64_t first_start;
    ByteRange reaching; // the range that reaches furthest so far
};

// Adds the next range, in the order of their starts.
RangeEvent check_sweep_add(RangeSweep& sweep, const ByteRange& range);
