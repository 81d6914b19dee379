// Forms: the one table of the listing's output forms (the default, -s, -l,
// -v, --json): each form's options, its line in the usage, where it may show
// and the sinks it makes; and the run's sink, one of those, made once before
// the first walk. The table is constant; the main flow owns the run's sink
// and is the only one to change it.
#pragma once

#include "check/check.h"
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
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Which lines a run lists: the command line's last form option, or none.
enum class OutputForm : std::uint8_t {
    standard,
    short_lines,
    long_lines,
    verbose,
    json,
};

// Where a form may show on a terminal.
enum class FormWindow : std::uint8_t {
    short_window,
    long_window,
    none, // plain output even on a terminal
};

// Every sink a form makes, bare and behind the member filters, and the
// check's. The walk's loop is a template over the alternative held, so that
// no entry goes through an indirect call.
template <typename... Sinks>
using FormSinkVariant = std::variant<Sinks..., FilteredSink<Sinks>..., CheckSink>;

struct OutputSink {
    FormSinkVariant<WindowShortSink, WindowLongSink, WindowVerboseSink, PlainShortSink,
                    PlainLongSink, PlainVerboseSink, JsonSink>
        form;
};

// What a form's sink is made for: the window's list (null in plain output),
// whether each archive's lines go under its path, and the member filter
// (null, or one that may be inactive).
struct SinkPlace {
    StringList* list;
    bool headings;
    const MemberFilter* filter;
};

using SinkFactory = OutputSink (*)(const SinkPlace& place);

struct FormEntry {
    OutputForm form;
    char letter;           // its short option; 0 for none
    std::string_view name; // its long option without "--"; empty for the default
    std::string_view help; // what the usage says of it; empty for the default
    FormWindow window;     // on a terminal
    SinkFactory plain;     // its sink in plain output
    SinkFactory windowed;  // its sink in the window; null when `window` is none
};

// The forms, one row each in the order of OutputForm, which is the order
// the usage lists them in, the default first.
std::span<const FormEntry> form_table();

// The usage's lines of the forms that have an option, in table order, each
// "  -L, --NAME" (or "      --NAME") with its help from column 22 (two
// blanks after a longer option), and a line feed.
std::string form_usage_lines();

// Whether the form may open the window on a terminal, and whether its window
// is the long one.
bool form_uses_window(OutputForm form);
bool form_long_window(OutputForm form);

// The sink for the window: the short window's lines go into `list`, the
// long window's entries into the model alone (a form that never shows there
// gets its plain sink); `filter` (may be null) leaves entries out when it is
// active.
OutputSink form_sink_for_window(OutputForm form, StringList* list, const MemberFilter* filter);

// The sink for plain output; with `headings`, each archive's lines come
// under its path where the form has headings.
OutputSink form_sink_for_plain(OutputForm form, bool headings, const MemberFilter* filter);

// The check's findings to plain output, with `state` (check.h) for its record.
OutputSink form_sink_for_check(CheckState* state);

// Where each archive's entries start in the long window (long or verbose
// lines): the list itself, which grows as the walk goes on; null for other
// sinks.
const std::vector<ArchiveMark>* form_mark_list(const OutputSink& sink);

// The entries that the archive walked last gave to the form itself: those of
// `result`, less those a filter left out.
std::uint32_t form_entries_listed(const OutputSink& sink, const WalkResult& result);

// Whether the sink writes each archive's comment: the plain verbose and JSON
// forms (a stream is then read on to its end record for it).
bool form_shows_comment(const OutputSink& sink);

// After the last walk: what the form writes at the very end (the verbose
// form's sum over several archives).
void form_run_ends(OutputSink& sink);

// Before a read of a stream that may wait: the form's own (output flushed,
// or the window waiting on the stream and the keys); false when the walk is
// to end (the window was closed).
bool sink_before_wait(OutputSink& sink);
