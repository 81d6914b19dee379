// Files: a thin, quiet layer over the operating system's file services for
// the archive walk. It keeps no state per file; whoever opens a file closes
// it. No operation raises a run-time error or writes a message.
#pragma once

#include "platform/status.h"

#include <cstdint>

using FileHandle = std::uint16_t;

// Open modes.
constexpr std::uint16_t open_read = 1;         // existing file, read only
constexpr std::uint16_t open_create = 2;       // create or empty, read and write
constexpr std::uint16_t open_write = 3;        // existing file, write only
constexpr std::uint16_t open_read_write = 4;   // existing file, read and write
constexpr std::uint16_t open_create_read = 5;  // create as 2, close, open as 1
constexpr std::uint16_t open_create_write = 6; // create as 2, close, open as 3

// Seek origins.
constexpr std::uint8_t seek_start = 0;
constexpr std::uint8_t seek_current = 1;
constexpr std::uint8_t seek_end = 2;

// Opens `path` (a NUL-terminated path of any length the platform takes).
// Regular files only: a directory, FIFO, device or socket fails like a missing
// file, and opening never blocks. 1 and the handle stored in `*handle` on
// success; 0 and `*handle` untouched on failure or an unknown mode.
std::uint16_t file_open(FileHandle* handle, const char* path, std::uint16_t mode);

// What file_open_archive opened.
enum class ArchiveSource : std::uint8_t { regular_file, stream };

// Opens `path` for the archive walk: a regular file, or with `stream_allowed`
// a FIFO or socket (a pipe given as /dev/stdin or /dev/fd/N) as a stream.
// Nothing else is ever opened: the entry is looked at before the open. 1, the
// handle and the source on success; 0 and, unless `why` is null, the reason
// in *why on failure (EISDIR for a directory, status_not_regular for any
// other entry that may not be opened, or the system's errno value).
std::uint16_t file_open_archive(FileHandle* handle, const char* path, bool stream_allowed,
                                ArchiveSource* source, Status* why);

// Standard input as an archive: its handle and source; 0 when it is a
// terminal or neither a file nor a stream.
std::uint16_t file_open_standard_input(FileHandle* handle, ArchiveSource* source);

// One read of up to `count` bytes: what a pipe holds may be fewer. The number
// delivered, 0 at the end or on error.
std::uint32_t file_read_some(FileHandle handle, void* buffer, std::uint32_t count);

// One read of up to `count` bytes at the absolute `offset`, the position left
// as it was; the number delivered, 0 at the end or on error.
std::uint32_t file_read_at(FileHandle handle, void* buffer, std::uint32_t count,
                           std::uint64_t offset);

// Sets the position to the absolute `offset`; 1 on success.
std::uint16_t file_seek_to(FileHandle handle, std::uint64_t offset);

// Reads up to `count` bytes; the number delivered, 0 at the end or on error.
// Only the delivered bytes of `buffer` are written.
std::uint16_t file_read(FileHandle handle, void* buffer, std::uint16_t count);

// As file_read, for the large blocks of the walk's forward scan; fewer than
// `count` only at the end of the file or on a failure.
std::uint32_t file_read_large(FileHandle handle, void* buffer, std::uint32_t count);

// Writes up to `count` bytes at the position; the number written, 0 on failure.
std::uint16_t file_write(FileHandle handle, const void* buffer, std::uint16_t count);

// Sets the position to origin + offset; the new position's low 32 bits.
// A position past the end is allowed. On failure (a target before the start,
// an origin above 2, a bad handle) 0xFFFFFFFF and the position stays.
std::uint32_t file_seek(FileHandle handle, std::int32_t offset, std::uint8_t origin);

// Moves the position forward by `distance` bytes. 1 when the target lies
// within the file (at its end at most); 0 when it lies past the end or beyond
// what the file system addresses, and the position is then left alone.
std::uint16_t file_skip(FileHandle handle, std::uint64_t distance);

// The file's current position and size in bytes (64-bit underneath); 0 for a
// bad handle.
std::uint64_t file_position(FileHandle handle);
std::uint64_t file_size(FileHandle handle);

// Closes the file; the handle is not to be used again.
void file_close(FileHandle handle);
