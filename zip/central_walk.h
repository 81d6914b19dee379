// The central directory in the walk: what the walk of a regular file asks of
// it without -r. Where a file does not start with a local header, where the
// first one stands behind a prefix; where the walk stops at damage, how many
// entries the directory names beyond those listed, as diagnostics. No
// state; the walk calls it.
#pragma once

#include "zip/central.h"
#include "zip/diagnostic.h"
#include "zip/entry_facts.h"
#include "zip/reader.h"

// At a record that is no local header before the first entry: when the
// central directory of the regular file behind `reader` points at a local
// header further on (its lowest local offset, the prefix added), the reader
// is moved there, the skipped_prefix diagnostic added and the bytes skipped
// added to result.skipped; true then. Otherwise the reader stays where it
// was, and false.
bool central_walk_prefix(Reader& reader, CentralDirectory& directory, WalkResult& result,
                         Diagnostics& diagnostics);

// After "invalid signature!" without -r: on a regular file whose directory
// lists more entries than the walk reached, the diagnostic that says so.
// Where no usable directory is (a stream, a file that has none) and the walk
// met the record where its first header should be, the hint that -r
// searches past it (which the caller gives once a run). Nothing else.
void central_walk_explain(Reader& reader, CentralDirectory& directory, const WalkResult& result,
                          Diagnostics& diagnostics);

// The mode of the entry whose facts the walk has read, from the record that
// points at its local header, where the directory's records were read.
void central_walk_mode(CentralDirectory* directory, EntryFacts& facts);

// With -r on a regular file, the local headers its directory lists (read at
// the walk's start), by offset; null when there is no such list.
const std::vector<CentralListed>* central_walk_listed(CentralDirectory* directory,
                                                      const Reader& reader);

// With -r, after damage at `bad_offset` inside the archive the directory
// lists (past its first header): the next offset it lists where a local
// header stands, for the walk to go on at; false when there is none.
bool central_walk_resync(const std::vector<CentralListed>& listed, Reader& reader,
                         std::uint64_t bad_offset, std::uint64_t* next);
