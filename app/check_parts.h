// Parts of the check: the findings' codes and how a finding is written, the
// checks of names, and the sweep over the entries' byte ranges. No state;
// the check sink (check.cpp) calls them, and the unit tests.
#pragma once

#include "app/names.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
    std::string shown_path; // the archive's path, shown safely
    std::uint64_t problems;
    std::uint64_t notes;
};

CheckReport check_report_begin(std::string_view path);

// Writes the finding "PATH: ENTRY: CODE: DETAIL" (ENTRY "-" for the archive
// as a whole, when `entry` is null) and counts it.
void check_report(CheckReport& report, const CheckName* entry, CheckCode code,
                  std::string_view detail);
void check_report_as(CheckReport& report, const CheckName* entry, CheckCode code,
                     CheckSeverity severity, std::string_view detail);

// "PATH: N problems, M notes; E entries checked".
void check_report_summary(const CheckReport& report, std::uint64_t entries);

// The name shown safely, in double quotes, for a detail.
std::string check_quoted(const CheckName& name);

// Why a name is unsafe to extract as it stands: absolute, a drive letter, a
// ".." component, a backslash, a control character, or empty; an empty view
// when it is none of these.
std::string_view check_unsafe_reason(const CheckName& name);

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

// The byte range of one entry in the file: its local header through its
// data and descriptor.
struct ByteRange {
    std::uint64_t start;
    std::uint64_t end;
    std::uint32_t entry;
};

struct RangeOverlap {
    std::uint32_t entry; // starts inside the other's range
    std::uint32_t other;
    std::uint64_t at;
    std::uint64_t bytes;
};

struct RangeGap {
    std::uint64_t at;
    std::uint64_t bytes;
};

struct RangeSweep {
    std::vector<RangeOverlap> overlaps;
    std::vector<RangeGap> gaps; // between ranges
    std::uint64_t first_start;  // of all ranges; 0 when there are none
    std::uint64_t last_end;     // the furthest end
    std::uint32_t last_entry;   // whose range ends there
};

// Sorts `ranges` by start and sweeps them: each range that starts before the
// furthest end so far overlaps the range that reaches there, and bytes that
// no range covers between them are a gap.
RangeSweep check_sweep_ranges(std::vector<ByteRange>& ranges);
