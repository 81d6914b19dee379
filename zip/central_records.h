// Central directory records: the layouts of the end record, the Zip64 end
// record and its locator, and the reading of central directory headers one
// after another through a reader. No state; the central directory's reader
// (central.cpp) and the check's reading of the records along its walk call
// them, and the unit tests.
#pragma once

#include "platform/little_endian.h"
#include "zip/central_directory.h"
#include "zip/reader.h"
#include "zip/signatures.h"

#include <cstdint>
#include <string>

constexpr std::uint32_t central_locator_bytes = 20;
constexpr std::uint32_t central_zip64_end_bytes = 56;

struct EndRecord {
    std::uint16_t disk;
    std::uint16_t directory_disk;
    std::uint16_t entries_here;
    std::uint16_t entries;
    std::uint32_t size;
    std::uint32_t offset;
    std::uint16_t comment_length;
};

struct Zip64Locator {
    std::uint32_t zip64_disk;
    std::uint64_t zip64_end_offset;
    std::uint32_t disks;
};

struct Zip64End {
    std::uint64_t record_size; // of what follows this field
    std::uint32_t disk;
    std::uint32_t directory_disk;
    std::uint64_t entries_here;
    std::uint64_t entries;
    std::uint64_t size;
    std::uint64_t offset;
};

// The end records found: the end record, and when has_zip64 the locator and
// the Zip64 end record it names.
struct EndRecords {
    EndRecord end;
    bool has_zip64;
    Zip64Locator locator;
    Zip64End zip64_end;
};

// Where the end records put the directory, and how many records it holds.
struct DirectoryPlace {
    std::uint64_t start;
    std::uint64_t size;
    std::uint64_t entries;
};

// The records at `bytes`, their signatures already checked.
EndRecord central_end_from(const std::uint8_t* bytes);
Zip64Locator central_locator_from(const std::uint8_t* bytes);
Zip64End central_zip64_end_from(const std::uint8_t* bytes);

// Adds a fault to the directory.
void central_fault(CentralDirectory& directory, CentralFaultKind kind, std::string detail);

// The directory's place as the end records give it: the Zip64 end record's
// fields where there is one (a fault for each field of the end record that
// disagrees with it), else the end record's. Sets directory.zip64 and
// directory.entries_claimed.
DirectoryPlace central_place(const EndRecords& records, CentralDirectory& directory);

// Reads central directory headers from the reader's position into the
// directory, each one whole, none passing `limit`. With a limit (a regular
// file) they must fill the bytes up to it; without one (UINT64_MAX: a
// stream) they end at the first record of another kind. True when they
// ended so; false, with a fault, when a record was cut short, passed the
// limit or was no record.
bool central_read_records(Reader& reader, std::uint64_t limit, CentralDirectory& directory);

// After the records of a stream: the Zip64 end record and its locator where
// they stand, then the end record and its comment, into `records` and the
// directory's offsets. False, with a fault, when no end record follows.
bool central_read_end_forward(Reader& reader, CentralDirectory& directory, EndRecords& records);

// The fault when the locator names another place than the Zip64 end
// record's, the prefix taken into account.
void central_check_locator(CentralDirectory& directory, const EndRecords& records);

// Reads the reader's source to its end; the number of bytes that were left,
// and whether every one of them was 0.
std::uint64_t central_count_rest(Reader& reader, bool* all_zero);

// Reads the record at the reader's position (a digital signature record is
// passed over on the way) into *read, and moves the reader past it; it may
// not pass `limit` (UINT64_MAX on a stream). `number` counts records from 1,
// for the fault.
CentralStep central_read_next(Reader& reader, std::uint64_t limit, std::size_t number,
                              CentralDirectory& directory, CentralRead* read);

// The central directory header at the reader's position, taken as
// central_read_next takes it when it stands whole in the reader's buffer
// and within `limit`; false, the reader left alone, when it does not.
bool central_take_buffered(Reader& reader, std::uint64_t limit, CentralRead* read);

// The fault of a run of records that met a record of another kind at `at`,
// before `limit` where they should have ended.
void central_fault_other(CentralDirectory& directory, std::size_t number, std::uint64_t at,
                         std::uint64_t limit);

// The fault when `count` records are not as many as the end records say.
void central_check_count(CentralDirectory& directory, std::uint64_t count);
