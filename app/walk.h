// Archive walk: lists one ZIP archive from its local file headers, handing
// what it learns of each entry to a sink (sinks.h). It reads the archive from
// its first byte forward only, through a reader (reader.h), and never
// decompresses; on a regular file it seeks over data, on a stream it reads
// through it. It stops at the central directory, unless it recovers (-r):
// then it reads over the closing records and searches what follows them for
// another archive. Where its options hand it a central directory record, it
// reads the directory (central.h) only as central_walk.h says: behind a
// prefix, after damage, with -r on a regular file, for the check. The main
// flow calls it for every archive with the sink it chose before the first;
// its messages name the archive (see messages.h).
#pragma once

#include "app/central.h"
#include "app/entry_facts.h"
#include "app/reader.h"
#include "app/recover.h"
#include "app/sinks.h"
#include "runtime/files.h"

#include <cstdint>
#include <string_view>

struct WalkOptions {
    bool recover; // search on past records that are no local header
    // Where the archive's central directory is read when the walk needs it
    // (a prefix, damage, the check); reset before each archive. None: the
    // walk never reads it, and says nothing of it.
    CentralDirectory* directory = nullptr;
    // For the check: on a regular file, locate it before the walk; on a
    // stream, read it where the walk's first closing record stands.
    bool read_directory = false;
};

// Walks the archive open on `handle` (left open) into `sink`. Messages name
// it `shown_path`, and so does the sink's heading.
WalkResult walk_handle(Reader& reader, OutputSink& sink, const WalkOptions& options,
                       FileHandle handle, ArchiveSource source, std::string_view shown_path);

// Opens `path` as a regular file and walks it: 0 entries and not_opened when
// it cannot be opened, with no message and nothing handed to the sink.
WalkResult walk_archive(Reader& reader, OutputSink& sink, const WalkOptions& options,
                        const char* path);

// Whether the walk lists the archive whole: it ended at a closing record
// and nothing was skipped.
bool walk_listed_whole(const WalkResult& result);

// Where the walk of one archive stands between its entries.
struct WalkProgress {
    WalkResult result;
    bool first_record;
    bool whole_record_seen;
    bool stopped;
    // With recovery: the last search, and whether the reader stands on the
    // header it found, which is read before the search is settled.
    RecoverSearch search;
    bool on_found_header;
    // Found headers of open length that may still be read to the end of the
    // file in vain before such headers no longer stand.
    std::uint8_t open_length_tries;
};

// Where the walk stands before an archive's first record.
WalkProgress walk_start();

// Reads on to the next entry, into `facts`: true when there is one, false
// when the walk has ended (progress.result says how).
bool walk_next(Reader& reader, const WalkOptions& options, std::string_view path,
               WalkProgress& progress, EntryFacts& facts);

// The messages about how the walk ended; the central directory read when
// the options ask for it.
void walk_finish(Reader& reader, const WalkOptions& options, std::string_view path,
                 WalkProgress& progress);

// The walk over a sink of any type with the four sink operations: one call
// per entry, bound when the sink's type is.
template <typename Sink>
WalkResult walk_into(Reader& reader, Sink& sink, const WalkOptions& options, std::string_view path)
{
    sink_archive_begins(sink, path);
    WalkProgress progress = walk_start();
    EntryFacts facts;
    while (walk_next(reader, options, path, progress, facts)) {
        sink_entry(sink, facts);
    }
    walk_finish(reader, options, path, progress);
    sink_archive_ends(sink, progress.result);
    return progress.result;
}
