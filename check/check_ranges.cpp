/*
 * Measures each range against the furthest end so far, in one pass that keeps only the range
 * reaching there.
 */
#include "check/check_ranges.h"

RangeEvent check_sweep_add(RangeSweep& sweep, const ByteRange& range)
{
    RangeEvent event{RangeMeeting::first, range.start, 0, sweep.reaching};
    if (!sweep.any) {
        sweep.any = true;
        sweep.first_start = range.start;
        sweep.reaching = range;
        return event;
    }
    const std::uint64_t reach = sweep.reaching.end;
    if (range.start < reach) {
        event.meeting = RangeMeeting::overlaps;
        // With reach 100, a range 80 to 90 shares 10 bytes and one 80 to 130 shares 20.
        event.bytes = (range.end < reach ? range.end : reach) - range.start;
    } else if (range.start > reach) {
        event.meeting = RangeMeeting::gap;
        event.at = reach;
        event.bytes = range.start - reach;
    } else {
        event.meeting = RangeMeeting::follows;
    }
    // A range inside the reaching one must not replace it, or later overlaps with the longer one
    // would be missed.
    if (range.end > reach) {
        sweep.reaching = range;
    }
    return event;
}
