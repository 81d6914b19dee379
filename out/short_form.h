// Short form (-s): the 38-character lines, the name cut to 14 columns, to
// plain output; and the name and indent the 38-character lines of the short
// window take too. The run's sink calls its operations (cli/forms.h).
#pragma once

#include "names/names.h"
#include "zip/entry_facts.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The 38-character lines read at most this much of a name, in the encoding
// judged on the whole name.
constexpr std::size_t short_name_limit = 254;

// The bytes of the name a 38-character line reads, and how.
struct ShortName {
    std::span<const std::uint8_t> bytes;
    NameEncoding encoding;
};

ShortName short_form_name(const EntryFacts& facts);

// A nested entry's own name stands one blank further in per level of depth,
// within the same 14 columns: the blanks before it.
std::size_t short_form_indent(const EntryFacts& facts);

struct PlainShortSink {
};

void sink_archive_begins(PlainShortSink& sink, std::string_view path);
void sink_entry(PlainShortSink& sink, const EntryFacts& facts);
void sink_archive_ends(PlainShortSink& sink, const WalkResult& result);
// Before a read of a stream that may wait: what is written so far goes out.
bool sink_before_wait(PlainShortSink& sink);
