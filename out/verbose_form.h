// Verbose form (-v): every fact of the local header on one line per entry
// (size, compressed size, the space saved on the data alone, method, the
// time shown to the second, CRC-32, the marks E, D, U and Z, the whole name)
// to plain output, each archive's totals after its lines (and the archive's
// comment, where the walk read it) and, after several archives, their sum;
// and the head of the line, which the long window's verbose lines take too.
// The run's sink calls its operations (cli/forms.h).
#pragma once

#include "out/entry_details.h"
#include "zip/entry_facts.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Room for the line's head, everything before the name, at its widest.
constexpr std::size_t verbose_head_capacity = 128;

// The head of the line of `facts`, up to the blank before the name, at
// `out` (verbose_head_capacity bytes); returns its length.
std::size_t verbose_line_head(char* out, const EntryFacts& facts);

// The verbose lines with the whole name to plain output, each archive's
// followed by its totals; with `headings`, under a line of its path and ":",
// a blank line between archives.
struct PlainVerboseSink {
    bool headings;
    bool heading_written;
    ListedTotals archive; // of the archive being walked
    ListedTotals all;
    std::uint64_t archives;
};

void sink_archive_begins(PlainVerboseSink& sink, std::string_view path);
void sink_entry(PlainVerboseSink& sink, const EntryFacts& facts);
void sink_archive_ends(PlainVerboseSink& sink, const WalkResult& result);
// Before a read of a stream that may wait: what is written so far goes out.
bool sink_before_wait(PlainVerboseSink& sink);

// After the last archive: the sum of all, when there was more than one.
void sink_run_ends(PlainVerboseSink& sink);
