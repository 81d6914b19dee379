// Check report: how the findings of -c/--check are written to plain output,
// one a line ("PATH: ENTRY: CODE: DETAIL") or as JSON Lines, counted by
// severity, and the summary of each archive. The report's record belongs to
// the check's state; the check writes through it.
#pragma once

#include "check/check_codes.h"
#include "check/check_names.h"
#include "zip/entry_facts.h"

#include <cstdint>
#include <string>
#include <string_view>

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
// In JSON, the archive record: as the JSON form writes it (json_form.h), and
// the problems and notes.
void check_report_summary(const CheckReport& report, const CheckTotals& totals,
                          const WalkResult& result);

// The name shown safely, in double quotes, for a detail.
std::string check_quoted(const CheckName& name);
