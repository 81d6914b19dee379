// Output choice: the sink that a run's form, place (the window or plain
// output) and member filters call for, and what the main flow asks of it
// across the walks. The main flow chooses once, before the first walk.
#pragma once

#include "cli/output_form.h"
#include "model/member_filter.h"
#include "out/sinks.h"
#include "runtime/string_list.h"

#include <cstdint>

// The sink for the window's `list`; `filter` (may be none) leaves entries
// out when it is active.
OutputSink output_sink_for_window(OutputForm form, StringList* list, const MemberFilter* filter);

// The sink for plain output; with `headings`, each archive's lines come
// under its path where the form has headings.
OutputSink output_sink_for_plain(OutputForm form, bool headings, const MemberFilter* filter);

// The entries that the archive walked last gave to the form itself: those of
// `result`, less those a filter left out.
std::uint32_t output_entries_listed(const OutputSink& sink, const WalkResult& result);

// After the last walk: what the form writes at the very end (the verbose
// form's sum over several archives).
void output_run_ends(OutputSink& sink);
