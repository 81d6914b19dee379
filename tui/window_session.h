// Window session: the window of a run on a terminal, from before the first
// walk to its closing. It holds the messages back, and opens the window when
// the walk ends or 150 ms after the session began, whichever comes first;
// from then on lines join the list as they come and the keys work while the
// walk goes on. The walk is never left for a thread: on a regular file the
// window sinks look in every so many entries (the clock, then the keys
// without waiting); before a read that may wait on a stream they ask the
// session to wait, and it waits on the keyboard and the stream together in
// one poll, answering keys until the stream can be read. A key that closes
// the window while the walk goes on ends the walk: the session says so, and
// the main flow ends the run. The main flow begins it, names each source and
// finishes it; the window sinks look and wait.
#pragma once

#include "runtime/string_list.h"
#include "runtime/text.h"
#include "tui/long_window.h"
#include "zip/entry_facts.h"

#include <cstdint>
#include <vector>

// The window opens this long after the session began, if the walk has not
// ended before.
constexpr std::int64_t window_open_after_ms = 150;
// While lines arrive, the window is brought up to date at most this often.
constexpr std::int64_t window_paint_every_ms = 40;
// The window sinks look in every this many entries (a power of two); a look
// reads the clock, and asks the keyboard at most this often.
constexpr std::uint64_t window_look_entries = 256;
constexpr std::int64_t window_keys_every_ms = 10;

// The short window's entries have their lines in `list`; the long window's
// are the model's alone. The session empties the model as it begins.
struct WindowSessionStart {
    StringList* list;
    bool long_form;
    Text title;                                      // the short window's title
    const std::vector<ArchiveMark>* marks;           // the long window's titles
    const bool* run_failed;                          // the main flow's outcome so far
    LongRowHead long_head = LongRowHead::long_lines; // the long window's rows
};

// Where the walk reads from: the descriptor, whether it is a stream, and
// where the reader keeps its count of the bytes read (the offset of its
// buffer's start, and how far the buffer is filled), as reader.h has them.
struct SessionSource {
    int fd;
    bool stream;
    const std::uint64_t* read_base;
    const std::uint32_t* read_end;
    // A remote archive: its bytes received, requests and rate are
    // progress_figures() (out/progress_line.h), for the edge to show.
    bool remote = false;
};

// Holds the messages and starts the clock. Nothing is shown yet.
void window_session_begin(const WindowSessionStart& start);

// The walk of a source begins (a source whose fd is -1: it has ended).
void window_session_source(const SessionSource& source);

// From the window sinks every window_look_entries entries, `entries` walked
// so far: opens the window when it is time, answers the keys that wait and
// brings the window up to date. Never waits.
void window_session_look(std::uint64_t entries);

// What a window sink does with each entry, once it has kept it: `entries`
// counts it, with a look every window_look_entries; also for an entry that
// a full list has no room for.
inline void window_session_count(std::uint64_t& entries)
{
    if ((++entries & (window_look_entries - 1)) == 0) {
        window_session_look(entries);
    }
}

// While a request of a remote read runs, no entry coming meanwhile (from
// its progress, at least once a second): window_session_look with the
// entries counted so far. False when a key closed the window, and the read
// is to stop.
bool window_session_remote_look();

// Whether the walk reads a remote archive now (SessionSource::remote).
bool window_session_remote();

// From the window sinks before a read that may wait on the stream: waits on
// the keyboard and the stream together, until the stream can be read; false
// when the window was closed meanwhile, and the walk is to end.
bool window_session_wait(std::uint64_t entries);

// Whether a key closed the window while the walk went on.
bool window_session_closing();

// After that: says when the list was full, closes the window, puts the
// terminal back and writes the messages held; the run's exit status (2 when
// the list was full or the run had failed so far, else 0).
int window_session_end_early();

// After the last walk, `lines_built` lines in all: says when the list was
// full, opens the window if it is not open and `show` allows, runs its keys
// until it is closed, puts the terminal back and writes the messages held.
// True when the list was full.
bool window_session_finish(std::uint64_t lines_built, bool show);

// Whether the session runs (between begin and finish).
bool window_session_active();
