// Through sources: the next `length` bytes of another reader, taken from its
// buffer as they come (a stored archive inside a stream or an inflated
// archive). The parent reader must outlive the source.
#pragma once

#include "zip/byte_source.h"
#include "zip/reader.h"

#include <cstdint>

ByteSource source_through(Reader& parent, std::uint64_t length);

// Whether `parent`'s buffer holds bytes, after one read into the whole of it
// when it held none; false at its end. For the sources that take bytes from
// a parent reader.
bool source_parent_has_bytes(Reader& parent);
