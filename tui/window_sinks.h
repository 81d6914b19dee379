// Window sinks: the forms of the listing as the windows keep them. The short
// window's 38-character lines, the long window's long or verbose lines, cut
// to a Text, go into the window's list, each with its whole name in the
// name store beside it; every entry counts for the window session, which
// looks at the keys as they come and waits on a stream with them. The run's
// sink calls their operations (cli/forms.h).
#pragma once

#include "runtime/string_list.h"
#include "tui/long_window.h"
#include "zip/entry_facts.h"

#include <cstdint>
#include <string_view>
#include <vector>

struct WindowShortSink {
    StringList* list;
    std::uint64_t entries = 0;
};

// With where each archive's lines start, for the long window's title.
struct WindowLongSink {
    StringList* list;
    std::vector<ArchiveMark> marks;
    std::uint64_t entries = 0;
};

struct WindowVerboseSink {
    StringList* list;
    std::vector<ArchiveMark> marks;
    std::uint64_t entries = 0;
};

void sink_archive_begins(WindowShortSink& sink, std::string_view path);
void sink_archive_begins(WindowLongSink& sink, std::string_view path);
void sink_archive_begins(WindowVerboseSink& sink, std::string_view path);
void sink_entry(WindowShortSink& sink, const EntryFacts& facts);
void sink_entry(WindowLongSink& sink, const EntryFacts& facts);
void sink_entry(WindowVerboseSink& sink, const EntryFacts& facts);
// An entry a member filter kept out still counts for the window session.
void sink_entry_passed_over(WindowShortSink& sink);
void sink_entry_passed_over(WindowLongSink& sink);
void sink_entry_passed_over(WindowVerboseSink& sink);
void sink_archive_ends(WindowShortSink& sink, const WalkResult& result);
void sink_archive_ends(WindowLongSink& sink, const WalkResult& result);
void sink_archive_ends(WindowVerboseSink& sink, const WalkResult& result);
// Before a read of a stream that may wait: the session waits on the stream
// and the keys together; false when the window was closed meanwhile.
bool sink_before_wait(WindowShortSink& sink);
bool sink_before_wait(WindowLongSink& sink);
bool sink_before_wait(WindowVerboseSink& sink);
