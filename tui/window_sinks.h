// Window sinks: the forms of the listing as the windows keep them. Every
// entry a window keeps goes into the model (model/model.h); the short
// window's 38-character line goes into the window's string list beside it,
// the long window's long or verbose lines are formatted from the model as
// they are drawn. Every entry counts for the window session, which looks at
// the keys as they come and waits on a stream with them. The run's sink
// calls their operations (cli/forms.h).
#pragma once

#include "runtime/string_list.h"
#include "tui/long_window.h"
#include "zip/entry_facts.h"

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <vector>

struct WindowShortSink {
    StringList* list;
    std::uint64_t entries = 0;
};

// With where each archive's entries start, for the long window's title. The
// long window keeps as many entries as a string list holds lines, 65,535.
struct WindowLongSink {
    std::vector<ArchiveMark> marks;
    std::uint64_t entries = 0;
};

struct WindowVerboseSink {
    std::vector<ArchiveMark> marks;
    std::uint64_t entries = 0;
};

// Whether `Sink` is one of the window's: the walk asks it whether a key
// closed the window (cli/archive_walk.h).
template <typename Sink>
constexpr bool window_sink =
    std::is_same_v<Sink, WindowShortSink> || std::is_same_v<Sink, WindowLongSink> ||
    std::is_same_v<Sink, WindowVerboseSink>;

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
