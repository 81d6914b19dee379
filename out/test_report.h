// Test report: how -t writes what it found of each entry's data to plain
// output, as --check writes its findings: "PATH: NAME: CODE: DETAIL" for
// each entry that failed or was not tested, "PATH: NAME: ok" for each that
// passed with -v, or one JSON object per entry with --json; then each
// archive's summary. -p names its members' faults with the same codes and
// details. The report's record belongs to the data run that writes through
// it (cli/data_run.h), on the main thread.
#pragma once

#include "zip/entry_data.h"
#include "zip/entry_facts.h"

#include <cstdint>
#include <string>
#include <string_view>

struct TestReport {
    bool json;              // JSON Lines (--json), else lines of text
    bool verbose;           // -v: a line for each entry that passed too
    std::string shown_path; // the archive's path, shown safely, or as a JSON string
    std::uint64_t tested;   // entries whose data was decoded
    std::uint64_t failed;   // of those, the ones that did not pass
    std::uint64_t not_tested;
};

TestReport test_report_begin(std::string_view path, bool json, bool verbose);

// The entry's name as the report writes it: its whole path shown safely, or
// as a JSON string with --json. Taken when the entry is handed on, as the
// facts hold only while it is.
std::string test_report_name(const TestReport& report, const EntryFacts& facts);

// Writes and counts what was found of one entry's data; `name` is
// test_report_name's.
void test_report_entry(TestReport& report, std::string_view name, const DataEntry& entry,
                       const DataOutcome& outcome, DataResult result);

// "PATH: N entries tested, F failed, U not tested", or the JSON record
// {"type":"test_summary","archive":PATH,"tested":N,"failed":F,"not_tested":U}.
void test_report_summary(const TestReport& report);

// The code of a result ("ok", "crc-mismatch", "size-mismatch", "data-error",
// "cut-off", "not-tested").
std::string_view test_result_code(DataResult result);

// What a finding says after its code: "crc 262d3233 in the header, 89abcdef
// in the data", the decoder's own words, "encrypted"...; empty for ok.
std::string test_result_detail(const DataEntry& entry, const DataOutcome& outcome,
                               DataResult result);
