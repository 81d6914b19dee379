#include "out/short_form.h"

#include "names/names.h"
#include "out/entry_line.h"
#include "out/plain_output.h"

#include <algorithm>
#include <cstring>

ShortName short_form_name(const EntryFacts& facts)
{
    if (facts.name.size() <= short_name_limit) {
        return {facts.name, entry_name_encoding(facts)};
    }
    const std::span<const std::uint8_t> cut = facts.name.first(short_name_limit);
    return {cut, entry_name_encoding(facts)};
}

// A nested entry's own name stands one blank further in per level of depth,
// within the same 14 columns.
// A full list stores no more lines, so the window sinks build none: the
// walk's count of entries tells the main flow how many were left out.

// A nested entry's own name stands one blank further in per level of depth,
// within the same 14 columns.
std::size_t short_form_indent(const EntryFacts& facts)
{
    const std::size_t depth = entry_depth(facts);
    return depth < entry_name_width ? depth : entry_name_width;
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
        columns = written = std::min(facts.name.size(), entry_name_width - indent);
        out = plain_output_reserve(indent + written + entry_line_width + 1);
        name_copy_printable(facts.name.data(), written, out + indent);
    } else {
        const ShortName name = short_form_name(facts);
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
    write_short_line(facts, short_form_indent(facts));
}

void sink_entry(PlainShortSink&, const EntryFacts& facts)
{
    if (facts.nesting != nullptr) {
        write_nested_short_line(facts);
        return;
    }
    write_short_line(facts, 0);
}

void sink_archive_begins(PlainShortSink&, std::string_view) {}
void sink_archive_ends(PlainShortSink&, const WalkResult&) {}

bool sink_before_wait(PlainShortSink&)
{
    plain_output_flush();
    return true;
}
