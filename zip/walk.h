// Archive walk: lists one ZIP archive from its local file headers, as a
// walker that is pulled: asked for the next item, it answers an entry (its
// facts in the walker), a diagnostic (diagnostic.h) or the end. It reads the
// archive from its first byte forward only, through a reader (reader.h), and
// never decompresses; on a regular file it seeks over data, on a stream it
// reads through it. It stops at the central directory (a stream read on to
// its end record when the options ask for the comment), unless it recovers
// (-r): then it reads over the closing records and searches what follows
// them for another archive. It never prints, exits or opens a file; the
// caller opens the archive, makes its reader and pulls.
#pragma once

#include "zip/central.h"
#include "zip/diagnostic.h"
#include "zip/entry_facts.h"
#include "zip/reader.h"
#include "zip/recover.h"
#include "zip/walk_end.h"

#include <cstdint>
#include <memory>

struct WalkOptions {
    bool recover; // search on past records that are no local header
    // Where the archive's central directory is read when the walk needs it
    // (a prefix, damage, -r on a regular file, the check); reset when a walk
    // begins. None: the walk never reads it, and says nothing of it.
    CentralDirectory* directory = nullptr;
    // For the check: on a regular file, locate it before the walk; on a
    // stream, read it where the walk's first closing record stands.
    bool read_directory = false;
    // For the forms that show the archive's comment: a stream is read on
    // from its first closing record to its end record.
    bool read_comment = false;
};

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

enum class WalkItem : std::uint8_t { entry, diagnostic, end };

// One walk of one archive: the record the caller pulls from.
struct Walker {
    Reader* reader;
    const WalkOptions* options;
    WalkProgress progress;
    EntryFacts facts; // the entry the walker answered last
    Diagnostics diagnostics;
    const Diagnostic* diagnostic; // the diagnostic it answered last
    bool entry_waiting;           // an entry is read, behind diagnostics to hand on first
    bool ended;                   // no entry comes any more
    // The diagnostics of how the walk ended (cut off, not an archive) are the
    // caller's to give: a nested archive's end is told by the nested walk.
    bool quiet_end;
    // Where the walk of a regular file stops, against its last end record.
    WalkEnding ending;
    bool ends_checked;                // a regular file's own walk
    bool stream_ends_checked;         // a stream's own walk, its directory read as it comes
    std::uint64_t first_entry_offset; // of the first entry listed
    // On a regular file, the central directory read on its own the first
    // time an entry leaves its length to a descriptor: where it says the
    // data ends is looked at before the data is searched. Only for that:
    // what the walk tells of the directory is the options' one.
    std::unique_ptr<CentralDirectory> lengths;
    bool lengths_read;
};

// Readies `walker` for the archive at `reader`'s position, with `options`
// (both outlive the walk). The directory is reset and, for the check or -r
// on a regular file, located or read before the first entry.
void walk_begin(Walker& walker, Reader& reader, const WalkOptions& options);

// The next item: WalkItem::entry with walker.facts, WalkItem::diagnostic
// with *walker.diagnostic, or WalkItem::end, with walker.progress.result
// saying how the walk ended (again and again once ended).
WalkItem walk_next(Walker& walker);

// walk_next in two steps, for a caller that reads an entry's data itself:
// the header and fields into walker.facts, the reader left at the data (the
// sizes are the header's, and unknown where a descriptor is to give them);
// then, before the next item is asked for, the pass over the data, `passed`
// bytes of it being behind the reader already, and over its descriptor. An
// entry that the recovery search found or held comes whole, its data passed
// (progress.data_pending false), and the pass does nothing.
WalkItem walk_next_fields(Walker& walker);
void walk_pass_data(Walker& walker, std::uint64_t passed);

// The diagnostic of how a walk ended, for a caller that gives it itself
// (quiet_end): cut_off or not_archive, into *kind; false when it ended as an
// archive should.
bool walk_end_diagnostic(const WalkResult& result, DiagnosticKind* kind);
