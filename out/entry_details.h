// Entry details: the readings of an entry's facts that the verbose and JSON
// forms show beside the name, size and date: the level of deflate, the CRC-32
// when it is known, the four marks (encrypted, descriptor, UTF-8 name, Zip64
// sizes), the compressed size less what encryption adds, the time the long
// forms show, and the totals of what was listed. Inline, no state of their own.
#pragma once

#include "out/digits.h"
#include "platform/calendar.h"
#include "platform/dos_time.h"
#include "zip/entry_facts.h"
#include "zip/extra_fields.h"
#include "zip/methods.h"

#include <cstdint>
#include <string_view>

// Deflate's level from flag bits 1 and 2: normal, maximum, fast, superfast.
inline char deflate_level_letter(std::uint16_t flags)
{
    constexpr char letters[] = {'N', 'X', 'F', 'S'};
    return letters[(flags >> 1) & 3];
}

// A streamed entry keeps its CRC-32 in the descriptor; without one, a 0 in
// the header means it was not known when the header was written.
inline bool entry_crc_known(const EntryFacts& facts)
{
    return (facts.flags & entry_flag_descriptor) == 0 || facts.descriptor_read || facts.crc32 != 0;
}

inline std::uint32_t entry_crc(const EntryFacts& facts)
{
    return facts.descriptor_read ? facts.descriptor_crc32 : facts.crc32;
}

inline bool entry_encrypted(const EntryFacts& facts)
{
    return (facts.flags & entry_flag_encrypted) != 0;
}

inline bool entry_has_descriptor(const EntryFacts& facts)
{
    return (facts.flags & entry_flag_descriptor) != 0;
}

// A UTF-8 name by the writer's word: flag bit 11, or the Unicode path field.
inline bool entry_utf8_marked(const EntryFacts& facts)
{
    return (facts.flags & entry_flag_utf8) != 0 || facts.name_source == NameSource::unicode_path;
}

// What encryption adds around an entry's data: the 12-byte header of
// traditional encryption; for AES (method 99), the salt of the strength its
// field 0x9901 gives (8, 12 or 16 bytes), the 2-byte verifier and the
// 10-byte authentication code, or nothing known without that field.
inline std::uint64_t entry_encryption_bytes(const EntryFacts& facts)
{
    constexpr std::uint64_t traditional_header = 12;
    constexpr std::uint64_t aes_verifier_and_code = 2 + 10;
    constexpr std::uint16_t aes_field = 0x9901;
    if (!entry_encrypted(facts)) {
        return 0;
    }
    if (facts.method != method_aes) {
        return traditional_header;
    }
    std::size_t at = 0;
    ExtraRecord record{};
    while (extra_field_next(facts.extra, &at, &record)) {
        if (record.id == aes_field && record.whole && record.data.size() >= 7) {
            const std::uint8_t strength = record.data[4];
            return strength >= 1 && strength <= 3 ? 4u + 4u * strength + aes_verifier_and_code : 0;
        }
    }
    return 0;
}

// The compressed size the space saved is counted on: the data alone, what
// encryption adds taken off (never below 0); the header's own size shows in
// the compressed column.
inline std::uint64_t entry_data_compressed(const EntryFacts& facts)
{
    const std::uint64_t added = entry_encryption_bytes(facts);
    return facts.compressed_size > added ? facts.compressed_size - added : 0;
}

// The local header's extra field holds Zip64 sizes.
inline bool entry_zip64(const EntryFacts& facts)
{
    return facts.zip64_record;
}

// The time as "YYYY-MM-DD HH:MM" (16 characters), or with `seconds`
// "YYYY-MM-DD HH:MM:SS" (19), `between` in place of the blank; `at` is a
// CalendarTime or the DosTime of a header's fields. Returns the length.
// Fields out of their calendar range are written as they are.
template <typename Time>
inline std::size_t entry_stamp_write(char* out, const Time& at, char between, bool seconds)
{
    const auto year = static_cast<std::uint32_t>(at.year);
    write_two_digits(out, year / 100u);
    write_two_digits(out + 2, year);
    out[4] = '-';
    write_two_digits(out + 5, at.month);
    out[7] = '-';
    write_two_digits(out + 8, at.day);
    out[10] = between;
    write_two_digits(out + 11, at.hour);
    out[13] = ':';
    write_two_digits(out + 14, at.minute);
    if (!seconds) {
        return 16;
    }
    out[16] = ':';
    write_two_digits(out + 17, at.second);
    return 19;
}

// The time the long forms show, in *at: an extra field's modification time
// in the local zone where the entry has one the calendar can show; false
// when they show the DOS date and time as stored, with no zone.
inline bool entry_extra_time(const EntryFacts& facts, CalendarTime* at)
{
    return facts.mtime_source != TimeSource::dos && calendar_local(facts.mtime, at);
}

// entry_stamp_write of the time the long forms show.
inline std::size_t entry_shown_stamp_write(char* out, const EntryFacts& facts, char between,
                                           bool seconds)
{
    CalendarTime at;
    if (entry_extra_time(facts, &at)) {
        return entry_stamp_write(out, at, between, seconds);
    }
    return entry_stamp_write(out, dos_time_decode(facts.mod_date, facts.mod_time), between,
                             seconds);
}

// What an archive's totals add up: only what was listed, and only the sizes
// known. A sum that would pass 2^64 - 1 stays there.
struct ListedTotals {
    std::uint64_t entries;
    std::uint64_t size;
    std::uint64_t compressed;
    std::uint64_t data; // the compressed sizes as entry_data_compressed counts them
};

inline std::uint64_t saturating_add(std::uint64_t sum, std::uint64_t value)
{
    return value > UINT64_MAX - sum ? UINT64_MAX : sum + value;
}

inline void listed_totals_count(ListedTotals& totals, const EntryFacts& facts)
{
    ++totals.entries;
    totals.size =
        saturating_add(totals.size, facts.uncompressed_known ? facts.uncompressed_size : 0);
    totals.compressed =
        saturating_add(totals.compressed, facts.compressed_known ? facts.compressed_size : 0);
    totals.data =
        saturating_add(totals.data, facts.compressed_known ? entry_data_compressed(facts) : 0);
}

inline void listed_totals_add(ListedTotals& into, const ListedTotals& totals)
{
    into.entries += totals.entries;
    into.size = saturating_add(into.size, totals.size);
    into.compressed = saturating_add(into.compressed, totals.compressed);
    into.data = saturating_add(into.data, totals.data);
}
