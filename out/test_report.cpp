/*
 * Turns each entry's decode result into a counted finding, written as a text line or a JSON
 * object. A TestReport carries the output form, the archive's path already rendered for that form,
 * and the running counts from entry to entry. It is begun once for an archive, takes a name and
 * then a result for each entry, and the summary reads the counts last. The code and detail
 * functions use no report, so they also serve callers that only need the words.
 */
#include "out/test_report.h"

#include "names/decoded_name.h"
#include "names/names.h"
#include "out/digits.h"
#include "out/entry_path.h"
#include "out/json_form.h"
#include "out/plain_output.h"
#include "zip/methods.h"

// The path is rendered once here, with its quotes in JSON form, so later writes splice it in as it
// stands. The three counts start at 0.
TestReport test_report_begin(std::string_view path, bool json, bool verbose)
{
    return TestReport{json, verbose, json ? json_string_of_path(path) : name_display_utf8(path),
                      0,    0,       0};
}

std::string test_report_name(const TestReport& report, const EntryFacts& facts)
{
    if (!report.json) {
        // Sized to the room the path may need, then cut to the length really written.
        std::string shown(entry_path_room(facts, SIZE_MAX), '\0');
        shown.resize(entry_path_to_utf8(facts, shown.data(), SIZE_MAX));
        return shown;
    }
    // Without nesting the name alone is the whole path; otherwise the enclosing prefix goes in
    // front and both are escaped as one JSON string.
    if (facts.nesting == nullptr) {
        return json_string_of_name(entry_decoded_name(facts));
    }
    bool stray = false;
    return json_string_of_path(std::string(facts.nesting->decoded_prefix) +
                               decoded_name_text(entry_decoded_name(facts), &stray));
}

std::string_view test_result_code(DataResult result)
{
    switch (result) {
    case DataResult::ok:
        return "ok";
    case DataResult::crc_mismatch:
        return "crc-mismatch";
    case DataResult::size_mismatch:
        return "size-mismatch";
    case DataResult::data_error:
        return "data-error";
    case DataResult::cut_off:
        return "cut-off";
    case DataResult::not_tested:
        return "not-tested";
    }
    // Reached only by a value outside the enumerators, which the switch lets through.
    return "not-tested";
}

static std::string hex8(std::uint32_t value)
{
    char text[8];
    digits_hex8(text, value);
    // The eight digits have no terminating zero, so the length is given.
    return std::string(text, 8);
}

// Where the records' CRC-32 and sizes come from, as a detail names it.
static std::string_view record_place(const DataEntry& entry)
{
    return entry.crc_from_descriptor ? "in the descriptor" : "in the header";
}

// Picks which size disagreement to name, and the order of the tests matters. With 100 in the
// header, 100 made and 120 in the central directory, the header holds and the central size is
// named; with 90 made, the header's own size is named instead.
static std::string size_detail(const DataEntry& entry, const DataOutcome& outcome)
{
    const std::string place(record_place(entry));
    // An unknown local size cannot be contradicted, so it counts as holding.
    const bool local_holds =
        entry.uncompressed_size == decode_size_unknown || outcome.made == entry.uncompressed_size;
    if (outcome.end != DataEnd::over && local_holds && entry.central_known &&
        outcome.made != entry.central_size) {
        return "size " + std::to_string(entry.central_size) + " in the central directory, " +
               std::to_string(outcome.made) + " in the data";
    }
    // The data ran past its bound, so the text gives the bound as "more than" and not a count of
    // bytes made: the recorded size, or open_limit when none is known.
    if (outcome.end == DataEnd::over) {
        if (entry.uncompressed_size == decode_size_unknown) {
            return "more than " + std::to_string(entry.open_limit);
        }
        return "size " + std::to_string(entry.uncompressed_size) + " " + place + ", more than " +
               std::to_string(entry.uncompressed_size) + " in the data";
    }
    if (entry.uncompressed_size != decode_size_unknown && outcome.made != entry.uncompressed_size) {
        return "size " + std::to_string(entry.uncompressed_size) + " " + place + ", " +
               std::to_string(outcome.made) + " in the data";
    }
    // No unpacked size disagrees here, so what is left is the packed side: with 50 recorded and 45
    // taken, the stream ended after 45.
    return "compressed size " + std::to_string(entry.compressed_size) + " " + place +
           ", the data's stream ends after " + std::to_string(outcome.taken);
}

std::string test_result_detail(const DataEntry& entry, const DataOutcome& outcome,
                               DataResult result)
{
    switch (result) {
    case DataResult::ok:
        return {};
    case DataResult::crc_mismatch:
        // The data matches the local record, so the mismatch can only be with the central
        // directory's CRC-32.
        if (outcome.crc32 == entry.crc32 && entry.central_known) {
            return "crc " + hex8(entry.central_crc32) + " in the central directory, " +
                   hex8(outcome.crc32) + " in the data";
        }
        return "crc " + hex8(entry.crc32) + " " + std::string(record_place(entry)) + ", " +
               hex8(outcome.crc32) + " in the data";
    case DataResult::size_mismatch:
        return size_detail(entry, outcome);
    case DataResult::data_error:
    case DataResult::not_tested:
        return outcome.why;
    case DataResult::cut_off:
        if (entry.compressed_size == decode_size_unknown) {
            return "the data ends after " + std::to_string(outcome.taken) + " bytes";
        }
        return "the data ends after " + std::to_string(outcome.taken) + " of " +
               std::to_string(entry.compressed_size) + " bytes";
    }
    return {};
}

// Both `report.shown_path` and `name` go in unescaped, so they must already be JSON strings, as
// test_report_name makes them for a report with `json` set.
static void write_json(const TestReport& report, std::string_view name, const DataEntry& entry,
                       const DataOutcome& outcome, DataResult result)
{
    std::string line = "{\"type\":\"test\",\"archive\":" + report.shown_path + ",\"entry\":";
    line += name;
    line += ",\"result\":\"";
    line += test_result_code(result);
    line += "\",\"detail\":";
    // A passed entry gets a bare null, any other result a quoted string.
    line += result == DataResult::ok
                ? "null"
                : json_string_of_path(test_result_detail(entry, outcome, result));
    line += ",\"method\":" + std::to_string(entry.method) + ",\"method_name\":\"";
    const MethodInfo* names = method_info(entry.method);
    line += names != nullptr && !names->json.empty() ? names->json : "unknown";
    line += "\",\"size\":";
    line += entry.uncompressed_size != decode_size_unknown ? std::to_string(entry.uncompressed_size)
                                                           : "null";
    // This is the recorded CRC-32, not the one computed from the data; on a mismatch the detail
    // holds both.
    line += ",\"crc32\":\"" + hex8(entry.crc32) + "\"}\n";
    plain_output_write(line);
}

void test_report_entry(TestReport& report, std::string_view name, const DataEntry& entry,
                       const DataOutcome& outcome, DataResult result)
{
    // `failed` is a part of `tested`, while `not_tested` stands apart: one ok, one crc_mismatch
    // and one not_tested give 2 tested, 1 failed, 1 not tested.
    if (result == DataResult::not_tested) {
        ++report.not_tested;
    } else {
        ++report.tested;
        report.failed += result != DataResult::ok ? 1 : 0;
    }
    if (report.json) {
        write_json(report, name, entry, outcome, result);
        return;
    }
    // Counting is done before this return, so a silent pass still shows in the summary. JSON has
    // returned above and writes passes whatever `verbose` says.
    if (result == DataResult::ok && !report.verbose) {
        return;
    }
    plain_output_write(report.shown_path);
    plain_output_write(": ");
    plain_output_write(name);
    plain_output_write(": ");
    plain_output_write(test_result_code(result));
    if (result != DataResult::ok) {
        plain_output_write(": ");
        plain_output_write(test_result_detail(entry, outcome, result));
    }
    plain_output_write("\n");
}

// Reads the counts without resetting them, so it belongs after the archive's last entry.
void test_report_summary(const TestReport& report)
{
    if (report.json) {
        plain_output_write("{\"type\":\"test_summary\",\"archive\":" + report.shown_path +
                           ",\"tested\":" + std::to_string(report.tested) +
                           ",\"failed\":" + std::to_string(report.failed) +
                           ",\"not_tested\":" + std::to_string(report.not_tested) + "}\n");
        return;
    }
    plain_output_write(report.shown_path + ": " + std::to_string(report.tested) +
                       " entries tested, " + std::to_string(report.failed) + " failed, " +
                       std::to_string(report.not_tested) + " not tested\n");
}
