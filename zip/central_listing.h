// Central listing: an archive listed from its central directory alone, in
// the directory's order, where the walk of its local headers would cost too
// much (a remote archive: a request for every header). Pulled like the walk
// (walk.h): the next item is an entry, whose facts are those its central
// record gives in place of its local header's (name and Unicode path, sizes
// with Zip64, method, flags, time, CRC-32, offset, mode) and say so
// (from_central), a diagnostic, or the end. The records are read one at a
// time through the caller's reader and never kept; the faults of the
// directory become diagnostics. Its state is the caller's, one per archive.
#pragma once

#include "zip/central_directory.h"
#include "zip/diagnostic.h"
#include "zip/entry_facts.h"
#include "zip/reader.h"
#include "zip/walk.h"

#include <cstddef>
#include <cstdint>

struct CentralListing {
    Reader* reader;
    CentralDirectory* directory;
    EntryFacts facts; // the entry answered last
    Diagnostics diagnostics;
    const Diagnostic* diagnostic; // the diagnostic answered last
    WalkResult result;
    std::size_t faults_told; // the directory's faults made diagnostics so far
    bool ended;
};

// Readies `listing` for the archive `file` reads, whose directory has been
// located (central_locate_file, central_locate_tail: directory.found): the
// records are read through `reader` (begun here on a copy of `file`), and
// the reader's source is advised of them first. Both outlive the listing.
void central_listing_begin(CentralListing& listing, const ByteSource& file, Reader& reader,
                           CentralDirectory& directory);

// The next item: WalkItem::entry with listing.facts, WalkItem::diagnostic
// with *listing.diagnostic, or WalkItem::end, with listing.result saying how
// the listing ended (closed when the records filled the directory; stopped
// when the source's wait or fetch was stopped; cut_in_directory when a
// record was cut short or damaged, or the source failed), again and again
// once ended.
WalkItem central_listing_next(CentralListing& listing);
