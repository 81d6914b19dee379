/*
 * Finds overlaps and gaps between byte ranges in one pass, after putting the caller's vector in
 * start order. The pass carries the furthest end so far and the entry that reached it, so each
 * range is measured against that one entry.
 */
#include "app/check_parts.h"

#include <algorithm>

RangeSweep check_sweep_ranges(std::vector<ByteRange>& ranges)
{
    RangeSweep sweep{};
    if (ranges.empty()) {
        return sweep;
    }
    // The entries of a sound archive come in file order: no sort then.
    const auto by_start = [](const ByteRange& a, const ByteRange& b) {
        return a.start < b.start || (a.start == b.start && a.entry < b.entry);
    };
    if (!std::is_sorted(ranges.begin(), ranges.end(), by_start)) {
        std::sort(ranges.begin(), ranges.end(), by_start);
    }
    sweep.first_start = ranges[0].start;
    sweep.last_end = ranges[0].end;
    sweep.last_entry = ranges[0].entry;
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        const ByteRange& range = ranges[i];
        if (range.start < sweep.last_end) {
            // With last_end 100, a range 80-90 shares 10 bytes and 80-120 shares 20.
            const std::uint64_t shared =
                (range.end < sweep.last_end ? range.end : sweep.last_end) - range.start;
            sweep.overlaps.push_back(
                RangeOverlap{range.entry, sweep.last_entry, range.start, shared});
        } else if (range.start > sweep.last_end) {
            sweep.gaps.push_back(RangeGap{sweep.last_end, range.start - sweep.last_end});
        }
        // A nested range must not pull the end back, or later overlaps would be missed.
        if (range.end > sweep.last_end) {
            sweep.last_end = range.end;
            sweep.last_entry = range.entry;
        }
    }
    return sweep;
}
