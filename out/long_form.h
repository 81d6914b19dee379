// Long form (-l, and the default in a pipe): the exact size, the time shown
// (an extra field's in the local zone, else the DOS one) as YYYY-MM-DD HH:MM
// and the whole path, to plain output; with `headings`,
// each archive's lines under a line of its path and ":", a blank line
// between. The run's sink calls its operations (cli/forms.h).
#pragma once

#include "zip/entry_facts.h"

#include <string_view>

struct PlainLongSink {
    bool headings;
    bool heading_written;
};

void sink_archive_begins(PlainLongSink& sink, std::string_view path);
void sink_entry(PlainLongSink& sink, const EntryFacts& facts);
void sink_archive_ends(PlainLongSink& sink, const WalkResult& result);
// Before a read of a stream that may wait: what is written so far goes out.
bool sink_before_wait(PlainLongSink& sink);
