// Archive walks: one archive walked into the run's sink. The walker (or,
// with -R, the nested walk, or for a remote archive the central listing)
// is pulled item by item: each entry goes to the sink, each diagnostic is
// written as a message naming the archive. The main flow walks every
// archive this way; so do the remote walk, the tests and the benchmark
// (cli/testing.h).
#pragma once

#include "cli/forms.h"
#include "out/messages.h"
#include "runtime/files.h"
#include "tui/window_session.h"
#include "zip/central_listing.h"
#include "zip/reader.h"
#include "zip/source_remote.h"
#include "zip/walk.h"
#include "zip/walk_nested.h"

#include <string_view>

// Whether the walk is to end after an entry: a window closed by a key while
// the walk went on. Only the window's sinks can ask it.
template <typename Sink> bool sink_ends_walk(const Sink& sink)
{
    if constexpr (requires { sink.inner; }) {
        return sink_ends_walk(sink.inner);
    } else if constexpr (window_sink<Sink>) {
        return window_session_closing();
    } else {
        return false;
    }
}

// Whether what the walk of `reader` says now stands: not once a fetch of a
// remote archive failed, which the walk took for the end of its bytes and
// the remote walk tells as it was.
inline bool diagnostics_stand(const Reader& reader)
{
    return !source_is_remote(reader.source) || !remote_file_failed(*reader.source.remote);
}

// The walk of `walker` into `sink`, whose lines the archive `path` (as the
// command line or the search named it) heads; messages name it `path`.
template <typename Sink> WalkResult walk_into(Walker& walker, Sink& sink, std::string_view path)
{
    sink_archive_begins(sink, path);
    for (;;) {
        const WalkItem item = walk_next(walker);
        if (item == WalkItem::entry) {
            sink_entry(sink, walker.facts);
            if (sink_ends_walk(sink)) {
                walker.progress.result.end = WalkEnd::stopped;
                break;
            }
        } else if (item == WalkItem::diagnostic) {
            if (diagnostics_stand(*walker.reader)) {
                message_diagnostic(path, *walker.diagnostic);
            }
        } else {
            break;
        }
    }
    sink_archive_ends(sink, walker.progress.result);
    return walker.progress.result;
}

// walk_into with the archives inside the entries (-R).
template <typename Sink>
WalkResult nested_walk_into(NestedListing& listing, Walker& walker, Sink& sink,
                            std::string_view path)
{
    nested_begin(listing, walker);
    sink_archive_begins(sink, path);
    for (;;) {
        const WalkItem item = nested_next(listing);
        if (item == WalkItem::entry) {
            sink_entry(sink, *listing.facts);
            if (sink_ends_walk(sink)) {
                walker.progress.result.end = WalkEnd::stopped;
                break;
            }
        } else if (item == WalkItem::diagnostic) {
            if (diagnostics_stand(*walker.reader)) {
                message_diagnostic(path, listing.diagnostic);
            }
        } else {
            break;
        }
    }
    const WalkResult result = nested_result(listing);
    sink_archive_ends(sink, result);
    return result;
}

// The central listing of an archive (a remote one) into `sink`, as
// walk_into.
template <typename Sink>
WalkResult central_listing_into(CentralListing& listing, Sink& sink, std::string_view path)
{
    sink_archive_begins(sink, path);
    for (;;) {
        const WalkItem item = central_listing_next(listing);
        if (item == WalkItem::entry) {
            sink_entry(sink, listing.facts);
            if (sink_ends_walk(sink)) {
                listing.result.end = WalkEnd::stopped;
                break;
            }
        } else if (item == WalkItem::diagnostic) {
            message_diagnostic(path, *listing.diagnostic);
        } else {
            break;
        }
    }
    sink_archive_ends(sink, listing.result);
    return listing.result;
}

// Walks the archive `source` reads (its reader begun here) into `sink`, as
// walk_handle does.
WalkResult walk_source(Reader& reader, OutputSink& sink, const WalkOptions& options,
                       const ByteSource& source, std::string_view shown_path,
                       NestedListing* nested = nullptr);

// Walks the archive open on `handle` (left open) into `sink`, with the
// archives inside its entries when `nested` is given. Messages name it
// `shown_path`, and so does the sink's heading. A stream's reads wait as
// the sink does before them (sink_before_wait).
WalkResult walk_handle(Reader& reader, OutputSink& sink, const WalkOptions& options,
                       FileHandle handle, ArchiveSource source, std::string_view shown_path,
                       NestedListing* nested = nullptr);
