// Closing records: the records after an archive's last entry (the central
// directory headers, the end records with the Zip64 locator, the archive
// extra data record, the digital signature), told apart from the others and
// read over. No state; the walk and the recovery search call them.
#pragma once

#include "zip/reader.h"

#include <cstdint>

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

// Reads over the records that close an archive, from the one at the
// reader's position on, up to its end record: true with the reader on the
// end record, its fixed part read; false when the stream ends first or a
// record of another kind stands in the way.
bool record_pass_to_end_record(Reader& reader);
