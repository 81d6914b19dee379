#include "zip/entry_times.h"

#include "zip/extra_fields.h"

// NTFS counts 100-nanosecond steps from 1601-01-01, 11,644,473,600 seconds
// before 1970. A time past 9999-12-31 23:59:59 UTC, which no form writes in
// four digits, is not taken.
constexpr std::uint64_t ntfs_steps_per_second = 10'000'000;
constexpr std::int64_t ntfs_seconds_before_1970 = 11'644'473'600;
constexpr std::int64_t last_seconds = 253'402'300'799;

// The modification time of an NTFS field: its 4 reserved bytes, then tagged
// attributes; tag 1 (24 bytes) holds the modification, access and creation
// times.
static bool ntfs_time(std::span<const std::uint8_t> data, std::int64_t* seconds)
{
    for (std::size_t at = 4; at + 4 <= data.size();) {
        const std::uint16_t tag = get_u16(data.data() + at);
        const std::uint16_t size = get_u16(data.data() + at + 2);
        at += 4;
        if (size > data.size() - at) {
            return false;
        }
        if (tag == 1 && size >= 24) {
            const std::uint64_t steps = get_u64(data.data() + at);
            const auto whole = static_cast<std::int64_t>(steps / ntfs_steps_per_second);
            *seconds = whole - ntfs_seconds_before_1970;
            return *seconds <= last_seconds;
        }
        at += size;
    }
    return false;
}

void entry_times_scan(std::span<const std::uint8_t> extra, EntryFacts& facts)
{
    // Ranks of the sources, the best last: a field replaces what a field
    // of a lower rank gave.
    constexpr std::uint8_t rank_ntfs = 1;
    constexpr std::uint8_t rank_pkware = 2;
    constexpr std::uint8_t rank_infozip = 3;
    std::uint8_t rank = 0;
    std::size_t at = 0;
    ExtraRecord record{};
    while (extra_field_next(extra, &at, &record)) {
        const std::span<const std::uint8_t> data = record.data;
        if (!record.whole) {
            break;
        }
        std::int64_t seconds = 0;
        if (record.id == extra_extended_time) {
            if (data.size() >= 5 && (data[0] & 1) != 0) {
                facts.mtime = static_cast<std::int32_t>(get_u32(data.data() + 1));
                facts.mtime_source = TimeSource::extended;
                return;
            }
        } else if (record.id == extra_unix_infozip && data.size() >= 8 && rank < rank_infozip) {
            // Its access time first, then its modification time, both signed.
            facts.mtime = static_cast<std::int32_t>(get_u32(data.data() + 4));
            facts.mtime_source = TimeSource::unix_field;
            rank = rank_infozip;
        } else if (record.id == extra_unix_pkware && data.size() >= 8 && rank < rank_pkware) {
            // The same two times, unsigned.
            facts.mtime = get_u32(data.data() + 4);
            facts.mtime_source = TimeSource::unix_field;
            rank = rank_pkware;
        } else if (record.id == extra_ntfs && rank < rank_ntfs && ntfs_time(data, &seconds)) {
            facts.mtime = seconds;
            facts.mtime_source = TimeSource::ntfs;
            rank = rank_ntfs;
        }
    }
}
