// Verbose sinks: every fact of the local header on one line per entry (size,
// compressed size, the space saved, method, date and time, CRC-32, the marks
// E, D, U and Z, the whole name), in the long window's list or to plain
// output; plain output adds each archive's totals and, after several
// archives, their sum. The main flow picks one of them for -v; the walk
// calls it as it calls every sink (sinks.h).
#pragma once

#include "out/entry_details.h"
#include "runtime/string_list.h"
#include "tui/long_window.h"
#include "zip/entry_facts.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// Room for the line's head, everything before the name, at its widest.
constexpr std::size_t verbose_head_capacity = 128;

// The space saved as "N%", rounded half to even, right-aligned in 4; "-"
// when the size is 0 or `known` is false. Returns the bytes written (room
// for 32).
std::size_t verbose_ratio(char* out, std::uint64_t compressed, std::uint64_t size, bool known);

// The head of the line of `facts`, up to the blank before the name, at
// `out` (verbose_head_capacity bytes); returns its length.
std::size_t verbose_line_head(char* out, const EntryFacts& facts);

// The totals line: sizes, the space saved and "N entries", then " in N
// archives" when `archives` is not 0. Returns its length (room for 160).
std::size_t verbose_totals_line(char* out, const ListedTotals& totals, std::uint64_t archives);

// The verbose lines, cut to a Text, into the window's list, and where each
// archive's lines start.
struct WindowVerboseSink {
    StringList* list;
    std::vector<ArchiveMark> marks;
    std::uint64_t entries = 0;
};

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

void sink_archive_begins(WindowVerboseSink& sink, std::string_view path);
void sink_archive_begins(PlainVerboseSink& sink, std::string_view path);
void sink_entry(WindowVerboseSink& sink, const EntryFacts& facts);
void sink_entry(PlainVerboseSink& sink, const EntryFacts& facts);
void sink_archive_ends(WindowVerboseSink& sink, const WalkResult& result);
void sink_archive_ends(PlainVerboseSink& sink, const WalkResult& result);
void sink_before_wait(WindowVerboseSink& sink);
void sink_before_wait(PlainVerboseSink& sink);

// After the last archive: the sum of all, when there was more than one.
void sink_run_ends(PlainVerboseSink& sink);
