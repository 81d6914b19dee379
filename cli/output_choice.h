// Output choice: the sink of a run, one of the forms (bare or filtered),
// chosen once before the first walk from the run's form, place (the window
// or plain output) and member filters, and what the main flow asks of it
// across the walks. Each form's sink type has the same operations (its
// archive begins, an entry, its archive ends, before a wait), so that the
// walk's loop, a template over the sink type, calls them directly.
#pragma once

#include "check/check.h"
#include "cli/output_form.h"
#include "model/member_filter.h"
#include "out/filtered_sink.h"
#include "out/json_form.h"
#include "out/long_form.h"
#include "out/short_form.h"
#include "out/verbose_form.h"
#include "runtime/string_list.h"
#include "tui/window_sinks.h"

#include <cstdint>
#include <span>
#include <variant>
#include <vector>

struct OutputSink {
    std::variant<WindowShortSink, WindowLongSink, WindowVerboseSink, PlainShortSink, PlainLongSink,
                 PlainVerboseSink, JsonSink, FilteredSink<WindowShortSink>,
                 FilteredSink<WindowLongSink>, FilteredSink<WindowVerboseSink>,
                 FilteredSink<PlainShortSink>, FilteredSink<PlainLongSink>,
                 FilteredSink<PlainVerboseSink>, FilteredSink<JsonSink>, CheckSink>
        form;
};

// The sink for the window: the short window's lines go into `list`, the
// long window's entries into the model alone. `filter` (may be none) leaves
// entries out when it is active.
OutputSink output_sink_for_window(OutputForm form, StringList* list, const MemberFilter* filter);

// The sink for plain output; with `headings`, each archive's lines come
// under its path where the form has headings.
OutputSink output_sink_for_plain(OutputForm form, bool headings, const MemberFilter* filter);

// The check's findings to plain output, with `state` (check.h) for its record.
OutputSink output_sink_for_check(CheckState* state);

// Where each archive's entries start in the long window (long or verbose
// lines); none for other sinks. Or the list itself (it grows as the walk
// goes on), null for other sinks.
std::span<const ArchiveMark> sink_marks(const OutputSink& sink);
const std::vector<ArchiveMark>* sink_mark_list(const OutputSink& sink);

// The entries that the archive walked last gave to the form itself: those of
// `result`, less those a filter left out.
std::uint32_t output_entries_listed(const OutputSink& sink, const WalkResult& result);

// After the last walk: what the form writes at the very end (the verbose
// form's sum over several archives).
void output_run_ends(OutputSink& sink);

// Before a read of a stream that may wait: the form's own (output flushed,
// or the window waiting on the stream and the keys); false when the walk is
// to end (the window was closed).
bool sink_before_wait(OutputSink& sink);
