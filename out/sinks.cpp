/*
 * Makes the sink for the chosen form of output and carries out what a walk asks of it: an archive
 * begins, an entry is found, a read may wait, the archive ends. OutputSink holds one of several
 * forms, and std::visit picks the overload for the one inside. Window forms put code page 437
 * lines in a StringList and keep the window session's count of entries going, even for entries
 * that get no line. Plain forms build UTF-8 lines directly in the shared output buffer.
 */
#include "out/sinks.h"

#include "names/names.h"
#include "out/entry_line.h"
#include "out/entry_path.h"
#include "out/plain_output.h"
#include "runtime/text.h"
#include "tui/name_store.h"
#include "tui/window_session.h"

#include <algorithm>
#include <cstring>
#include <string>

// The 38-character forms read at most this much of a name, in the encoding
// judged on the whole name.
constexpr std::size_t short_name_limit = 254;

namespace
{

// A view into the entry's own name, not a copy, so it is good only as long as the facts it came
// from.
struct ShortName {
    std::span<const std::uint8_t> bytes;
    NameEncoding encoding;
};

} // namespace

// Only the bytes are cut, never the evidence for the encoding: a 300-byte name is read up to byte
// 254, but in the encoding found from the full facts.
static ShortName short_name(const EntryFacts& facts)
{
    if (facts.name.size() <= short_name_limit) {
        return {facts.name, entry_name_encoding(facts)};
    }
    const std::span<const std::uint8_t> cut = facts.name.first(short_name_limit);
    return {cut, entry_name_encoding(facts)};
}

static std::uint8_t* cells(Text& line, std::size_t at)
{
    return reinterpret_cast<std::uint8_t*>(line.chars + at);
}

OutputSink sink_for_window(StringList* list, bool long_form)
{
    // The name store is shared state, so making a window sink resets it; no sink for an earlier
    // window list should still be in use.
    name_store_reset();
    if (long_form) {
        return OutputSink{WindowLongSink{list, {}, 0}};
    }
    return OutputSink{WindowShortSink{list, 0}};
}

OutputSink sink_for_plain(bool long_form, bool headings)
{
    if (long_form) {
        // No heading has been written yet, so the first one comes without a blank line before it.
        return OutputSink{PlainLongSink{headings, false}};
    }
    return OutputSink{PlainShortSink{}};
}

OutputSink sink_for_check(CheckState* state)
{
    return OutputSink{CheckSink{state}};
}

// The choice is made at compile time, so a form without `marks` still compiles. A form that wraps
// another in `inner` is searched inward, and one with neither gives an empty span. The span looks
// into the sink's vector, and adding a mark may move the elements it points to.
template <typename Sink> static std::span<const ArchiveMark> marks_of(const Sink& sink)
{
    if constexpr (requires { sink.marks; }) {
        return sink.marks;
    } else if constexpr (requires { sink.inner; }) {
        return marks_of(sink.inner);
    } else {
        return {};
    }
}

std::span<const ArchiveMark> sink_marks(const OutputSink& sink)
{
    return std::visit([](const auto& form) { return marks_of(form); }, sink.form);
}

// Searches as marks_of does, but gives the vector itself, or null where there is none. Unlike the
// span, this pointer still sees the marks after the vector has grown, as long as the sink stays in
// place.
template <typename Sink> static const std::vector<ArchiveMark>* mark_list_of(const Sink& sink)
{
    if constexpr (requires { sink.marks; }) {
        return &sink.marks;
    } else if constexpr (requires { sink.inner; }) {
        return mark_list_of(sink.inner);
    } else {
        return nullptr;
    }
}

const std::vector<ArchiveMark>* sink_mark_list(const OutputSink& sink)
{
    return std::visit([](const auto& form) { return mark_list_of(form); }, sink.form);
}

void sink_archive_begins(WindowShortSink&, std::string_view) {}

void sink_archive_begins(WindowLongSink& sink, std::string_view path)
{
    // The mark names the line the archive's first entry will take, counted from 1: with 10 lines
    // in the list it is 11. It must therefore be added before any of the archive's entries.
    sink.marks.push_back(ArchiveMark{string_list_count(sink.list) + 1u, name_display_cp437(path)});
}

void sink_archive_begins(PlainShortSink&, std::string_view) {}

void sink_archive_begins(PlainLongSink& sink, std::string_view path)
{
    if (sink.headings) {
        plain_output_heading(path, &sink.heading_written);
    }
}

// A full list stores no more lines, so the window sinks build none: the
// walk's count of entries tells the main flow how many were left out.

// A nested entry's own name stands one blank further in per level of depth,
// within the same 14 columns.
static std::size_t short_indent(const EntryFacts& facts)
{
    // The limit keeps `entry_name_width - indent` from wrapping below zero: depth 3 leaves 11
    // columns for the name, and depth 20 counts as 14 and leaves none.
    const std::size_t depth = entry_depth(facts);
    return depth < entry_name_width ? depth : entry_name_width;
}

// The name in 14 cells over blanks, then the tail.
void sink_entry(WindowShortSink& sink, const EntryFacts& facts)
{
    // The entry is still counted, so the session's figure goes on rising after the list has
    // stopped.
    if (string_list_full(sink.list)) {
        window_session_count(sink.entries);
        return;
    }
    const std::size_t indent = short_indent(facts);
    const std::size_t width = entry_name_width - indent;
    // The 38 characters are written where the list keeps them.
    char* line = string_list_append_room(sink.list, entry_line_width);
    if (line != nullptr) {
        // Only the 14 name cells are blanked, which covers both the indent and the space after a
        // short name; entry_line_tail writes from cell 14 on.
        std::memset(line, ' ', entry_name_width);
        if (facts.name_printable) {
            name_copy_printable(facts.name.data(), std::min(facts.name.size(), width),
                                line + indent);
        } else {
            const ShortName name = short_name(facts);
            name_to_cp437(name.bytes, name.encoding, reinterpret_cast<std::uint8_t*>(line + indent),
                          width);
        }
        entry_line_tail(line + entry_name_width, facts.uncompressed_size, facts.uncompressed_known,
                        facts.mod_date, facts.mod_time);
    }
    // The session is told where the name sits in the line: at nesting depth 2 it starts at cell 2
    // and has 12 cells.
    window_session_line_added(sink.list, facts, indent, entry_name_width - indent, true, false,
                              sink.entries);
}

// An entry passed over gets no line but is counted like the others.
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
void sink_entry(WindowLongSink& sink, const EntryFacts& facts)
{
    if (string_list_full(sink.list)) {
        window_session_count(sink.entries);
        return;
    }
    Text line;
    const std::size_t head =
        long_line_head(line.chars, facts.uncompressed_size, facts.uncompressed_known,
                       facts.mod_date, facts.mod_time);
    // The path gets just the room the head left, so the two together stay within text_capacity.
    const std::size_t name = entry_path_to_cp437(facts, cells(line, head), text_capacity - head);
    string_list_append_chars(sink.list, line, static_cast<std::uint16_t>(head + name));
    window_session_line_added(sink.list, facts, head, text_capacity - head, false, true,
                              sink.entries);
}

// The name in 14 columns after `indent` blanks, blank-filled, then the tail;
// inline in both callers, so that a top-level entry's line is built as if
// there were no nesting.
[[gnu::always_inline]] static inline void write_short_line(const EntryFacts& facts,
                                                           std::size_t indent)
{
    char* out = nullptr;
    std::size_t columns = 0;
    std::size_t written = 0;
    if (facts.name_printable) {
        // A printable name takes one byte for each column, so one number serves for both.
        // Otherwise they differ: five two-byte letters are 10 bytes but 5 columns, so the next
        // text goes at byte 10 while 9 columns remain to be filled. Bytes place the output,
        // columns align it.
        columns = written = std::min(facts.name.size(), entry_name_width - indent);
        out = plain_output_reserve(indent + written + entry_line_width + 1);
        name_copy_printable(facts.name.data(), written, out + indent);
    } else {
        const ShortName name = short_name(facts);
        // The room is reckoned from the name's bytes before conversion, as the converted length is
        // not known yet; the commit at the end takes only what was used.
        out = plain_output_reserve(indent + name_utf8_room(name.bytes.size(), name.encoding) +
                                   entry_line_width + 1);
        written = name_to_utf8(name.bytes, name.encoding, out + indent, entry_name_width - indent,
                               &columns);
    }
    if (indent != 0) {
        std::memset(out, ' ', indent);
    }
    const std::size_t length = indent + written;
    const std::size_t line_length =
        length + entry_line_after_name(out + length, indent + columns, facts.uncompressed_size,
                                       facts.uncompressed_known, facts.mod_date, facts.mod_time);
    out[line_length] = '\n';
    plain_output_commit(line_length + 1);
}

[[gnu::noinline]] static void write_nested_short_line(const EntryFacts& facts)
{
    write_short_line(facts, short_indent(facts));
}

void sink_entry(PlainShortSink&, const EntryFacts& facts)
{
    // A null `nesting` marks a top-level entry, which takes the direct path with a constant indent
    // of 0.
    if (facts.nesting != nullptr) {
        write_nested_short_line(facts);
        return;
    }
    write_short_line(facts, 0);
}

// The head, then the whole path: the entry's name, after the containers'
// names when it is nested (entry_path.h).
void sink_entry(PlainLongSink&, const EntryFacts& facts)
{
    // What remains of the buffer after the largest head and the line feed. The same limit goes to
    // the reckoning of room and to the conversion, so even the longest path makes a line that one
    // reserve can hold.
    constexpr std::size_t most = plain_output_capacity - long_head_capacity - 1;
    char* out = plain_output_reserve(long_head_capacity + entry_path_room(facts, most) + 1);
    std::size_t length = long_line_head(out, facts.uncompressed_size, facts.uncompressed_known,
                                        facts.mod_date, facts.mod_time);
    length += entry_path_to_utf8(facts, out + length, most);
    out[length] = '\n';
    plain_output_commit(length + 1);
}

// Nothing is left to do at an archive's end, since these forms finish each line as its entry
// arrives.
void sink_archive_ends(WindowShortSink&, const WalkResult&) {}
void sink_archive_ends(WindowLongSink&, const WalkResult&) {}
void sink_archive_ends(PlainShortSink&, const WalkResult&) {}
void sink_archive_ends(PlainLongSink&, const WalkResult&) {}

void sink_before_wait(WindowShortSink& sink)
{
    // The window gets the current count before the read can block, where the plain forms flush
    // their buffer instead.
    window_session_wait(sink.entries);
}

void sink_before_wait(WindowLongSink& sink)
{
    window_session_wait(sink.entries);
}

void sink_before_wait(PlainShortSink&)
{
    plain_output_flush();
}

void sink_before_wait(PlainLongSink&)
{
    plain_output_flush();
}

void sink_before_wait(OutputSink& sink)
{
    // The call inside resolves to the overload for the form held, so a form added to the variant
    // needs its own sink_before_wait or this does not compile.
    std::visit([](auto& form) { sink_before_wait(form); }, sink.form);
}
