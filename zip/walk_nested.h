// Nested listing (-R): after an entry whose data is itself a ZIP archive
// (its first 4 bytes, inflated when the entry is deflated, a local header's
// signature), that archive's entries go to the same sink, and so on down,
// their names after the container's path and "!/". Only stored and deflated
// entries are opened. A stored archive in a regular file is read in place, by
// position, after its container's walk has passed it; any other is read
// through its container's reader as the data passes, inflated with a fixed
// buffer when deflated. The depth is limited, and so are the bytes inflated
// under one top-level archive. The walk runs it for every archive when -R is
// given; its state (NestedListing) is the main flow's, one for the run.
#pragma once

#include "out/sinks.h"
#include "zip/entry_facts.h"
#include "zip/reader.h"
#include "zip/walk.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

constexpr std::uint8_t nested_depth_limit = 16;
constexpr std::uint64_t nested_default_limit = std::uint64_t{4} << 30;

// Where one archive's entries stand, and how its bytes are reached.
struct NestedPlace {
    std::string path; // for messages: the top-level path, then "!/" and each container
    // Where its entries stand, for the sinks, and the texts it points into:
    // what their names follow ("lib/a.jar!/"), empty at the top.
    EntryNesting nesting;
    std::string shown_prefix;
    std::string decoded_prefix;
    std::string raw_prefix;
    std::uint8_t depth;       // of its entries
    bool positional;          // read by position in a regular file: stored archives open in place
    bool inflating;           // its bytes come through an inflation
    FileHandle handle;        // positional: the file,
    std::uint64_t file_begin; // where its bytes start in it
    std::uint64_t size;       // and how many there are
};

// zlib's state for one inflation, given back when its owner goes.
struct InflationRelease {
    void operator()(Inflation* inflation) const
    {
        reader_inflation_release(inflation);
    }
};
using InflationOwner = std::unique_ptr<Inflation, InflationRelease>;

// One nested archive being listed: its reader and, for a deflated one read in
// place, the reader of its compressed bytes under that.
struct NestedLevel {
    NestedPlace place;
    Reader reader;
    Reader input;
    InflationOwner inflation;
};

// The state of -R for the run; the budget and the stop hold for one
// top-level archive at a time.
struct NestedListing {
    std::uint64_t limit; // inflated bytes per top-level archive (--nested-limit)
    InflateBudget budget;
    bool stopped;          // a limit was passed: nothing more is opened
    bool budget_reported;  // its message was written
    bool incomplete;       // a nested archive was not listed whole, or a limit was passed
    std::uint32_t entries; // nested entries handed to the sink
    std::vector<std::string> containers; // of the archives open now, outside in, decoded
    std::vector<std::unique_ptr<NestedLevel>>
        levels; // [d - 1]: the one whose entries are at depth d
    InflationOwner peek;
    std::array<std::uint8_t, 65536> peek_bytes;
};

// What the nested listing does with one entry, decided when its fields are read.
enum class NestedStep : std::uint8_t {
    pass,         // no archive, or none to open: as without -R
    unlisted,     // named as an archive, of a method not opened or encrypted: a message
    unknown_size, // a stored archive in a stream, its size in a descriptor: a message
    too_deep,     // an archive past the depth limit: a message, and nothing more is opened
    in_place,     // an archive opened once its data is passed, read by position
    streaming,    // an archive opened as its data passes
};

// Makes `listing` ready for the run with `limit`; nested_release gives back
// what it took.
void nested_prepare(NestedListing& listing, std::uint64_t limit);
void nested_release(NestedListing& listing);

// A top-level archive's walk begins on `reader`: `top` becomes its place,
// and the budget is whole again.
void nested_start(NestedListing& listing, const Reader& reader, std::string_view path,
                  NestedPlace& top);
// It ended: the nested entries count among its entries, and what was not
// listed whole makes it so.
void nested_end(const NestedListing& listing, WalkResult& result);

// The step for the entry just read: with `data_ahead` the reader is at its
// data (and may be read on into it, never past); else the walk has passed
// the data already (an entry that recovery found), and only an archive in
// place can be opened.
NestedStep nested_step(NestedListing& listing, const NestedPlace& place, Reader& reader,
                       const EntryFacts& facts, bool data_ahead);

// Sets where the entry stands among nested archives, for the sink.
void nested_mark(const NestedPlace& place, EntryFacts& facts);

// The message of an unlisted, unknown_size or too_deep step.
void nested_tell(NestedListing& listing, const NestedPlace& place, const EntryFacts& facts,
                 NestedStep step);

// Opens the archive in the entry of an in_place or streaming step: its level,
// with a reader at its first byte; none when it cannot be opened.
NestedLevel* nested_open(NestedListing& listing, const NestedPlace& place, Reader& parent,
                         const EntryFacts& facts, NestedStep step);

// A nested archive's walk has ended: its messages, as for any archive.
void nested_finish(NestedListing& listing, NestedLevel& level, WalkProgress& progress);

// Closes the level nested_open gave. For a streaming step, the bytes of the
// entry's data the level took from its parent, the parent's walk to pass
// the rest (the data's length set in `facts` when the deflate stream showed
// it); 0 otherwise.
std::uint64_t nested_close(NestedListing& listing, NestedLevel& level, EntryFacts& facts);

template <typename Sink>
void nested_walk_level(NestedLevel& level, Sink& sink, const WalkOptions& options);

// The entries of the archive at `place`, each followed by the entries of the
// archive it holds.
template <typename Sink>
void nested_walk_entries(Reader& reader, Sink& sink, const WalkOptions& options,
                         const NestedPlace& place, WalkProgress& progress)
{
    NestedListing& listing = *options.nested;
    EntryFacts facts;
    while (walk_next_fields(reader, options, place.path, progress, facts)) {
        const NestedStep step = nested_step(listing, place, reader, facts, progress.data_pending);
        if (step == NestedStep::streaming) {
            nested_mark(place, facts);
            sink_entry(sink, facts);
            std::uint64_t passed = 0;
            if (NestedLevel* level = nested_open(listing, place, reader, facts, step)) {
                nested_walk_level(*level, sink, options);
                passed = nested_close(listing, *level, facts);
            }
            walk_pass_data(reader, progress, facts, passed);
            continue;
        }
        walk_pass_data(reader, progress, facts, 0);
        nested_mark(place, facts);
        sink_entry(sink, facts);
        if (step != NestedStep::in_place) {
            nested_tell(listing, place, facts, step);
        } else if (NestedLevel* level = nested_open(listing, place, reader, facts, step)) {
            nested_walk_level(*level, sink, options);
            nested_close(listing, *level, facts);
        }
    }
}

template <typename Sink>
void nested_walk_level(NestedLevel& level, Sink& sink, const WalkOptions& options)
{
    WalkProgress progress = walk_start();
    nested_walk_entries(level.reader, sink, options, level.place, progress);
    nested_finish(*options.nested, level, progress);
}

// walk_into with the nested listing.
template <typename Sink>
WalkResult nested_walk_into(Reader& reader, Sink& sink, const WalkOptions& options,
                            std::string_view path)
{
    NestedPlace top;
    nested_start(*options.nested, reader, path, top);
    sink_archive_begins(sink, path);
    WalkProgress progress = walk_start();
    nested_walk_entries(reader, sink, options, top, progress);
    walk_finish(reader, path, progress);
    nested_end(*options.nested, progress.result);
    sink_archive_ends(sink, progress.result);
    return progress.result;
}
