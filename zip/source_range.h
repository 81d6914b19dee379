// Range sources: the bytes [begin, begin + size) of an open regular file,
// read by position and counted from `begin`: an archive stored in an entry,
// read in place.
#pragma once

#include "zip/byte_source.h"

#include <cstdint>

ByteSource source_range(int fd, std::uint64_t begin, std::uint64_t size);

// The bytes [begin, begin + size) of what the positional source `file`
// reads (an open file's, a remote archive's), counted from `begin`.
ByteSource source_range_in(const ByteSource& file, std::uint64_t begin, std::uint64_t size);
