// Entry times: the modification time that an entry's extra field gives in
// UTC, besides the DOS fields of its header: the extended timestamp (0x5455)
// first, else the Unix field of Info-ZIP (0x5855), else PKWARE's (0x000d),
// else NTFS's (0x000a). No state; the walk reads it once an entry, into the
// facts, only when the extra field is not empty.
#pragma once

#include "platform/little_endian.h"
#include "zip/entry_facts.h"

#include <cstdint>
#include <span>

constexpr std::uint16_t extra_extended_time = 0x5455;
constexpr std::uint16_t extra_unix_infozip = 0x5855;
constexpr std::uint16_t extra_unix_pkware = 0x000d;
constexpr std::uint16_t extra_ntfs = 0x000a;

// The time of the fields in `extra` (as far as they go; a record cut short
// is passed over) into facts.mtime and facts.mtime_source; the source left
// as it was when none gives one.
void entry_times_scan(std::span<const std::uint8_t> extra, EntryFacts& facts);

// entry_times_scan, with the layout that zip writes first asked inline: an
// extended timestamp as the first record, its modification time present
// (flag bit 0), which no later field overrides.
[[gnu::always_inline]] inline void entry_times_take(std::span<const std::uint8_t> extra,
                                                    EntryFacts& facts)
{
    const std::uint8_t* at = extra.data();
    // A record of 5 bytes or more (its flags and the time) that the field
    // holds whole: one compare, as the size less 5 wraps when it is smaller.
    if (extra.size() >= 9 && get_u16(at) == extra_extended_time &&
        std::size_t{get_u16(at + 2)} - 5 <= extra.size() - 9 && (at[4] & 1) != 0) {
        facts.mtime = static_cast<std::int32_t>(get_u32(at + 5));
        facts.mtime_source = TimeSource::extended;
        return;
    }
    entry_times_scan(extra, facts);
}
