// Entry details: the readings of an entry's facts that the verbose and JSON
// forms show beside the name, size and date: the level of deflate, the CRC-32
// when it is known, the four marks (encrypted, descriptor, UTF-8 name, Zip64
// sizes), the date as YYYY-MM-DD, and the totals of what was listed. Inline,
// no state of their own.
#pragma once

#include "out/digits.h"
#include "platform/dos_time.h"
#include "zip/entry_facts.h"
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

// The local header's extra field holds Zip64 sizes.
inline bool entry_zip64(const EntryFacts& facts)
{
    return facts.zip64_record;
}

// The date and time as stored, with no zone: "YYYY-MM-DD HH:MM" (16
// characters), or with `seconds` "YYYY-MM-DDTHH:MM:SS" (19). Returns the
// length. Fields out of their calendar range are written as they are.
inline std::size_t entry_stamp_write(char* out, std::uint16_t mod_date, std::uint16_t mod_time,
                                     bool seconds)
{
    const DosTime stamp = dos_time_decode(mod_date, mod_time);
    write_two_digits(out, stamp.year / 100u);
    write_two_digits(out + 2, stamp.year);
    out[4] = '-';
    write_two_digits(out + 5, stamp.month);
    out[7] = '-';
    write_two_digits(out + 8, stamp.day);
    out[10] = seconds ? 'T' : ' ';
    write_two_digits(out + 11, stamp.hour);
    out[13] = ':';
    write_two_digits(out + 14, stamp.minute);
    if (!seconds) {
        return 16;
    }
    out[16] = ':';
    write_two_digits(out + 17, stamp.second);
    return 19;
}

// What an archive's totals add up: only what was listed, and only the sizes
// known. A sum that would pass 2^64 - 1 stays there.
struct ListedTotals {
    std::uint64_t entries;
    std::uint64_t size;
    std::uint64_t compressed;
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
}

inline void listed_totals_add(ListedTotals& into, const ListedTotals& totals)
{
    into.entries += totals.entries;
    into.size = saturating_add(into.size, totals.size);
    into.compressed = saturating_add(into.compressed, totals.compressed);
}
