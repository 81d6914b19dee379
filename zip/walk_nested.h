// Nested walk (-R): a walker over an archive and the archives in its
// entries. After an entry whose data is itself a ZIP archive (its first 4
// bytes, inflated when the entry is deflated, a local header's signature),
// that archive's entries come next, and so on down, their names after the
// container's path and "!/". Only stored and deflated entries are opened. A
// stored archive in a regular file is read in place, by position, after its
// container's walk has passed it; any other is read through its container's
// reader as the data passes, inflated with a fixed buffer when deflated. The
// depth is limited, and so are the bytes inflated under one top-level
// archive. Pulled like the walk (walk.h): the next item is an entry at any
// depth, a diagnostic (with where it stands below the archive) or the end.
// A container read as its data passes whose sizes come in a descriptor is
// answered once the descriptor is read, with the items of its contents held
// behind it (nested_hold.h). Its state (NestedListing) is the caller's, one
// for the run.
#pragma once

#include "zip/entry_facts.h"
#include "zip/inflation.h"
#include "zip/nested_hold.h"
#include "zip/reader.h"
#include "zip/walk.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr std::uint8_t nested_depth_limit = 16;
// The compressed bytes at the start of a deflated entry's data inflated
// first for the look at whether it is an archive.
constexpr std::uint32_t nested_first_look_bytes = 1024;
constexpr std::uint64_t nested_default_limit = std::uint64_t{4} << 30;

// Where one archive's entries stand, and how its bytes are reached.
struct NestedPlace {
    // Its place below the top-level archive, for diagnostics: the names of
    // the entries that hold it, shown safely, joined by "!/"; empty at the top.
    std::string inner;
    // Where its entries stand, for the forms, and the texts it points into:
    // what their names follow ("lib/a.jar!/"), empty at the top.
    EntryNesting nesting;
    std::string shown_prefix;
    std::string decoded_prefix;
    std::string raw_prefix;
    std::uint8_t depth;       // of its entries
    bool positional;          // read by position in a regular file: stored archives open in place
    bool inflating;           // its bytes come through an inflation
    std::uint64_t file_begin; // positional: where its bytes start in the file,
    std::uint64_t size;       // and how many there are
};

// zlib's state for one inflation, given back when its owner goes.
struct InflationRelease {
    void operator()(Inflation* inflation) const
    {
        inflation_release(inflation);
    }
};
using InflationOwner = std::unique_ptr<Inflation, InflationRelease>;

// What the nested walk does with one entry, decided when its fields are read.
enum class NestedStep : std::uint8_t {
    pass,         // no archive, or none to open: as without -R
    unlisted,     // named as an archive, of a method not opened or encrypted: a diagnostic
    unknown_size, // a stored archive in a stream, its size in a descriptor: a diagnostic
    too_deep,     // an archive past the depth limit: a diagnostic, and nothing more is opened
    in_place,     // an archive opened once its data is passed, read by position
    streaming,    // an archive opened as its data passes
};

// One nested archive being listed: its walk, its reader and, for a deflated
// one read in place, the reader of its compressed bytes under that.
struct NestedLevel {
    NestedPlace place;
    Walker walker;
    NestedStep opened_by; // the step of the entry that holds it
    Reader reader;
    Reader input;
    InflationOwner inflation;
};

// What the nested walk still owes the entry it handed on last.
enum class NestedAfter : std::uint8_t { nothing, open, tell };

// The state of -R for the run; the budget and the stop hold for one
// top-level archive at a time.
struct NestedListing {
    std::uint64_t limit; // inflated bytes per top-level archive (--nested-limit)
    InflateBudget budget;
    bool stopped;          // a limit was passed: nothing more is opened
    bool budget_reported;  // its diagnostic was given
    bool incomplete;       // a nested archive was not listed whole, or a limit was passed
    std::uint32_t entries; // nested entries handed on
    std::vector<std::string> containers; // of the archives open now, outside in, decoded
    std::vector<std::unique_ptr<NestedLevel>>
        levels;         // [d - 1]: the one whose entries are at depth d
    std::uint8_t depth; // levels open now
    Walker* top;        // the top-level archive's walk
    NestedPlace top_place;
    ByteSource file; // the top-level archive's file, for the looks at data in place
    NestedAfter after;
    NestedStep after_step;
    Diagnostics told;      // the nested walk's own diagnostics
    Diagnostic diagnostic; // the one answered last, with where it stands
    EntryFacts* facts;     // the entry answered last
    // Set by the caller before the walk: an entry in an archive that is not
    // read by position is answered with its data still ahead of
    // `data_reader` (data_pending), for the caller to read (-t, -p) before
    // nested_pass_data.
    bool caller_reads_data;
    bool data_pending;
    Reader* data_reader;
    InflationOwner peek;
    std::array<std::uint8_t, 65536> peek_bytes;
    NestedHold hold; // what waits for a container's descriptor
    // The item that came when the hold passed its limit, answered after
    // what the hold answers then; WalkItem::end for none.
    WalkItem behind;
    Diagnostic behind_diagnostic;
};

// Makes `listing` ready for the run with `limit`, and `hold_limit` bytes to
// hold (nested_hold.h); nested_release gives back what it took.
void nested_prepare(NestedListing& listing, std::uint64_t limit,
                    std::uint64_t hold_limit = nested_hold_limit);
void nested_release(NestedListing& listing);

// A top-level archive's walk begins: `top`, begun on the archive's reader
// (walk.h), is walked with the archives in its entries; the budget is whole
// again.
void nested_begin(NestedListing& listing, Walker& top);

// The next item: WalkItem::entry with *listing.facts (at any depth: its
// `nesting` says where), WalkItem::diagnostic with listing.diagnostic, or
// WalkItem::end.
WalkItem nested_next(NestedListing& listing);

// Passes the data of the entry answered last when it is pending, `passed`
// bytes of it being behind data_reader already; its facts are then whole
// (its descriptor read). The next nested_next passes it when the caller
// does not.
void nested_pass_data(NestedListing& listing, std::uint64_t passed);

// Whether the archive of the entry answered last is read by position in the
// top-level file (a regular file, or a stored archive in one), and where its
// bytes start there.
bool nested_entry_in_file(const NestedListing& listing, std::uint64_t* begin);

// After the end: the top-level walk's result, the nested entries counted
// among its entries, and marked incomplete when an archive inside was not
// listed whole or a limit was passed.
WalkResult nested_result(const NestedListing& listing);
