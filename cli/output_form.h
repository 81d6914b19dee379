// Output form: which lines a run lists, as the command line's last form
// option gives it. The command line sets it; the main flow and the output
// choice (output_choice.h) read it. Inline, no state.
#pragma once

#include <cstdint>

enum class OutputForm : std::uint8_t {
    standard,    // none given: long lines in plain output, the short window on a terminal
    short_lines, // -s: the 38-character lines
    long_lines,  // -l: whole names, exact sizes, YYYY-MM-DD
    verbose,     // -v: every header fact, with totals in plain output
    json,        // --json: JSON Lines, never the window
};

// Whether the form may open the window on a terminal.
inline bool output_form_uses_window(OutputForm form)
{
    return form != OutputForm::json;
}

// Whether its window is the long one.
inline bool output_form_long_window(OutputForm form)
{
    return form == OutputForm::long_lines || form == OutputForm::verbose;
}
