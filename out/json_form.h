// JSON sink: JSON Lines on plain output, one object per entry as soon as it
// is known and one per archive when its walk ends. Names are written as
// decoded (decoded_name.h), never replaced: a UTF-8 name flagged as such but
// not valid UTF-8 gets U+FFFD for each stray byte and "name_hex" with all
// its bytes, and so does a name decoded from the set of -O (name_charset.h)
// with bytes not valid in it; such a name also gets "charset". Every character that the other
// forms show as "?" (name_shown_char of names.h) is written as a \u escape, a surrogate pair past
// U+FFFF, so that the lines are safe to show and still read back as the same strings. An entry's
// "modified" is its DOS time as written; "mtime" (with "mtime_source") the time of an extra field,
// in UTC, where it has one (entry_times.h). An entry listed from its central record alone (a
// remote archive) says so: "source":"central". The forms' table (cli/forms.h) makes it for
// --json; the check's report writes its archive record through it too.
#pragma once

#include "names/decoded_name.h"
#include "out/entry_details.h"
#include "out/json_text.h"
#include "zip/entry_facts.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A count that an archive record carries after its own: the check's
// problems and notes. The key is written as it is: a plain word.
struct JsonCount {
    std::string_view key;
    std::uint64_t value;
};

// Writes the archive record to plain output:
// {"type":"archive","archive":ARCHIVE,"entries":N,"size":N,"compressed":N,
// "end":"closed"|...,"skipped":N}, with ,"KEY":N for each of `more`, then
// "superseded" (the older copies listed) and "comment" (its text) or
// "comment_hex" (its bytes, when it is no text, archive_comment.h) where the
// archive has them and the walk read them, before the closing brace.
// `archive` is the path already as a JSON string.
void json_archive_record(std::string_view archive, const ListedTotals& totals,
                         const WalkResult& result, std::span<const JsonCount> more = {});

struct JsonSink {
    std::string archive; // the archive's path as a JSON string
    std::string head;    // what every entry's line starts with, through "name":"
    std::string charset; // the set of -O as a JSON string; empty without it
    ListedTotals totals; // of the archive being walked
};

void sink_archive_begins(JsonSink& sink, std::string_view path);
void sink_entry(JsonSink& sink, const EntryFacts& facts);
void sink_archive_ends(JsonSink& sink, const WalkResult& result);
bool sink_before_wait(JsonSink& sink);
