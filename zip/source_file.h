// File sources: an open regular file, read by position (pread), so that
// every copy of the source reads on its own and none moves the descriptor's
// offset; or a stream (a pipe, FIFO or socket), read as it arrives, with the
// caller's wait before each read.
#pragma once

#include "zip/byte_source.h"

#include <cstdint>

// The regular file open on `fd`, of `size` bytes, read from `position` on.
ByteSource source_file(int fd, std::uint64_t size, std::uint64_t position);

// The stream open on `fd`; `wait` (its function may be null) comes before
// every read.
ByteSource source_stream(int fd, SourceWait wait);

// Whether `source` reads a file, stream or remote archive itself, not the
// bytes of a range or of another reader (a nested archive, which the file's
// own central directory does not describe).
bool source_reads_descriptor(const ByteSource& source);

// For the kinds that read a descriptor by position: `count` bytes at the
// absolute offset `at` of its file, by one pread (`failed` set when it
// fails); and a read at the source's position that moves it on.
std::uint32_t source_pread(ByteSource& source, std::uint64_t at, std::uint8_t* into,
                           std::uint32_t count);
std::uint32_t source_read_by_position(ByteSource& source, std::uint8_t* into, std::uint32_t room);
