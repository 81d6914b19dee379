// Sinks: where the walk hands what it learns, each a form of the listing.
// The window's short and long lists store code page 437 lines in the entry
// list; plain short and long write UTF-8 lines to plain output; the verbose
// (verbose_sink.h) and JSON (json_sink.h) forms and the member filters
// (member_filter.h) have files of their own. The main flow chooses one sink
// before the first walk (output_choice.h); the walk calls it for each
// archive and entry, and the reader before it waits on a stream. Each sink
// type has the same four operations, so that the walk, a template over the
// sink type, calls them directly.
#pragma once

#include "model/member_filter.h"
#include "out/json_sink.h"
#include "out/verbose_sink.h"
#include "runtime/string_list.h"
#include "tui/long_window.h"
#include "zip/entry_facts.h"

#include <span>
#include <string_view>
#include <variant>
#include <vector>

// The 38-character lines, into the window's list, each with its whole name
// in the name store; `entries` counts them for the window session, which
// the sink tells as they come and before it waits.
struct WindowShortSink {
    StringList* list;
    std::uint64_t entries = 0;
};

// The long lines, cut to a Text, into the window's list, each with its whole
// name in the name store, and where each archive's lines start.
struct WindowLongSink {
    StringList* list;
    std::vector<ArchiveMark> marks;
    std::uint64_t entries = 0;
};

// The 38-character lines, the name cut to 14 columns, to plain output.
struct PlainShortSink {
};

// The findings of -c/--check, to plain output. Its record of state is the
// check's own (check.h), and so are its operations, declared below.
struct CheckState;
struct CheckSink {
    CheckState* state;
};

// The long lines with the whole name, to plain output; with `headings`, each
// archive's lines under a line of its path and ":", a blank line between.
struct PlainLongSink {
    bool headings;
    bool heading_written;
};

// The sink of a run: one of the forms, bare or filtered, chosen once.
struct OutputSink {
    std::variant<WindowShortSink, WindowLongSink, WindowVerboseSink, PlainShortSink, PlainLongSink,
                 PlainVerboseSink, JsonSink, FilteredSink<WindowShortSink>,
                 FilteredSink<WindowLongSink>, FilteredSink<WindowVerboseSink>,
                 FilteredSink<PlainShortSink>, FilteredSink<PlainLongSink>,
                 FilteredSink<PlainVerboseSink>, FilteredSink<JsonSink>, CheckSink>
        form;
};

// The sink for the window's list, or for plain output.
OutputSink sink_for_window(StringList* list, bool long_form);
OutputSink sink_for_plain(bool long_form, bool headings);
// The check's findings to plain output, with `state` (check.h) for its record.
OutputSink sink_for_check(CheckState* state);

// Where each archive's lines start in the long window (long or verbose
// lines); none for other sinks. Or the list itself (it grows as the walk
// goes on), null for other sinks.
std::span<const ArchiveMark> sink_marks(const OutputSink& sink);
const std::vector<ArchiveMark>* sink_mark_list(const OutputSink& sink);

// The walk of the archive `path` (as the command line or the search named
// it) begins; its entries follow.
void sink_archive_begins(WindowShortSink& sink, std::string_view path);
void sink_archive_begins(WindowLongSink& sink, std::string_view path);
void sink_archive_begins(PlainShortSink& sink, std::string_view path);
void sink_archive_begins(PlainLongSink& sink, std::string_view path);
void sink_archive_begins(CheckSink& sink, std::string_view path);

// One entry, in the order of the local headers.
void sink_entry(WindowShortSink& sink, const EntryFacts& facts);
void sink_entry(WindowLongSink& sink, const EntryFacts& facts);
// An entry a member filter kept out still counts for the window session.
void sink_entry_passed_over(WindowShortSink& sink);
void sink_entry_passed_over(WindowLongSink& sink);
void sink_entry_passed_over(WindowVerboseSink& sink);
void sink_entry(PlainShortSink& sink, const EntryFacts& facts);
void sink_entry(PlainLongSink& sink, const EntryFacts& facts);
void sink_entry(CheckSink& sink, const EntryFacts& facts);

// The walk of the archive has ended, as `result` says.
void sink_archive_ends(WindowShortSink& sink, const WalkResult& result);
void sink_archive_ends(WindowLongSink& sink, const WalkResult& result);
void sink_archive_ends(PlainShortSink& sink, const WalkResult& result);
void sink_archive_ends(PlainLongSink& sink, const WalkResult& result);
void sink_archive_ends(CheckSink& sink, const WalkResult& result);

// A read that may wait comes next: what is written so far goes out. The
// reader calls the last form, which passes it to the sink chosen.
void sink_before_wait(WindowShortSink& sink);
void sink_before_wait(WindowLongSink& sink);
void sink_before_wait(PlainShortSink& sink);
void sink_before_wait(PlainLongSink& sink);
void sink_before_wait(CheckSink& sink);
void sink_before_wait(OutputSink& sink);
