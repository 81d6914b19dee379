// Progress line: how a remote read is getting on, as figures (the bytes
// received, the requests made, the rate) and, while the read takes longer
// than half a second and the line is allowed (standard error a terminal, no
// window open), as one line on standard error, written over in place and
// erased when the read ends, and before any message or plain output goes to
// the terminal, so that nothing lands on it. One record for the run: the
// remote walk begins, ticks and ends it; messages and plain output erase it;
// a window may read the figures for its edge.
#pragma once

#include "platform/http_types.h"

#include <cstdint>
#include <string>
#include <string_view>

// How long a read goes before the line shows, and how often it is written.
constexpr std::int64_t progress_after_ms = 500;
constexpr std::int64_t progress_every_ms = 100;

struct ProgressFigures {
    std::uint64_t bytes;            // of bodies received
    std::uint64_t requests;         // made, redirects among them
    std::uint64_t bytes_per_second; // since the read began
    std::int64_t elapsed_ms;
};

// Where the figures come from: a client's counters (http_counters), read
// through `context`.
using ProgressCounters = HttpCounters (*)(const void* context);

// A read of the archive `shown` (its URL as messages show it) begins: the
// clock starts. With `line_allowed` the line may show.
void progress_begin(std::string_view shown, ProgressCounters counters, const void* context,
                    bool line_allowed);

// The figures now; all 0 when no read runs.
ProgressFigures progress_figures();

// While a read runs: writes the line anew when it is due.
void progress_tick();

// Erases the line if it shows; the next tick writes it again. Before
// a message.
void progress_erase();
// The same before plain output, where that goes to a terminal too.
void progress_before_output();

// The read has ended: the line is erased and the figures forgotten.
void progress_end();

// "3.1 MB received, 2 requests, 12.4 MB/s": the figures as the line says
// them, in units of 1,000.
std::string progress_text(const ProgressFigures& figures);

// "12,345,678": a count with its thousands apart, as the notes give them.
std::string progress_grouped(std::uint64_t value);

// The line for `figures` in at most `columns` - 1 columns: "zipshow: URL:
// FIGURES", the URL cut short in its middle where the room asks for it, or
// the figures alone where even that does not fit.
std::string progress_line_text(std::string_view shown, const ProgressFigures& figures,
                               std::size_t columns);
