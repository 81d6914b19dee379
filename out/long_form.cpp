#include "out/long_form.h"

#include "out/entry_line.h"
#include "out/entry_path.h"
#include "out/plain_output.h"

void sink_archive_begins(PlainLongSink& sink, std::string_view path)
{
    if (sink.headings) {
        plain_output_heading(path, &sink.heading_written);
    }
}

// The head, then the whole path: the entry's name, after the containers'
// names when it is nested (entry_path.h).
void sink_entry(PlainLongSink&, const EntryFacts& facts)
{
    constexpr std::size_t most = plain_output_capacity - long_head_capacity - 1;
    char* out = plain_output_reserve(long_head_capacity + entry_path_room(facts, most) + 1);
    std::size_t length = long_line_head_of(out, facts);
    length += entry_path_to_utf8(facts, out + length, most);
    out[length] = '\n';
    plain_output_commit(length + 1);
}

void sink_archive_ends(PlainLongSink&, const WalkResult&) {}

bool sink_before_wait(PlainLongSink&)
{
    plain_output_flush();
    return true;
}
