// Check: what -c/--check compares of an archive's two witnesses, and the
// parts of its sink (sinks.h declares the sink's operations; check.cpp,
// check_end.cpp and check_finish.cpp define them). It writes one finding per
// line, then a summary line, to plain output. On a regular file the central
// records are read alongside the walk, each matched to its local header by
// offset as the headers come, so that a sound archive costs no copy of
// either; what does not match is kept and settled when the walk ends. On a
// stream the local headers are kept until the records arrive after them.
// The main flow owns the one CheckState of a run and reads how many
// problems it found.
#pragma once

#include "check/check_parts.h"
#include "model/member_filter.h"
#include "names/names.h"
#include "zip/central.h"
#include "zip/entry_facts.h"
#include "zip/reader.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What the walk learned of one local header, for the comparison.
struct CheckLocal {
    std::uint64_t header_offset;
    std::uint64_t end_offset; // past its data and descriptor
    std::uint64_t compressed_size;
    std::uint64_t uncompressed_size;
    std::uint64_t name_at; // the name field in the keeper's names, the Unicode path after it
    std::uint32_t crc32;   // the descriptor's where one was read
    std::uint16_t name_length;
    std::uint16_t unicode_length; // 0: no Unicode path field in use
    std::uint16_t flags;
    std::uint16_t method;
    std::uint16_t mod_time;
    std::uint16_t mod_date;
    NameEncoding encoding; // of the name as shown
    bool sizes_known;      // not for a streamed entry whose descriptor never came
    bool matched;          // a central record points at it
};

// Appends to one of the check's vectors, whose room was made at the start
// of the archive: the hot path writes in place, and only a full vector grows.
inline void check_append(std::vector<std::uint64_t>& values, std::uint64_t value)
{
    if (values.size() == values.capacity()) {
        values.reserve(values.capacity() < 1024 ? 1024 : 2 * values.capacity());
    }
    values.emplace_back(value);
}

// Parts of the sink for its own files: a local header and the view of a
// central record, each with its names.
struct LocalView {
    CheckLocal local;
    std::span<const std::uint8_t> name;
    std::span<const std::uint8_t> unicode;
};

struct RecordView {
    const CentralRecord* record;
    std::span<const std::uint8_t> name;
    std::span<const std::uint8_t> unicode;
    bool offset_valid; // the offset with the prefix added is a file offset
    std::uint64_t offset;
};

// The central records one by one, in directory order: from those the
// directory holds, or read from the file behind the walk's reader, whose
// position is put back after every read.
struct CheckRecords {
    CentralDirectory* directory;
    Reader* walk;
    std::unique_ptr<Reader> reader; // made on the first read from the file
    std::size_t taken;              // records passed so far
    bool ahead;                     // `view` shows the next record
    bool ended;
    CentralRead current;
    RecordView view;
};

// The bytes of one local header the walk read, through its data and
// descriptor.
struct WalkedRange {
    std::uint64_t start;
    std::uint64_t end;
};

// A local header the walk read whose bytes do not end where the next one
// starts (the recovery search passed bytes after it): its index and end.
struct WalkBreak {
    std::uint64_t index;
    std::uint64_t end;
};

// A central record whose local header the walk did not read, kept with its
// name for the findings about its byte range.
struct CheckExtra {
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t name_at; // in CheckState::extra_names
    std::uint16_t name_length;
    NameEncoding encoding;
    bool wanted; // its own findings are written (-i, -x)
};

struct CheckState {
    CentralDirectory* directory; // located by the walk before its first entry
    Reader* reader;              // the walk's
    const MemberFilter* filter;  // of -i and -x
    bool filtering;              // the filter leaves something out
    CheckReport report;
    CheckRecords records;
    // The local headers not matched as they came, in walk order, with their names.
    std::vector<CheckLocal> kept;
    std::vector<std::uint8_t> kept_names;
    // Where every local header the walk read starts, in walk order; each
    // ends where the next starts, but for the breaks and the last.
    std::vector<std::uint64_t> walked;
    std::vector<WalkBreak> breaks;
    std::uint64_t walked_end;
    std::vector<CheckExtra> extras;
    std::vector<std::uint8_t> extra_names;
    // The folded hashes of the entries' names.
    std::vector<std::uint64_t> hashes;
    CheckTotals totals;
    bool json;              // --json: findings as JSON Lines
    std::uint64_t problems; // in all archives so far
};

// Readies `state` for a run: the directory the walk reads into, and the
// walk's reader. The sink's operations (sinks.h) then work on it.
void check_begin(CheckState& state, CentralDirectory* directory, Reader* reader,
                 const MemberFilter* filter, bool json);

// Whether the entry of this name (flag bit 11 given by `flags`) is to be
// checked: all are, but for those that -i and -x leave out.
bool check_wanted(const CheckState& state, const CheckName& name, std::uint16_t flags);

// The next central record, or null when there is none; check_next_record
// passes it.
const RecordView* check_peek_record(CheckState& sink);
void check_next_record(CheckState& sink);

// The local header the walk has just read and the record the directory's
// reader has next, taken together when they are a pair of the kind a sound
// archive is made of: the record whole in the reader's buffer, pointing at
// the header, with the same name (ASCII, safe as it stands) and fields, no
// extra field or comment in the record, no encryption and a possible ratio,
// no filter. Such a pair is only counted. False, nothing done, otherwise.
bool check_take_plain(CheckState& sink, const EntryFacts& facts);

// A central record and the local header it points at, compared; `shared`
// when another record already points there.
void check_pair(CheckState& sink, const LocalView& local, const RecordView& record, bool shared);

// A central record whose local header was not among those the walk read as
// they came: matched to a kept one, to one read again from the file, or none.
void check_settle_record(CheckState& sink, const RecordView& record);

// An entry's name as its findings show it, and the scan of its bytes.
struct ShownName {
    CheckName name;
    NameScan scan;
};

// What an entry says of itself: unsafe names, an impossible ratio,
// encryption, a comment; `local` or `record` may be null.
void check_entry_itself(CheckState& sink, const ShownName& entry, const LocalView* local,
                        const RecordView* record);

// Counts an entry by the name its findings show, with its sizes.
void check_count_entry(CheckState& sink, const ShownName& entry, std::uint64_t size,
                       std::uint64_t compressed);

// The names shown: the Unicode path's text where there is one.
CheckName check_local_shown(const LocalView& local);
ShownName check_local_entry(const LocalView& local);
ShownName check_record_entry(const RecordView& record);

// The byte range of the `index`th local header the walk read.
WalkedRange check_walked(const CheckState& sink, std::size_t index);

// The end of an archive: the records left, the kept local headers no record
// points at, the byte ranges, the names given twice, the summary.
void check_finish(CheckState& sink, const WalkResult& result);
