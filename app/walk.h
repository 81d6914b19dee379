// Archive walk: lists one ZIP archive from its local file headers, one entry
// line per entry, into the window's list or straight to plain output. It
// reads the archive from its first byte forward only, never decompresses and
// never reads the central directory; on a regular file it seeks over data,
// on a stream it reads through it. The main flow configures it once, before
// the first walk, and calls it for every archive; its messages name the
// archive (see messages.h).
#pragma once

#include "runtime/files.h"
#include "runtime/string_list.h"

#include <cstdint>
#include <string_view>

// Where the lines go and how they look, chosen before the first walk.
struct WalkSettings {
    StringList* list; // the window's list (code page 437); nullptr: plain output (UTF-8)
    bool long_form;   // the long line with the whole name
    bool recover;     // search on past records that are no local header
};

enum class WalkEnd : std::uint8_t {
    closed,            // a central directory or another closing record ended it
    cut_off,           // the file ended before any closing record
    not_archive,       // the file ended before its first record was whole
    invalid_signature, // a record that is no ZIP record
    not_opened,        // walk_archive only: the file could not be opened
};

struct WalkResult {
    std::uint32_t lines; // entry lines built, stored in the list or not
    WalkEnd end;
    bool damaged; // the recovery search skipped bytes after an entry
};

void walk_configure(const WalkSettings& settings);

// Walks the archive open on `handle` (left open). Messages name it `shown_path`.
WalkResult walk_handle(FileHandle handle, ArchiveSource source, std::string_view shown_path);

// Opens `path` as a regular file and walks it: 0 lines and not_opened when it
// cannot be opened, with no message.
WalkResult walk_archive(const char* path);

// Whether the walk lists the archive whole: it ended at a closing record
// and nothing was skipped.
bool walk_listed_whole(const WalkResult& result);
