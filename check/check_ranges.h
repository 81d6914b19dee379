// Check ranges: the sweep over the entries' byte ranges in the file, in the
// order of their starts, that finds where they overlap and the gaps between
// them. No state; the check calls it, and the unit tests.
#pragma once

#include <cstdint>

// The byte range of one entry in the file: its local header through its
// data and descriptor.
struct ByteRange {
    std::uint64_t start;
    std::uint64_t end;
    std::uint32_t extra; // index + 1 among the check's extras; 0 for a header the walk read
};

enum class RangeMeeting : std::uint8_t { first, follows, overlaps, gap };

// What a range met when it was added: the bytes it shares with the range
// that reaches furthest so far, or the gap before it.
struct RangeEvent {
    RangeMeeting meeting;
    std::uint64_t at;
    std::uint64_t bytes;
    ByteRange other;
};

struct RangeSweep {
    bool any;
    std::uint64_t first_start;
    ByteRange reaching; // the range that reaches furthest so far
};

// Adds the next range, in the order of their starts.
RangeEvent check_sweep_add(RangeSweep& sweep, const ByteRange& range);
