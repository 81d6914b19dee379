// Recovery: with -r, the walk goes on past bytes that are no record, and past
// an archive's end record into what follows it. The judgements of a local
// header are here (one the chain reached, one the search found), the search
// forward for the next header that stands them, and what the search found
// to say, as diagnostics.
// No state of its own: a search's record belongs to the walk that runs it.
#pragma once

#include "zip/central.h"
#include "zip/diagnostic.h"
#include "zip/entry_facts.h"
#include "zip/local_header.h"
#include "zip/reader.h"

#include <cstdint>

enum class ChainVerdict : std::uint8_t { taken, not_taken, unsettled };

// A local header that the chain reached (the first record, or the one right
// after the previous entry), its 30 bytes at the reader's position in
// `header`: taken when its own fields are plausible, when the record after
// its data is a ZIP record, when the file ends first, or when its data's
// length is open (its descriptor decides); unsettled on a stream whose buffer
// cannot reach its data's end. The buffer may move.
ChainVerdict recover_judge_chain_header(Reader& reader, const LocalFileHeader& header);

enum class SearchKind : std::uint8_t {
    damage,    // after a record that is no ZIP record, or a header not taken
    after_end, // in the bytes after an archive's end record
};

// A header whose data runs past what a stream's buffer can reach: held while
// the search reads on through its data, and taken if the search gets to its
// data's end first and a ZIP record stands there. Its name and extra field
// are kept in the reader's `kept` bytes.
struct HeldHeader {
    bool active;
    bool by_chain; // the chain reached it; else the search found it
    LocalFileHeader header;
    std::uint64_t offset;
    std::uint64_t data_end; // where its data ends (before any descriptor)
};

// One search, from its start until its outcome is settled.
struct RecoverSearch {
    SearchKind kind;
    bool before_first_header;
    bool open_length_allowed; // found headers whose data's length is open may stand
    std::uint64_t from;       // the bad record's offset, or where the bytes after an end begin
    HeldHeader held;
    // The local headers the central directory lists, on a regular file that
    // has one: a header found whose data would run over one of them is none.
    const std::vector<CentralListed>* listed;
};

enum class SearchEnd : std::uint8_t {
    header,      // the reader is on a header found (of open length: not yet settled)
    held_header, // the held header stands; the reader is at its data's end
    closing,     // after damage, on a plausible central directory header
    nothing,     // the file ended
};

// A search starting at `from`.
RecoverSearch recover_search_begin(SearchKind kind, std::uint64_t from, bool before_first_header);

// Holds the header at the reader's position (its 30 bytes in `header`, its
// fields in the buffer): for a chain header judged unsettled.
void recover_hold_header(Reader& reader, RecoverSearch& search, const LocalFileHeader& header,
                         bool by_chain);

// Searches forward from the reader's position for a local header whose
// fields are plausible and whose data is followed by a ZIP record (read at
// its data's end, on a stream once it has come) or, after an entry, for a
// plausible central directory header. Writes no message.
SearchEnd recover_search(Reader& reader, RecoverSearch& search);

// The diagnostic about a search that ended as `end`, `at` being the offset
// of what it found or of the end of the file, added to `diagnostics`; adds
// to result.skipped and sets result.damaged and result.end as the damage
// calls for. A chain header held and taken gets none.
void recover_report(const RecoverSearch& search, SearchEnd end, std::uint64_t at,
                    WalkResult& result, Diagnostics& diagnostics);
