// Archive walk: lists one ZIP archive from its local file headers, handing
// what it learns of each entry to a sink (sinks.h). It reads the archive from
// its first byte forward only, through a reader (reader.h), and never
// decompresses; on a regular file it seeks over data, on a stream it reads
// through it. It stops at the central directory, unless it recovers (-r):
// then it reads over the closing records and searches what follows them for
// another archive. The main flow calls it for every archive with the sink it
// chose before the first; its messages name the archive (see messages.h).
#pragma once

#include "out/sinks.h"
#include "runtime/files.h"
#include "zip/central.h"
#include "zip/entry_facts.h"
#include "zip/reader.h"
#include "zip/recover.h"

#include <cstdint>
#include <string_view>

struct NestedListing;

struct WalkOptions {
    bool recover; // search on past records that are no local header
    // Where the archive's central directory is read when the walk needs it
    // (a prefix, damage, -r on a regular file, the check); reset before each
    // archive. None: the walk never reads it, and says nothing of it.
    CentralDirectory* directory = nullptr;
    // For the check: on a regular file, locate it before the walk; on a
    // stream, read it where the walk's first closing record stands.
    bool read_directory = false;
    // -R: the state of the listing of archives inside entries
    // (walk_nested.h); none without it.
    NestedListing* nested = nullptr;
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
    // walk_next_fields left the reader at the data of the entry it read,
    // which walk_pass_data passes.
    bool data_pending;
};

// Where the walk stands before an archive's first record.
WalkProgress walk_start();

// Reads on to the next entry, into `facts`: true when there is one, false
// when the walk has ended (progress.result says how).
bool walk_next(Reader& reader, const WalkOptions& options, std::string_view path,
               WalkProgress& progress, EntryFacts& facts);

// walk_next in two steps, for a caller that reads an entry's data itself:
// the header and fields into `facts`, the reader left at the data (the
// sizes are the header's, and unknown where a descriptor is to give them);
// then the pass over the data, `passed` bytes of it being behind the reader
// already, and over its descriptor. An entry that the recovery search found
// or held comes whole, its data passed (progress.data_pending false), and
// the pass does nothing.
bool walk_next_fields(Reader& reader, const WalkOptions& options, std::string_view path,
                      WalkProgress& progress, EntryFacts& facts);
void walk_pass_data(Reader& reader, WalkProgress& progress, EntryFacts& facts,
                    std::uint64_t passed);

// The messages about how the walk ended.
void walk_finish(const Reader& reader, std::string_view path, WalkProgress& progress);

// After walk_finish: on a stream whose walk ended at its central directory,
// the directory read on, where the options ask for it (the check).
void walk_directory_at_end(Reader& reader, const WalkOptions& options,
                           const WalkProgress& progress);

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
    walk_finish(reader, path, progress);
    walk_directory_at_end(reader, options, progress);
    sink_archive_ends(sink, progress.result);
    return progress.result;
}
