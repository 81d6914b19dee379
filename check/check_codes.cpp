/*
 * Looks up a check code's text and severity in one constant table, using the code's number as the
 * row.
 */
#include "check/check_codes.h"

namespace
{

// One row of the table; its text is a literal, so the views handed out stay valid for the whole
// run.
struct CodeSpec {
    std::string_view text;
    CheckSeverity severity;
};

} // namespace

// In the order of CheckCode.
constexpr CodeSpec code_table[] = {
    {"only-local", CheckSeverity::problem},
    {"only-central", CheckSeverity::problem},
    {"name-differs", CheckSeverity::problem},
    {"size-differs", CheckSeverity::problem},
    {"compressed-differs", CheckSeverity::problem},
    {"crc-differs", CheckSeverity::problem},
    {"method-differs", CheckSeverity::problem},
    {"flags-differs", CheckSeverity::problem},
    {"time-differs", CheckSeverity::problem},
    {"overlap", CheckSeverity::problem},
    {"duplicate-name", CheckSeverity::problem},
    {"case-duplicate", CheckSeverity::problem},
    {"unsafe-name", CheckSeverity::problem},
    {"impossible-ratio", CheckSeverity::problem},
    {"encrypted", CheckSeverity::note},
    {"extra-bytes", CheckSeverity::problem},
    {"directory-damaged", CheckSeverity::problem},
    {"zip64-differs", CheckSeverity::problem},
    {"comment", CheckSeverity::note},
    {"superseded", CheckSeverity::note},
    {"older-directory", CheckSeverity::note},
    {"unsafe-link", CheckSeverity::problem},
    {"directory-with-data", CheckSeverity::problem},
};

// Nothing checks the index: a new code needs its row at the same place as in the enum. For
// example, `overlap` has the value 9 and so reads the tenth row.
std::string_view check_code_text(CheckCode code)
{
    return code_table[static_cast<std::size_t>(code)].text;
}

CheckSeverity check_code_severity(CheckCode code)
{
    // The same row as the text's, so the two can't drift apart.
    return code_table[static_cast<std::size_t>(code)].severity;
}
