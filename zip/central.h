// Central directory: the archive's second witness, the records at its end
// that other listers read alone. This service reads them into a
// CentralDirectory: on a regular file from the end record back, within the
// last 65,557 bytes; on a stream where the walk has reached them. Damaged or
// absurd values become faults in the record, never a read outside the file.
// The main flow owns one record for the run, reset before each archive; the
// walk reads it when it needs it (central_walk.h) and the check compares it
// with the local headers (check.h).
#pragma once

#include "zip/central_directory.h"
#include "zip/reader.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Back to nothing read, keeping the storage for the next archive.
void central_reset(CentralDirectory& directory);

// Finds the end records of the regular file `file` reads, and where its
// records start and must end; reads no record. The reads are the
// directory's own: `file` is left as it was. Once per archive; true when the
// records' start was found (directory.found).
bool central_locate_file(const ByteSource& file, CentralDirectory& directory);

// As central_locate_file, with the file's last tail.size() bytes (at least
// one) at hand: the end record is looked for in them alone (in the last
// 65,557 of them at most), so that a file read by request asks for no more.
bool central_locate_tail(const ByteSource& file, std::span<const std::uint8_t> tail,
                         CentralDirectory& directory);

// As central_locate_file, then reads the records into the directory, once.
bool central_read_file(const ByteSource& file, CentralDirectory& directory);

// Reads the central directory forward from the reader's position, where the
// walk of a stream met its first closing record: the records, the Zip64 end
// record and locator, the end record and its comment (its bytes kept in the
// directory), then the stream to its end, counted. True when the records' start was found.
bool central_read_forward(Reader& reader, CentralDirectory& directory);

// The name field of a record of `directory`, and the text of its Unicode
// path field (empty when it has none in use).
std::span<const std::uint8_t> central_name(const CentralDirectory& directory,
                                           const CentralRecord& record);
std::span<const std::uint8_t> central_unicode_text(const CentralDirectory& directory,
                                                   const CentralRecord& record);

// Whether a mode is a symbolic link's.
constexpr bool central_mode_is_link(std::uint16_t mode)
{
    return (mode & 0170000) == 0120000;
}

// The records read, by the offsets of their local headers (those that fall
// in 64 bits): made on the first call, then kept for the archive.
const std::vector<CentralListed>& central_list(CentralDirectory& directory);

// The first record that points at the local header at `offset`, or null.
const CentralRecord* central_record_at(CentralDirectory& directory, std::uint64_t offset);
