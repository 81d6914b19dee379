/*
 * Writes the findings of a check and their summary to plain output, as text or JSON.
 * check_report_begin fixes the form and prepares the archive's path for it, and each finding then
 * adds to the record's counts as it is written. The summary reads those counts, so it comes after
 * the last finding.
 */
#include "out/check_report.h"

#include "out/entry_details.h"
#include "out/json_form.h"
#include "out/plain_output.h"

CheckReport check_report_begin(std::string_view path, bool json)
{
    return CheckReport{json, json ? json_string_of_path(path) : name_display_utf8(path), 0, 0};
}

static void write_name(const CheckName& name)
{
    // Three bytes for each byte of the name and 4 more cover either encoding; only the bytes
    // really written are committed.
    char* out = plain_output_reserve(3 * name.bytes.size() + 4);
    std::size_t columns = 0;
    plain_output_commit(name_to_utf8(name.bytes, name.encoding, out, SIZE_MAX, &columns));
}

std::string check_quoted(const CheckName& name)
{
    // Room as in write_name plus the two quotes. The name starts at index 1: for a.b, 3 bytes
    // long, the closing quote lands at index 4 and the string shrinks to 5.
    std::string shown(3 * name.bytes.size() + 6, '\0');
    std::size_t columns = 0;
    const std::size_t length =
        name_to_utf8(name.bytes, name.encoding, shown.data() + 1, SIZE_MAX, &columns);
    shown[0] = '"';
    shown[length + 1] = '"';
    shown.resize(length + 2);
    return shown;
}

static void write_json(const CheckReport& report, const CheckName* entry, CheckCode code,
                       CheckSeverity severity, std::string_view detail)
{
    // shown_path is a complete JSON string already, made when the report began, so it goes in
    // without quotes or escaping.
    std::string line = "{\"type\":\"finding\",\"archive\":" + report.shown_path + ",\"entry\":";
    line +=
        entry != nullptr
            ? json_string_of_name(DecodedName{entry->bytes, entry->encoding == NameEncoding::utf8})
            : "null";
    line += ",\"code\":\"";
    line += check_code_text(code);
    line += severity == CheckSeverity::note ? "\",\"severity\":\"note\""
                                            : "\",\"severity\":\"problem\"";
    line += ",\"detail\":" + json_string_of_path(detail) + "}\n";
    plain_output_write(line);
}

void check_report_as(CheckReport& report, const CheckName* entry, CheckCode code,
                     CheckSeverity severity, std::string_view detail)
{
    // Counted before the forms part, so text and JSON give the same totals.
    ++(severity == CheckSeverity::note ? report.notes : report.problems);
    if (report.json) {
        write_json(report, entry, code, severity, detail);
        return;
    }
    plain_output_write(report.shown_path);
    plain_output_write(": ");
    if (entry != nullptr) {
        write_name(*entry);
    } else {
        plain_output_write("-");
    }
    plain_output_write(": ");
    plain_output_write(check_code_text(code));
    plain_output_write(": ");
    // The detail goes out as given here, so a name inside it needs check_quoted first.
    plain_output_write(detail);
    plain_output_write("\n");
}

void check_report(CheckReport& report, const CheckName* entry, CheckCode code,
                  std::string_view detail)
{
    check_report_as(report, entry, code, check_code_severity(code), detail);
}

void check_report_summary(const CheckReport& report, const CheckTotals& totals,
                          const WalkResult& result)
{
    if (!report.json) {
        plain_output_write(report.shown_path + ": " + std::to_string(report.problems) +
                           " problems, " + std::to_string(report.notes) + " notes; " +
                           std::to_string(totals.entries) + " entries checked\n");
        return;
    }
    const JsonCount counts[] = {{"problems", report.problems}, {"notes", report.notes}};
    // CheckTotals has no sum for the data without encryption, hence the 0.
    json_archive_record(report.shown_path,
                        ListedTotals{totals.entries, totals.size, totals.compressed, 0}, result,
                        counts);
}
