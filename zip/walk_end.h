// Walk end: where the walk of a regular file stops, checked against the
// archive's last end record (central_tail.h), read once when the walk first
// meets a central header or an end record. The walk ends there when that is
// the directory the end record names; it goes on past an older directory
// when the last one names the local headers after it where they stand (the
// archive was updated in place), and into a second archive glued on when
// its offsets are shifted by where that archive begins. At the end, what was
// listed is held against the last directory: entries it does not name that
// a later copy of the same name replaces are superseded; anything else is
// damage. The end record's comment is kept for the forms: from that tail,
// or as a stream's walk reads on to its end record. No state but the record
// of one walk (WalkEnding), which the walk owns.
#pragma once

#include "zip/central_directory.h"
#include "zip/central_tail.h"
#include "zip/diagnostic.h"
#include "zip/entry_facts.h"
#include "zip/reader.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// An older central directory the walk passed: its records and end record.
struct OlderDirectory {
    std::uint64_t start;
    std::uint64_t end;
};

// An entry listed that a later one of the same name replaces.
struct SupersededEntry {
    std::string name; // shown safely
    std::uint64_t offset;
};

// On a stream: an entry listed, by its offset and where its name field
// stands in WalkEnding::listed_names.
struct StreamEntry {
    std::uint64_t offset;
    std::uint64_t name_at;
    std::uint16_t name_length;
};

struct WalkEnding {
    bool tail_read;
    ArchiveTail tail;
    std::vector<std::uint8_t> tail_bytes;
    bool final_met;        // the walk stopped at the directory the end record names
    bool cut_in_directory; // a central header with no end record after it
    bool damage;           // stopped at a directory the end record does not account for
    bool glued;            // went on into a second archive
    std::uint64_t entries_before_glue;
    std::vector<OlderDirectory> older;
    std::uint64_t zeros_before_final; // zero bytes passed before the last directory
    std::vector<SupersededEntry> superseded;
    // On a stream, where the directory is read as it comes: the last one read,
    // where the bytes after the directory before it began, and the entries
    // listed (their names kept up to a bound) for the account at the end.
    CentralDirectory stream_directory;
    std::uint64_t after_older;
    std::vector<StreamEntry> listed;
    std::vector<std::uint8_t> listed_names;
    bool listed_whole; // every entry's name was kept
    // The archive comment, where the walk read the last end record: from the
    // tail of a regular file, or where the walk of a stream read on to it.
    bool comment_read;
    std::span<const std::uint8_t> comment;
};

void walk_end_reset(WalkEnding& ending);

// The comment of the archive whose walk gave `result`, into *comment; false
// when the walk did not read its end record.
inline bool walk_end_comment(const WalkResult& result, std::span<const std::uint8_t>* comment)
{
    if (result.ending == nullptr || !result.ending->comment_read) {
        return false;
    }
    *comment = result.ending->comment;
    return true;
}

// On a regular file: its tail read, if the walk has not read it yet, for
// its comment.
void walk_end_read_tail(const Reader& reader, WalkEnding& ending);

// On a stream whose walk ended at a closing record at the reader's
// position: reads on over the closing records to the end record and keeps
// its comment; the stream after it is left unread.
void walk_end_stream_comment(Reader& reader, WalkEnding& ending);

// The comment a read of the directory forward (central.h) kept, as the
// walk's.
void walk_end_take_comment(WalkEnding& ending, std::span<const std::uint8_t> comment);

// What the walk does at a closing record at the reader's position.
enum class ClosingMet : std::uint8_t {
    end,   // the walk ends here
    go_on, // past an older directory or into a glued archive: the reader is on its next header
};

// A central header or end record (`signature`) at the reader's position, in
// the walk of a regular file that has listed `result.entries` entries.
ClosingMet walk_end_closing(Reader& reader, WalkEnding& ending, std::uint32_t signature,
                            const WalkResult& result, Diagnostics& diagnostics);

// The same on a stream, whose directory is read as it comes: its records and
// end records read on, and the walk goes on when a local header follows them.
ClosingMet walk_end_stream_closing(Reader& reader, WalkEnding& ending);

// On a stream: keeps the entry the walk just listed, for the account.
void walk_end_keep(WalkEnding& ending, std::uint64_t offset, std::span<const std::uint8_t> name);

// The account of a stream's walk at its end: as on a file, from the
// directories read as they came.
void walk_end_stream_account(WalkEnding& ending, WalkResult& result, Diagnostics& diagnostics);

// A record that is no ZIP record, past an older directory: when zero bytes
// run from the reader's position to the last directory, the reader is moved
// there and true; else false, the reader left where it was.
bool walk_end_zeros(Reader& reader, WalkEnding& ending);

// An entry the walk listed: its local header's offset and its name field.
struct ListedEntry {
    std::uint64_t offset;
    std::span<const std::uint8_t> name;
};

// The account of a walk that passed an older directory, given every entry
// it listed and the last directory read whole: the superseded entries, and
// the diagnostics that say what was passed, or the damage line.
void walk_end_account(WalkEnding& ending, std::span<const ListedEntry> listed,
                      CentralDirectory& directory, WalkResult& result, Diagnostics& diagnostics);

// The account of a walk that stopped at the last directory without passing
// one: the damage line when its end record counts other entries than were
// listed, or when the walk stopped where the end record names no directory;
// "cut off in its central directory" when no end record followed.
void walk_end_counts(WalkEnding& ending, WalkResult& result, Diagnostics& diagnostics);
