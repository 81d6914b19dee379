// Central tail: the end of an archive as its last end record tells it: where
// its central directory stands, how many records it counts, its comment.
// Read from the last bytes of a regular file in one read (two for a Zip64
// end record that lies before them), for the walk to check where it stops;
// the central directory's own reader (central.h) finds its end record the
// same way. No state.
#pragma once

#include "zip/byte_source.h"

#include <cstdint>
#include <span>
#include <vector>

// The last end record in `tail`: one whose comment ends exactly at its end
// wins, so that an end record quoted inside a comment is passed over; else
// the one nearest the end whose comment fits. Its offset in `tail`, or -1.
std::int64_t central_find_end_record(std::span<const std::uint8_t> tail);

struct ArchiveTail {
    bool found;                // an end record stands in the tail
    bool zip64;                // a Zip64 end record gave the directory's place
    std::uint64_t end_offset;  // of the end record
    std::uint64_t records_end; // where the records must end: where the end records start
    std::uint64_t start;       // where the records start, the size counted back from there
    std::uint64_t claimed;     // where the end record says they start
    std::uint64_t entries;     // the records it counts
    std::uint64_t size;        // their bytes
    std::uint16_t comment_length;
    std::span<const std::uint8_t> comment; // in the bytes read, as far as they go
};

// Reads the tail of the regular file `file` reads into `bytes` (which the
// comment points into) and the end records in it.
ArchiveTail central_tail_read(const ByteSource& file, std::vector<std::uint8_t>& bytes);
