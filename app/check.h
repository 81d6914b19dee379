// Check: the sink of -c/--check, which compares an archive's two witnesses.
// It keeps what the walk learned of each local header; when the archive's
// walk ends (and the walk has read the central directory, central.h) it
// matches each central record to its local header by offset and writes one
// finding per line, then a summary line, to plain output. The main flow
// makes it before the first walk and reads how many problems it found.
#pragma once

#include "app/central.h"
#include "app/entry_facts.h"
#include "app/names.h"
#include "app/reader.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the walk learned of one local header, for the comparison.
struct CheckLocal {
    std::uint64_t header_offset;
    std::uint64_t end_offset; // past its data and descriptor
    std::uint64_t compressed_size;
    std::uint64_t uncompressed_size;
    std::uint64_t name_at; // the name field in CheckSink::names, the Unicode path after it
    std::uint32_t crc32;   // the descriptor's where one was read
    std::uint16_t name_length;
    std::uint16_t unicode_length; // 0: no Unicode path field in use
    std::uint16_t flags;
    std::uint16_t method;
    std::uint16_t mod_time;
    std::uint16_t mod_date;
    NameEncoding encoding; // of the name as shown
    bool sizes_known;      // a streamed entry whose descriptor never came has none
    bool matched;          // a central record points at it
};

struct CheckSink {
    const CentralDirectory* directory; // read by the walk by the time an archive ends
    Reader* reader;                    // the walk's, for a look at a local header
    std::string path;                  // of the archive being walked, as given
    std::vector<CheckLocal> locals;
    std::vector<std::uint8_t> names;
    std::uint64_t problems; // in all archives so far
};

CheckSink check_sink_make(const CentralDirectory* directory, Reader* reader);

void sink_archive_begins(CheckSink& sink, std::string_view path);
void sink_entry(CheckSink& sink, const EntryFacts& facts);
void sink_archive_ends(CheckSink& sink, const WalkResult& result);
void sink_before_wait(CheckSink& sink);
