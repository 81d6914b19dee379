// Central directory records: what the central directory of an archive is
// read into (its records, their names, the faults found on the way), as
// plain records with the one reading below. The central directory's readers
// (central.h, central_records.h) fill it; the walk and the check read it.
#pragma once

#include "zip/reader.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The end record with the longest comment, the most a search from the end
// has to look at.
constexpr std::uint32_t central_end_bytes = 22;
constexpr std::uint32_t central_tail_bytes = central_end_bytes + 65535;

// One central directory header, its Zip64 fields resolved.
struct CentralRecord {
    std::uint64_t local_offset; // of its local header, as stored (no prefix added)
    std::uint64_t compressed_size;
    std::uint64_t uncompressed_size;
    // The name field's bytes in CentralDirectory::names, and right after them
    // the Unicode path's text when unicode_length > 0; for a record read on
    // its own (CentralRead), nothing.
    std::uint64_t name_at;
    std::uint32_t crc32;
    std::uint32_t external_attributes;
    std::uint16_t name_length;
    std::uint16_t unicode_length;
    std::uint16_t extra_length;
    std::uint16_t version_made_by;
    std::uint16_t version_needed;
    std::uint16_t flags;
    std::uint16_t method;
    std::uint16_t mod_time; // DOS packed
    std::uint16_t mod_date;
    std::uint16_t comment_length;
    bool zip64_record; // the extra field holds a Zip64 record (id 1)
};

enum class CentralFaultKind : std::uint8_t {
    damaged,       // a record or the end records could not be read as they claim
    zip64_differs, // the Zip64 end record or its locator disagrees with the end record
};

struct CentralFault {
    CentralFaultKind kind;
    std::string detail;
};

// Where a record's local header stands, the prefix added, and which record
// it is.
struct CentralListed {
    std::uint64_t offset;
    std::uint32_t record;
};

// One archive's central directory, as far as it could be read.
struct CentralDirectory {
    bool tried;                  // the end records were looked for
    bool found;                  // an end record was found and the records' start located
    bool records_read;           // the records were read into `records`
    bool whole;                  // every record from the start to the directory's end was read
    bool zip64;                  // a Zip64 end record gave the directory's place
    std::uint64_t start;         // of the first record
    std::uint64_t claimed_start; // where the end record puts it
    std::int64_t prefix;         // start - claimed_start: what a local offset needs added
    std::uint64_t records_limit; // where the records must end, as the end records say
    std::uint64_t records_end;   // where the records read end
    std::uint64_t zip64_end_offset;
    std::uint64_t end_offset; // of the end record
    std::uint64_t entries_claimed;
    std::uint16_t comment_length;
    bool comment_kept;                 // a read forward kept the comment's bytes:
    std::vector<std::uint8_t> comment; // these
    std::uint64_t after_end;           // bytes after the end record and its comment
    bool after_end_zero;               // ...all of them 0, as a writer pads to a block
    std::vector<CentralRecord> records;
    std::vector<std::uint8_t> names;
    std::vector<CentralFault> faults;
    std::vector<CentralListed> listed; // by offset, once central_list has made it
};

// One record read on its own: its fields, and its name field, extra field
// and Unicode path's text (empty when there is none) where the reader holds
// them.
struct CentralRead {
    CentralRecord record;
    std::span<const std::uint8_t> name;
    std::span<const std::uint8_t> extra;
    std::span<const std::uint8_t> unicode;
};

enum class CentralStep : std::uint8_t {
    record, // a central directory header, read
    other,  // a record of another kind stands there, left unread
    fault,  // one cut short or passing `limit`: a fault added to the directory
};

// The file's mode (type and permission bits) from a record's external
// attributes, where a Unix system (or macOS) wrote it; false otherwise.
inline bool central_record_mode(const CentralRecord& record, std::uint16_t* mode)
{
    constexpr std::uint8_t host_unix = 3;
    constexpr std::uint8_t host_os_x = 19;
    const auto host = static_cast<std::uint8_t>(record.version_made_by >> 8);
    *mode = static_cast<std::uint16_t>(record.external_attributes >> 16);
    return (host == host_unix || host == host_os_x) && *mode != 0;
}

// The offset in the file of the local header `record` points at: its stored
// offset with the prefix added; false when that falls outside 64 bits.
inline bool central_local_offset(const CentralDirectory& directory, const CentralRecord& record,
                                 std::uint64_t* offset)
{
    const std::uint64_t stored = record.local_offset;
    if (directory.prefix >= 0) {
        const auto add = static_cast<std::uint64_t>(directory.prefix);
        if (stored > UINT64_MAX - add) {
            return false;
        }
        *offset = stored + add;
        return true;
    }
    const std::uint64_t take = 0 - static_cast<std::uint64_t>(directory.prefix);
    if (stored < take) {
        return false;
    }
    *offset = stored - take;
    return true;
}
