// Local header: the 30 bytes in front of each entry's name, extra field and
// data, as they stand; and one read at an offset, the name and extra field
// with it, for what looks at a header the walk passed (the check). No state.
#pragma once

#include "platform/little_endian.h"
#include "zip/byte_source.h"
#include "zip/entry_facts.h"
#include "zip/signatures.h"

#include <cstdint>
#include <span>
#include <vector>

struct LocalFileHeader {
    std::uint32_t signature;
    std::uint16_t version_needed;
    std::uint16_t flags;
    std::uint16_t method;
    std::uint16_t mod_time;
    std::uint16_t mod_date;
    std::uint32_t crc32;
    std::uint32_t compressed_size;
    std::uint32_t uncompressed_size;
    std::uint16_t name_length;
    std::uint16_t extra_length;
};

// The 30 bytes at `bytes` as a local header.
inline LocalFileHeader local_header_from(const std::uint8_t* bytes)
{
    LocalFileHeader header;
    header.signature = get_u32(bytes);
    header.version_needed = get_u16(bytes + 4);
    header.flags = get_u16(bytes + 6);
    header.method = get_u16(bytes + 8);
    header.mod_time = get_u16(bytes + 10);
    header.mod_date = get_u16(bytes + 12);
    header.crc32 = get_u32(bytes + 14);
    header.compressed_size = get_u32(bytes + 18);
    header.uncompressed_size = get_u32(bytes + 22);
    header.name_length = get_u16(bytes + 26);
    header.extra_length = get_u16(bytes + 28);
    return header;
}

// A local header read at an offset: its fields, its name field and extra
// field as far as the file goes, and its sizes with a Zip64 record's applied.
struct LocalRead {
    LocalFileHeader header;
    std::span<const std::uint8_t> name;
    std::span<const std::uint8_t> extra;
    std::uint64_t compressed_size;
    std::uint64_t uncompressed_size;
};

// The local header at `offset` of the regular file `source` reads, its
// bytes into `bytes` (which *read points into); false when none stands
// there whole.
bool local_header_read_at(ByteSource source, std::uint64_t offset, std::vector<std::uint8_t>& bytes,
                          LocalRead* read);

// Takes the sizes of the Zip64 record (id 1) in `extra`, if there is one,
// into `facts`: its original size, then its compressed size, each only where
// `header`'s 32-bit field is 0xFFFFFFFF and the record holds it.
void local_header_zip64(std::span<const std::uint8_t> extra, const LocalFileHeader& header,
                        EntryFacts& facts);
