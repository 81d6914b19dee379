#include "tui/window_sinks.h"

#include "out/entry_line.h"
#include "out/entry_path.h"
#include "out/short_form.h"
#include "out/verbose_form.h"
#include "runtime/text.h"
#include "tui/name_store.h"
#include "tui/window_session.h"

#include <algorithm>
#include <cstring>

static std::uint8_t* cells(Text& line, std::size_t at)
{
    return reinterpret_cast<std::uint8_t*>(line.chars + at);
}

void sink_archive_begins(WindowShortSink&, std::string_view) {}

void sink_archive_begins(WindowLongSink& sink, std::string_view path)
{
    sink.marks.push_back(ArchiveMark{string_list_count(sink.list) + 1u, name_display_cp437(path)});
}

void sink_archive_begins(WindowVerboseSink& sink, std::string_view path)
{
    sink.marks.push_back(ArchiveMark{string_list_count(sink.list) + 1u, name_display_cp437(path)});
}

// A full list stores no more lines, so the window sinks build none: the
// walk's count of entries tells the main flow how many were left out.

// The name in 14 cells over blanks, then the tail.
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
    }
    window_session_line_added(sink.list, facts, indent, entry_name_width - indent, true, false,
                              sink.entries);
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

// The head, then as much of the whole path as a Text holds.
// The head, then as much of the whole path as a Text holds.
void sink_entry(WindowLongSink& sink, const EntryFacts& facts)
{
    if (string_list_full(sink.list)) {
        window_session_count(sink.entries);
        return;
    }
    Text line;
    const std::size_t head = long_line_head_of(line.chars, facts);
    const std::size_t name = entry_path_to_cp437(facts, cells(line, head), text_capacity - head);
    string_list_append_chars(sink.list, line, static_cast<std::uint16_t>(head + name));
    window_session_line_added(sink.list, facts, head, text_capacity - head, false, true,
                              sink.entries);
}

// The head, then as much of the name as a Text holds.
// The head, then as much of the name as a Text holds.
void sink_entry(WindowVerboseSink& sink, const EntryFacts& facts)
{
    // A full list stores no more lines: none is built.
    if (string_list_full(sink.list)) {
        window_session_count(sink.entries);
        return;
    }
    Text line;
    const std::size_t head = verbose_line_head(line.chars, facts);
    const std::size_t name = entry_path_to_cp437(
        facts, reinterpret_cast<std::uint8_t*>(line.chars + head), text_capacity - head);
    string_list_append_chars(sink.list, line, static_cast<std::uint16_t>(head + name));
    window_session_line_added(sink.list, facts, head, text_capacity - head, false, true,
                              sink.entries);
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
