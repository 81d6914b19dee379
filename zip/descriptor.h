// Data descriptors: the CRC-32 and sizes some writers put after an entry's
// data (flag bit 3), in any of their four forms, read where the data's
// length says they stand, or searched for after data of open length. No
// state; the walk calls it.
#pragma once

#include "zip/entry_facts.h"
#include "zip/reader.h"

#include <cstdint>

// The descriptor right after data of known length, at the reader's position:
// read into `facts` and passed over. False when the file ends inside it.
bool record_read_descriptor(Reader& reader, EntryFacts& facts);

// Finds the end of data whose length the header leaves open, from the
// reader's position, `passed` bytes into the data: the descriptor is read
// into `facts` and the reader left after it. False when none is found, with
// the reader at the end of the file.
bool record_scan_for_descriptor(Reader& reader, EntryFacts& facts, std::uint64_t passed);

// On a regular file: the descriptor that stands `length` bytes into the
// data of the entry in `facts`, as the scan above would take one there (its
// compressed size `length`, a record or, signed, the end of the file after
// it), read into `facts` and the reader moved past it. False, with the
// reader and the facts as they were, when none stands there.
bool record_descriptor_at(Reader& reader, EntryFacts& facts, std::uint64_t length);
