// Filtered sinks: a form that is handed only the entries the member filters
// (model/member_filter.h) let through. Inline templates over the form's
// sink type, no state but the sink's own.
#pragma once

#include "model/member_filter.h"
#include "zip/entry_facts.h"

#include <cstdint>
#include <string_view>

// A sink that hands `inner` only the entries `filter` accepts; `listed`
// counts them for the archive walked last.
template <typename Inner> struct FilteredSink {
    Inner inner;
    const MemberFilter* filter;
    std::uint32_t listed;
};

template <typename Inner> void sink_archive_begins(FilteredSink<Inner>& sink, std::string_view path)
{
    sink.listed = 0;
    sink_archive_begins(sink.inner, path);
}

// An entry the filter keeps from a sink: nothing, but for the window's sinks,
// which count every entry walked (see sinks.h), so that the window keeps
// answering keys while the walk reads on past entries that do not match.
template <typename Inner> void sink_entry_passed_over(Inner&) {}

template <typename Inner> void sink_entry(FilteredSink<Inner>& sink, const EntryFacts& facts)
{
    if (member_filter_accepts(*sink.filter, facts)) {
        ++sink.listed;
        sink_entry(sink.inner, facts);
    } else {
        sink_entry_passed_over(sink.inner);
    }
}

template <typename Inner>
void sink_archive_ends(FilteredSink<Inner>& sink, const WalkResult& result)
{
    sink_archive_ends(sink.inner, result);
}

template <typename Inner> bool sink_before_wait(FilteredSink<Inner>& sink)
{
    return sink_before_wait(sink.inner);
}
