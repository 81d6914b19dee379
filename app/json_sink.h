// JSON sink: JSON Lines on plain output, one object per entry as soon as it
// is known and one per archive when its walk ends. Names are written as
// decoded (decoded_name.h), never replaced: a UTF-8 name flagged as such but
// not valid UTF-8 gets U+FFFD for each stray byte and "name_hex" with all
// its bytes, and so does a name decoded from the set of -O (name_charset.h)
// with bytes not valid in it; such a name also gets "charset". Every character that the other
// forms show as "?" (name_shown_char of names.h) is written as a \u escape, a surrogate pair past
// U+FFFF, so that the lines are safe to show and still read back as the same strings. The main
// flow picks it for --json; the walk calls it as it calls every sink (sinks.h).
#pragma once

#include "app/decoded_name.h"
#include "app/entry_details.h"
#include "app/entry_facts.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

// `bytes` read as UTF-8 (stray bytes as U+FFFD) as a JSON string with its
// quotes: how paths are written.
std::string json_string_of_path(std::string_view bytes);

// A name as a JSON string with its quotes, decoded as entry names are.
std::string json_string_of_name(const DecodedName& name);

// How the walk of an archive ended, as the archive record says it.
std::string_view json_end_name(WalkEnd end);

struct JsonSink {
    std::string archive; // the archive's path as a JSON string
    std::string charset; // the set of -O as a JSON string; empty without it
    ListedTotals totals; // of the archive being walked
};

void sink_archive_begins(JsonSink& sink, std::string_view path);
void sink_entry(JsonSink& sink, const EntryFacts& facts);
void sink_archive_ends(JsonSink& sink, const WalkResult& result);
void sink_before_wait(JsonSink& sink);
