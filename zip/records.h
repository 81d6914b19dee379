// Records: the ZIP records the walk reads forward from a local header on, as
// they stand in the bytes: the record signatures, the local header, the extra
// field's records (with the Zip64 sizes), and the data descriptor with the
// search for one after data of open length. No state; the walk and the
// recovery search call them, and the names read the Unicode path record
// through the same walker over the extra field.
#pragma once

#include "platform/little_endian.h"
#include "zip/entry_facts.h"
#include "zip/extra_fields.h"
#include "zip/reader.h"

#include <cstddef>
#include <cstdint>
#include <span>

constexpr std::uint32_t signature_local_header = 0x04034B50;
constexpr std::uint32_t signature_central_header = 0x02014B50;
// Also the marker that split writers put in front of the first header.
constexpr std::uint32_t signature_descriptor = 0x08074B50;
constexpr std::uint32_t signature_split_once = 0x30304B50;
// The records after the last entry: the end record and the Zip64 end record
// with its locator, the archive extra data and the digital signature.
constexpr std::uint32_t signature_end_record = 0x06054B50;
constexpr std::uint32_t signature_zip64_end_record = 0x06064B50;
constexpr std::uint32_t signature_zip64_locator = 0x07064B50;
constexpr std::uint32_t signature_archive_extra_data = 0x08064B50;
constexpr std::uint32_t signature_digital_signature = 0x05054B50;

constexpr std::uint16_t local_header_bytes = 30;
constexpr std::uint16_t central_header_bytes = 46;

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

// A central directory header, a ZIP64 or classic end record, the Zip64
// locator, the archive extra data record or the digital signature: records
// after which the walk ends without a word.
bool record_is_closing(std::uint32_t signature);

// A record that may follow a data descriptor: a local or central header, an
// end record or the Zip64 locator.
bool record_may_follow_data(std::uint32_t signature);

// Reads over the records that close an archive, from the one at the
// reader's position on: central directory headers, the Zip64 end record and
// locator, the archive extra data record, the digital signature and the end
// record with its comment. True when bytes follow them (the end record's
// comment, or bytes that are none of these records), with the reader on the
// first; false when the file ends with them or inside them.
bool record_pass_closing(Reader& reader);

// Takes the sizes of the Zip64 record (id 1) in `extra`, if there is one,
// into `facts`: its original size, then its compressed size, each only where
// `header`'s 32-bit field is 0xFFFFFFFF and the record holds it.
void record_read_zip64(std::span<const std::uint8_t> extra, const LocalFileHeader& header,
                       EntryFacts& facts);

// The descriptor right after data of known length, at the reader's position:
// read into `facts` and passed over. False when the file ends inside it.
bool record_read_descriptor(Reader& reader, EntryFacts& facts);

// Finds the end of data whose length the header leaves open, from the
// reader's position, `passed` bytes into the data: the descriptor is read
// into `facts` and the reader left after it. False when none is found, with
// the reader at the end of the file.
bool record_scan_for_descriptor(Reader& reader, EntryFacts& facts, std::uint64_t passed);
