// The sinks the tests walk into: a window's list (the model emptied first,
// as a window session does), plain output, the check's findings.
#pragma once

#include "cli/forms.h"
#include "model/model.h"

inline OutputSink sink_for_window(StringList* list, bool long_form)
{
    model_reset();
    return form_sink_for_window(long_form ? OutputForm::long_lines : OutputForm::short_lines, list,
                                nullptr);
}

inline OutputSink sink_for_plain(bool long_form, bool headings)
{
    return form_sink_for_plain(long_form ? OutputForm::long_lines : OutputForm::short_lines,
                               headings, nullptr);
}

inline OutputSink sink_for_check(CheckState* state)
{
    return form_sink_for_check(state);
}
