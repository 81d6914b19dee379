// Entry times: the modification time of each kind of extra field, which
// field wins when several stand, and records cut short, out of range or of
// the wrong shape passed over; the layout zip writes taken inline as the
// scan takes it.
#include "support/zip_builder.h"
#include "zip/entry_times.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <span>
#include <string>

namespace
{

using zip_builder::Bytes;
using zip_builder::put16;
using zip_builder::put32;
using zip_builder::put64;

// Lays down id, data length and data in that order, so the length's low byte stands at index 2.
// The last case of the table patches that byte to claim more than the field holds.
Bytes record(std::uint16_t id, const Bytes& data)
{
    Bytes bytes;
    put16(bytes, id);
    put16(bytes, data.size());
    return bytes + data;
}

// An extended timestamp: its flags, then the times they name.
Bytes extended(std::uint8_t flags, std::initializer_list<std::int32_t> times)
{
    // Flags and times are given apart and not checked against each other: flags 3 with one time
    // makes the central form, and flags 1 with an empty list a record that names a time it does
    // not hold.
    Bytes data(1, static_cast<char>(flags));
    for (const std::int32_t time : times) {
        put32(data, static_cast<std::uint32_t>(time));
    }
    return record(0x5455, data);
}

// The access time goes first, so a reader taking the wrong one of the two would report it. Without
// `ids` the data is 8 bytes instead of 12.
Bytes infozip_unix(std::int32_t access, std::int32_t modified, bool ids = true)
{
    Bytes data;
    put32(data, static_cast<std::uint32_t>(access));
    put32(data, static_cast<std::uint32_t>(modified));
    if (ids) {
        put16(data, 1000);
        put16(data, 1000);
    }
    return record(0x5855, data);
}

// Same order as Info-ZIP's, but the times are unsigned: 0xF0000000 must come out as 4026531840,
// not as a negative number.
Bytes pkware_unix(std::uint32_t access, std::uint32_t modified)
{
    Bytes data;
    put32(data, access);
    put32(data, modified);
    put16(data, 1000);
    put16(data, 1000);
    return record(0x000d, data);
}

// NTFS's field: 4 reserved bytes, then tag 1 with its three times, in
// 100-nanosecond steps from 1601.
Bytes ntfs(std::uint64_t modified, std::uint16_t tag = 1, std::uint16_t size = 24)
{
    Bytes data(4, '\0');
    put16(data, tag);
    put16(data, size);
    for (int time = 0; time < 3; ++time) {
        put64(data, modified);
    }
    // Cuts the data to what `size` says. With 16 the tag holds two times instead of three and its
    // own length still agrees with the data.
    return record(0x000a, data.substr(0, 8 + size));
}

// The 11,644,473,600 seconds from 1601 to 1970, in steps of 100 nanoseconds.
constexpr std::uint64_t ntfs_1970 = 116'444'736'000'000'000;

Bytes unicode_path()
{
    // The length 9 is passed because the literal holds NUL bytes, at the first of which a plain
    // conversion would stop.
    return record(0x7075, Bytes("\x01\0\0\0\0name", 9));
}

std::span<const std::uint8_t> span_of(const Bytes& bytes)
{
    return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
}

struct Found {
    TimeSource source;
    std::int64_t mtime;
};

// Starts from the DOS source and -7. If the source is still `dos` afterwards, -7 is returned
// whatever the reader left in `mtime`, so a table row can state one value for "nothing taken".
Found found(void (*read)(std::span<const std::uint8_t>, EntryFacts&), const Bytes& extra)
{
    EntryFacts facts{};
    facts.mtime_source = TimeSource::dos;
    facts.mtime = -7;
    read(span_of(extra), facts);
    return Found{facts.mtime_source, facts.mtime_source == TimeSource::dos ? -7 : facts.mtime};
}

} // namespace

TEST(EntryTimes, EachFieldAndWhichWins)
{
    struct Case {
        const char* what;
        Bytes extra;
        TimeSource source;
        std::int64_t mtime;
    };
    // Fractions of an NTFS second are dropped: 9'999'999 steps past 1400000000 still give
    // 1400000000. 253'402'300'800 is the first second of the year 10000. An extended record with
    // one time is 9 bytes, so cutting it to 8 or 7 leaves the time incomplete.
    const Case cases[] = {
        {"none", "", TimeSource::dos, -7},
        {"as zip writes it locally",
         extended(3, {1600000000, 1700000000}) + record(0x7875, Bytes(11, '\1')),
         TimeSource::extended, 1600000000},
        {"as zip writes it centrally", extended(3, {1600000000}), TimeSource::extended, 1600000000},
        {"before 1970", extended(1, {-100000000}), TimeSource::extended, -100000000},
        {"access time only", extended(2, {1600000000}), TimeSource::dos, -7},
        {"the flag without the time", extended(1, {}), TimeSource::dos, -7},
        {"after another record", unicode_path() + extended(1, {1234567890}), TimeSource::extended,
         1234567890},
        {"Info-ZIP's Unix field", infozip_unix(1, 1500000000), TimeSource::unix_field, 1500000000},
        {"its central form, without ids", infozip_unix(1, -5, false), TimeSource::unix_field, -5},
        {"PKWARE's, unsigned", pkware_unix(1, 0xF0000000u), TimeSource::unix_field, 0xF0000000},
        {"NTFS", ntfs(ntfs_1970 + 1'400'000'000ull * 10'000'000 + 9'999'999), TimeSource::ntfs,
         1400000000},
        {"NTFS before 1970", ntfs(ntfs_1970 - 10'000'000), TimeSource::ntfs, -1},
        {"NTFS past 9999", ntfs(ntfs_1970 + 253'402'300'800ull * 10'000'000), TimeSource::dos, -7},
        {"NTFS of another tag", ntfs(ntfs_1970, 2), TimeSource::dos, -7},
        {"NTFS cut short", ntfs(ntfs_1970, 1, 16), TimeSource::dos, -7},
        {"the extended one over all", ntfs(ntfs_1970) + infozip_unix(0, 5) + extended(1, {77}),
         TimeSource::extended, 77},
        {"Info-ZIP's over PKWARE's", pkware_unix(0, 9) + infozip_unix(0, 5), TimeSource::unix_field,
         5},
        {"PKWARE's over NTFS", ntfs(ntfs_1970) + pkware_unix(0, 9), TimeSource::unix_field, 9},
        {"the first of one kind", infozip_unix(0, 5) + infozip_unix(0, 6), TimeSource::unix_field,
         5},
        {"a record cut by the field's end", extended(1, {1600000000}).substr(0, 8), TimeSource::dos,
         -7},
        {"the one before a cut record", infozip_unix(0, 5) + extended(1, {9}).substr(0, 7),
         TimeSource::unix_field, 5},
        {"a size past the field", record(0x5455, Bytes("\1abcd", 5)).replace(2, 1, "\x40"),
         TimeSource::dos, -7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both readers get the same bytes. The table judges `entry_times_take`, and
        // `entry_times_scan` has to agree with it.
        const Found taken = found(entry_times_take, c.extra);
        const Found scanned = found(entry_times_scan, c.extra);
        EXPECT_EQ(taken.source, c.source);
        EXPECT_EQ(taken.mtime, c.mtime);
        EXPECT_EQ(scanned.source, taken.source);
        EXPECT_EQ(scanned.mtime, taken.mtime);
    }
}
