// Recovery: with -r, the walk goes on past bytes that are no record. The
// checks that a local header could be a real one are here, and the search
// forward for the next header that passes them, with its messages. No state;
// the walk calls it.
#pragma once

#include "app/entry_facts.h"
#include "app/reader.h"
#include "app/records.h"

#include <cstdint>
#include <string_view>

// Whether the header at the reader's position (its 30 bytes read into
// `header`) has fields an entry could have and a name without NUL, as far as
// the file goes. The buffer may move.
bool recover_header_plausible(Reader& reader, const LocalFileHeader& header);

// Recovery from the record at `bad_offset` (the reader already past where the
// search starts): searches forward for a plausible local header or, after an
// entry, a plausible central directory header, and leaves the reader on it.
// Writes the message about the damage naming `path`, adds to result.skipped
// and sets result.damaged and result.end as the damage calls for. False when
// nothing was found and the walk ends.
bool recover_search(Reader& reader, std::string_view path, std::uint64_t bad_offset,
                    bool before_first_header, WalkResult& result);
