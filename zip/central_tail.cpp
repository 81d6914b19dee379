/*
 * Finds an archive's end records by reading its last bytes and searching them backwards, then
 * works out where the central directory starts. central_tail_read takes the end record's numbers
 * first and lets a Zip64 end record replace them when a locator leads to one. A short read or a
 * tail without an end record leaves `found` false.
 */
#include "zip/central_tail.h"

#include "platform/little_endian.h"
#include "zip/central_directory.h"
#include "zip/central_records.h"
#include "zip/signatures.h"

// The tail read: room for the end record with the longest comment, the Zip64
// locator before it and the Zip64 end record before that.
constexpr std::uint32_t tail_read_bytes =
    central_tail_bytes + central_locator_bytes + central_zip64_end_bytes;

std::int64_t central_find_end_record(std::span<const std::uint8_t> tail)
{
    std::int64_t fitting = -1;
    if (tail.size() < central_end_bytes) {
        return -1;
    }
    // Starts at size - 22, the last place where a whole end record fits: in 30 bytes, from 8 down
    // to 0. The size test above keeps the subtraction from wrapping.
    for (std::size_t at = tail.size() - central_end_bytes + 1; at-- > 0;) {
        if (get_u32(tail.data() + at) != signature_end_record) {
            continue;
        }
        const std::size_t ends = at + central_end_bytes + get_u16(tail.data() + at + 20);
        if (ends == tail.size()) {
            return static_cast<std::int64_t>(at);
        }
        // The search runs backwards, so the first fitting record is the one nearest the end. It is
        // only held in reserve while the search goes on for an exact one.
        if (ends < tail.size() && fitting < 0) {
            fitting = static_cast<std::int64_t>(at);
        }
    }
    return fitting;
}

// The Zip64 end record the locator at `locator_at` names (or the one right
// before the locator, where every writer puts it), from the bytes read when
// it stands among them, else read on its own; *where says where it stands.
static bool zip64_end_at(ByteSource& source, std::span<const std::uint8_t> bytes,
                         std::uint64_t bytes_at, std::uint64_t locator_at, Zip64End* end,
                         std::uint64_t* where)
{
    const Zip64Locator locator = central_locator_from(bytes.data() + (locator_at - bytes_at));
    const std::uint64_t places[] = {locator.zip64_end_offset, locator_at - central_zip64_end_bytes};
    for (const std::uint64_t at : places) {
        // A locator less than 56 bytes into the file makes the second place wrap to a huge number,
        // which the first test drops. The second test leaves room for a whole record before the
        // locator, so the copy in `bytes` is never read past its end.
        if (at > locator_at || locator_at - at < central_zip64_end_bytes) {
            continue;
        }
        std::uint8_t record[central_zip64_end_bytes];
        const std::uint8_t* from = record;
        if (at >= bytes_at) {
            from = bytes.data() + (at - bytes_at);
        } else if (source_read_fully_at(source, at, record, sizeof record) != sizeof record) {
            continue;
        }
        if (get_u32(from) == signature_zip64_end_record) {
            *end = central_zip64_end_from(from);
            *where = at;
            return true;
        }
    }
    return false;
}

ArchiveTail central_tail_read(const ByteSource& file, std::vector<std::uint8_t>& bytes)
{
    ArchiveTail tail{};
    ByteSource source = file;
    const std::uint64_t size = source.size;
    const std::uint32_t count =
        size < tail_read_bytes ? static_cast<std::uint32_t>(size) : tail_read_bytes;
    const std::uint64_t bytes_at = size - count;
    bytes.resize(count);
    if (source_read_fully_at(source, bytes_at, bytes.data(), count) != count) {
        return tail;
    }
    const std::span<const std::uint8_t> all(bytes);
    const std::int64_t found = central_find_end_record(
        all.subspan(count > central_tail_bytes ? count - central_tail_bytes : 0));
    if (found < 0) {
        return tail;
    }
    // `found` counts from the part searched, so that part's start is added back: with 76 bytes in
    // front, 10 becomes 86.
    const std::uint64_t at = (count > central_tail_bytes ? count - central_tail_bytes : 0) +
                             static_cast<std::uint64_t>(found);
    const EndRecord end = central_end_from(bytes.data() + at);
    tail.found = true;
    tail.end_offset = bytes_at + at;
    tail.records_end = tail.end_offset;
    tail.claimed = end.offset;
    tail.entries = end.entries;
    tail.size = end.size;
    tail.comment_length = end.comment_length;
    tail.comment =
        all.subspan(at + central_end_bytes)
            .first(std::min<std::size_t>(end.comment_length, count - at - central_end_bytes));
    Zip64End zip64{};
    std::uint64_t zip64_at = 0;
    if (at >= central_locator_bytes &&
        get_u32(bytes.data() + at - central_locator_bytes) == signature_zip64_locator &&
        zip64_end_at(source, all, bytes_at, tail.end_offset - central_locator_bytes, &zip64,
                     &zip64_at)) {
        tail.zip64 = true;
        tail.records_end = zip64_at;
        tail.claimed = zip64.offset;
        tail.entries = zip64.entries;
        tail.size = zip64.size;
    }
    // Counting back from where the records end allows for a prefix: with the end at 1000 and a
    // size of 300 the start is 700, even if the record claims 600. A size larger than the space
    // before it leaves only the claim.
    tail.start = tail.size <= tail.records_end ? tail.records_end - tail.size : tail.claimed;
    return tail;
}
