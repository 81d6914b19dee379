// Reader sources other than an open file: a range of a file read by
// position, the bytes of another reader passed through, and those bytes
// inflated. Internal to the reader; reader_source_read calls it.
#pragma once

#include "zip/reader.h"

#include <cstdint>

// One read from a range, through or inflate source, as reader_source_read.
std::uint32_t reader_nested_source_read(ReadSource& source, std::uint8_t* into, std::uint32_t room);
