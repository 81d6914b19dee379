#include "tui/window_sinks.h"

#include "model/model.h"
#include "out/entry_line.h"
#include "out/short_form.h"
#include "tui/window_session.h"

#include <algorithm>
#include <cstring>

// A full list keeps no more entries, so the window sinks build nothing for
// them: the walk's count of entries tells the main flow how many were left
// out.

void sink_archive_begins(WindowShortSink&, std::string_view) {}

void sink_archive_begins(WindowLongSink& sink, std::string_view path)
{
    sink.marks.push_back(ArchiveMark{model_count() + 1, name_display_cp437(path)});
}

void sink_archive_begins(WindowVerboseSink& sink, std::string_view path)
{
    sink.marks.push_back(ArchiveMark{model_count() + 1, name_display_cp437(path)});
}

// The name in 14 cells over blanks, then the tail; the entry's fields go
// into the model beside the line the list took.
void sink_entry(WindowShortSink& sink, const EntryFacts& facts)
{
    if (string_list_full(sink.list)) {
        window_session_count(sink.entries);
        return;
    }
    const std::size_t indent = short_form_indent(facts);
    const std::size_t width = entry_name_width - indent;
    // The 38 characters are written where the list keeps them.
    char* line = string_list_append_room(sink.list, entry_line_width);
    if (line != nullptr) {
        std::memset(line, ' ', entry_name_width);
        if (facts.name_printable) {
            name_copy_printable(facts.name.data(), std::min(facts.name.size(), width),
                                line + indent);
        } else {
            const ShortName name = short_form_name(facts);
            name_to_cp437(name.bytes, name.encoding, reinterpret_cast<std::uint8_t*>(line + indent),
                          width);
        }
        entry_line_tail(line + entry_name_width, facts.uncompressed_size, facts.uncompressed_known,
                        facts.mod_date, facts.mod_time);
        model_append(facts);
    }
    window_session_count(sink.entries);
}

// The long and verbose windows keep the entry alone: their rows are
// formatted from the model when they are drawn.
static void keep_entry(const EntryFacts& facts, std::uint64_t& entries)
{
    if (model_count() < string_list_max_items) {
        model_append(facts);
    }
    window_session_count(entries);
}

void sink_entry(WindowLongSink& sink, const EntryFacts& facts)
{
    keep_entry(facts, sink.entries);
}

void sink_entry(WindowVerboseSink& sink, const EntryFacts& facts)
{
    keep_entry(facts, sink.entries);
}

void sink_entry_passed_over(WindowShortSink& sink)
{
    window_session_count(sink.entries);
}

void sink_entry_passed_over(WindowLongSink& sink)
{
    window_session_count(sink.entries);
}

void sink_entry_passed_over(WindowVerboseSink& sink)
{
    window_session_count(sink.entries);
}

void sink_archive_ends(WindowShortSink&, const WalkResult&) {}
void sink_archive_ends(WindowLongSink&, const WalkResult&) {}
void sink_archive_ends(WindowVerboseSink&, const WalkResult&) {}

bool sink_before_wait(WindowShortSink& sink)
{
    return window_session_wait(sink.entries);
}

bool sink_before_wait(WindowLongSink& sink)
{
    return window_session_wait(sink.entries);
}

bool sink_before_wait(WindowVerboseSink& sink)
{
    return window_session_wait(sink.entries);
}
