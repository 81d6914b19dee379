// Check state: the record of one run of -c/--check (CheckState), which the
// check's parts share: what the walk learned of the local headers, the
// central records read alongside it, the byte ranges walked, the names'
// hashes and the report. The main flow owns the one CheckState of a run;
// only the check's parts (check*.h) change it.
#pragma once

#include "check/check_names.h"
#include "check/check_walked.h"
#include "model/member_filter.h"
#include "out/check_report.h"
#include "zip/central_directory.h"
#include "zip/entry_facts.h"
#include "zip/reader.h"
#include "zip/walk_end.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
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
template <typename Value> inline void check_append(std::vector<Value>& values, Value value)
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

// On a stream: the data of a small stored entry, held in case the directory
// that comes after says it is a symbolic link (check_links.h).
struct HeldLinkTarget {
    std::uint64_t offset; // of its local header
    std::string target;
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
    WalkedStarts walked;
    std::vector<WalkBreak> breaks;
    std::uint64_t walked_end;
    std::vector<CheckExtra> extras;
    std::vector<std::uint8_t> extra_names;
    // The folded hashes of the entries' names.
    std::vector<NameHash> hashes;
    CheckTotals totals;

    // directory passed, superseded copies), for the archive's finish.
    const WalkEnding* ending;
    std::vector<HeldLinkTarget> held_links;
    std::uint64_t held_link_bytes;
    bool json;              // --json: findings as JSON Lines
    std::uint64_t problems; // in all archives so far
};

// An entry's name as its findings show it, and the scan of its bytes.
struct ShownName {
    CheckName name;
    NameScan scan;
};

// The byte range of the `index`th local header the walk read.
inline WalkedRange check_walked(const CheckState& sink, std::size_t index)
{
    const std::uint64_t start = walked_at(sink.walked, index);
    const auto broken = std::lower_bound(
        sink.breaks.begin(), sink.breaks.end(), index,
        [](const WalkBreak& at, std::uint64_t wanted) { return at.index < wanted; });
    if (broken != sink.breaks.end() && broken->index == index) {
        return {start, broken->end};
    }
    return {start, index + 1 < walked_count(sink.walked) ? walked_at(sink.walked, index + 1)
                                                         : sink.walked_end};
}
