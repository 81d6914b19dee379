#include "zip/recover.h"

#include "zip/closing.h"
#include "zip/methods.h"
#include "zip/zip64.h"

#include <algorithm>
#include <cstring>
#include <string>

constexpr std::uint16_t largest_plausible_name = 4096;

// What follows a data end is read this far: a descriptor of any form (24
// bytes at most) and the signature after it.
constexpr std::uint32_t follower_window = 28;
constexpr std::uint32_t record_window = 4;

// On a stream a header is judged from the buffer when its data ends within
// this many bytes of it: at most half the buffer, so that each fill for one
// moves the buffer's bytes at most once for every half a buffer read.
constexpr std::uint32_t stream_reach_bytes = reader_buffer_bytes / 2;

// The checks of a local or central header's own fields: the version needed
// (its low byte), the method and the name's length.
static bool fields_plausible(std::uint16_t version_needed, std::uint16_t method,
                             std::uint16_t name_length)
{
    return (version_needed & 0xFF) <= 63 && method_plausible(method) && name_length >= 1 &&
           name_length <= largest_plausible_name;
}

// Whether the name of the header at the reader's position holds no NUL, as
// far as the file goes. The buffer may move.
static bool name_free_of_nul(Reader& reader, const LocalFileHeader& header)
{
    const std::uint32_t delivered = reader_fill(reader, local_header_bytes + header.name_length);
    return delivered <= local_header_bytes ||
           std::memchr(reader_here(reader) + local_header_bytes, 0,
                       delivered - local_header_bytes) == nullptr;
}

static bool own_fields_plausible(Reader& reader, const LocalFileHeader& header)
{
    return fields_plausible(header.version_needed, header.method, header.name_length) &&
           name_free_of_nul(reader, header);
}

static bool is_record_signature(std::uint32_t signature)
{
    return signature == signature_descriptor || record_may_follow_data(signature);
}

static bool streamed(const LocalFileHeader& header)
{
    return (header.flags & entry_flag_descriptor) != 0;
}

static std::uint32_t fields_length(const LocalFileHeader& header)
{
    return static_cast<std::uint32_t>(header.name_length) + header.extra_length;
}

// Whether the `count` bytes at a data end (the file ending after them when
// `file_ends`) open with a record, or with a descriptor of any form and a
// record, or end the file where a descriptor could.
static bool follower_is_record(const std::uint8_t* bytes, std::uint32_t count, bool file_ends,
                               bool descriptor_follows)
{
    const std::uint32_t gaps[] = {0, 12, 16, 20, 24};
    for (const std::uint32_t gap : gaps) {
        if (gap != 0 && !descriptor_follows) {
            break;
        }
        if (gap + 4 <= count) {
            if (is_record_signature(get_u32(bytes + gap))) {
                return true;
            }
        } else if (gap == count && file_ends) {
            return true;
        }
    }
    return false;
}

// The length of the data of the header at the reader's position, its fields
// in the buffer: from the header or its Zip64 record. False when it is open
// (a streamed entry whose header does not give it).
static bool data_length(const Reader& reader, const LocalFileHeader& header, std::uint64_t* length)
{
    EntryFacts facts{};
    facts.compressed_size = header.compressed_size;
    const std::span<const std::uint8_t> extra(
        reader_here(reader) + local_header_bytes + header.name_length, header.extra_length);
    local_header_zip64(extra, header, facts);
    *length = facts.compressed_size;
    return !(streamed(header) && facts.compressed_size == 0);
}

// Where the data of the header at `offset` ends, or the largest offset when
// a Zip64 size puts it past any.
static std::uint64_t data_end_of(std::uint64_t offset, std::uint32_t fields, std::uint64_t length)
{
    const std::uint64_t data = offset + fields;
    return length > UINT64_MAX - data ? UINT64_MAX : data + length;
}

enum class Follower : std::uint8_t { record, other, past_end, beyond_reach };

// What stands at `data_end`, the end of the data of the header at the
// reader's position: read from the buffer, by a peek on a regular file, or
// on a stream by reading on while the buffer can hold it all. The buffer may
// move.
static Follower follower_of(Reader& reader, const LocalFileHeader& header, std::uint64_t data_end)
{
    const bool descriptor_follows = streamed(header);
    const std::uint32_t window = descriptor_follows ? follower_window : record_window;
    const std::uint64_t here = reader_offset(reader);
    std::uint8_t peeked[follower_window];
    const std::uint8_t* bytes = peeked;
    std::uint32_t count = 0;
    bool file_ends = false;
    if (!reader.source.stream) {
        const std::uint64_t size = reader.source.size;
        const std::uint64_t buffer_end = reader.base + reader.end;
        if (data_end > size) {
            return Follower::past_end;
        }
        if (data_end + window <= buffer_end || buffer_end == size) {
            bytes = reader.buffer + (data_end - reader.base);
            count = static_cast<std::uint32_t>(
                buffer_end - data_end < window ? buffer_end - data_end : window);
        } else {
            count = reader_peek(reader, data_end, peeked, window);
        }
        file_ends = data_end + count == size;
    } else {
        if (data_end - here > stream_reach_bytes - window) {
            return Follower::beyond_reach;
        }
        const std::uint32_t needed = static_cast<std::uint32_t>(data_end - here) + window;
        const std::uint32_t available = reader_fill(reader, needed);
        if (here + available < data_end) {
            return Follower::past_end;
        }
        bytes = reader_here(reader) + (data_end - here);
        count = static_cast<std::uint32_t>(here + available - data_end);
        file_ends = available < needed;
    }
    return follower_is_record(bytes, count, file_ends, descriptor_follows) ? Follower::record
                                                                           : Follower::other;
}

ChainVerdict recover_judge_chain_header(Reader& reader, const LocalFileHeader& header)
{
    if (own_fields_plausible(reader, header)) {
        return ChainVerdict::taken;
    }
    // Whatever its fields, a header whose data is followed by a record is an
    // entry; so is one that the file ends in, as it is without recovery.
    const std::uint32_t fields = local_header_bytes + fields_length(header);
    std::uint64_t length = 0;
    if (reader_fill(reader, fields) < fields || !data_length(reader, header, &length)) {
        return ChainVerdict::taken;
    }
    switch (follower_of(reader, header, data_end_of(reader_offset(reader), fields, length))) {
    case Follower::record:
    case Follower::past_end:
        return ChainVerdict::taken;
    case Follower::beyond_reach:
        return ChainVerdict::unsettled;
    case Follower::other:
        break;
    }
    return ChainVerdict::not_taken;
}

RecoverSearch recover_search_begin(SearchKind kind, std::uint64_t from, bool before_first_header)
{
    RecoverSearch search{};
    search.kind = kind;
    search.before_first_header = before_first_header;
    search.open_length_allowed = true;
    search.from = from;
    return search;
}

void recover_hold_header(Reader& reader, RecoverSearch& search, const LocalFileHeader& header,
                         bool by_chain)
{
    const std::uint32_t fields = fields_length(header);
    std::uint64_t length = 0;
    data_length(reader, header, &length);
    HeldHeader& held = search.held;
    held.active = true;
    held.by_chain = by_chain;
    held.header = header;
    held.offset = reader_offset(reader);
    held.data_end = data_end_of(held.offset, local_header_bytes + fields, length);
    reader_keep(reader, {reader_here(reader) + local_header_bytes, fields});
}

// Whether a header at `offset` whose data ends at `data_end` would take in
// a local header that the directory lists: a crafted header whose size runs
// to a later real one would hide every entry between.
static bool runs_over_listed(const std::vector<CentralListed>& listed, std::uint64_t offset,
                             std::uint64_t data_end)
{
    const auto next = std::upper_bound(
        listed.begin(), listed.end(), offset,
        [](std::uint64_t at, const CentralListed& entry) { return at < entry.offset; });
    return next != listed.end() && next->offset < data_end;
}

// A header the search found: plausible fields, whole fields with a name
// without NUL, and a ZIP record after its data. One whose data's length is
// open stands for now, if the search allows it: the walk settles it once it
// has read on to its descriptor. On a stream, one whose data ends beyond the
// buffer's reach is held, if no other is. The buffer may move.
static bool found_header_plausible(Reader& reader, RecoverSearch& search,
                                   const LocalFileHeader& header)
{
    const std::uint32_t fields = local_header_bytes + fields_length(header);
    if (!fields_plausible(header.version_needed, header.method, header.name_length) ||
        reader_fill(reader, fields) < fields || !name_free_of_nul(reader, header)) {
        return false;
    }
    std::uint64_t length = 0;
    if (!data_length(reader, header, &length)) {
        return search.open_length_allowed;
    }
    const std::uint64_t data_end = data_end_of(reader_offset(reader), fields, length);
    if (search.listed != nullptr &&
        runs_over_listed(*search.listed, reader_offset(reader), data_end)) {
        return false;
    }
    const Follower follower = follower_of(reader, header, data_end);
    if (follower == Follower::beyond_reach && !search.held.active) {
        recover_hold_header(reader, search, header, false);
    }
    return follower == Follower::record;
}

// A central directory header whose fields could be one: after damage the
// search stops there. Program stubs hold the bare signatures as constants.
static bool central_header_plausible(Reader& reader)
{
    if (reader_fill(reader, central_header_bytes) < central_header_bytes) {
        return false;
    }
    const std::uint8_t* bytes = reader_here(reader);
    return fields_plausible(get_u16(bytes + 6), get_u16(bytes + 10), get_u16(bytes + 28));
}

// The search has come to the held header's data end, with the reader there:
// whether a record follows it.
static bool held_header_followed(Reader& reader, const HeldHeader& held)
{
    const bool descriptor_follows = streamed(held.header);
    const std::uint32_t window = descriptor_follows ? follower_window : record_window;
    const std::uint32_t available = reader_fill(reader, window);
    return follower_is_record(reader_here(reader), available, available < window,
                              descriptor_follows);
}

// The file has ended with a header held: one the chain reached stands, as
// it would without recovery; one found stands when its data ends where a
// record would follow.
static SearchEnd held_header_at_end(Reader& reader, HeldHeader& held)
{
    const std::uint64_t file_end = reader.base + reader.end;
    if (held.active && held.by_chain) {
        reader.start = reader.end;
        return SearchEnd::held_header;
    }
    if (held.active && held.data_end <= file_end) {
        reader.start = static_cast<std::uint32_t>(held.data_end - reader.base);
        if (held_header_followed(reader, held)) {
            return SearchEnd::held_header;
        }
    }
    held.active = false;
    reader.start = reader.end;
    return SearchEnd::nothing;
}

// On a header held, the search looks up to its data's end first.
SearchEnd recover_search(Reader& reader, RecoverSearch& search)
{
    const bool after_entry = search.kind == SearchKind::damage && !search.before_first_header;
    HeldHeader& held = search.held;
    for (;;) {
        if (reader_fill(reader, local_header_bytes) < 4) {
            return held_header_at_end(reader, held);
        }
        std::uint32_t to = reader.end - 3;
        const bool held_end_here = held.active && held.data_end < reader.base + to;
        if (held_end_here) {
            to = static_cast<std::uint32_t>(held.data_end - reader.base);
        }
        const std::uint32_t at = reader_find_mark(reader, reader.start, to);
        reader.start = at;
        if (at == to) {
            if (held_end_here) {
                if (held_header_followed(reader, held)) {
                    return SearchEnd::held_header;
                }
                held.active = false;
            }
            continue;
        }
        // What the search finds before a held header's data ends wins over it.
        const std::uint32_t signature = get_u32(reader.buffer + at);
        if (after_entry && signature == signature_central_header &&
            central_header_plausible(reader)) {
            held.active = false;
            return SearchEnd::closing;
        }
        if (signature == signature_local_header &&
            reader_fill(reader, local_header_bytes) == local_header_bytes &&
            found_header_plausible(reader, search, local_header_from(reader_here(reader)))) {
            held.active = false;
            return SearchEnd::header;
        }
        reader_consume(reader, 1);
    }
}

void recover_report(const RecoverSearch& search, SearchEnd end, std::uint64_t at,
                    WalkResult& result, Diagnostics& diagnostics)
{
    if (end == SearchEnd::held_header && search.held.by_chain) {
        return;
    }
    const std::uint64_t skipped = at - search.from;
    result.skipped += skipped;
    if (search.kind == SearchKind::after_end) {
        if (end != SearchEnd::nothing) {
            diagnostics_add(diagnostics, DiagnosticKind::another_archive, at);
        }
        return;
    }
    if (end == SearchEnd::nothing) {
        diagnostics_add(diagnostics, DiagnosticKind::damage_no_header, search.from);
        result.damaged = true;
        result.end = WalkEnd::invalid_signature;
        return;
    }
    if (search.before_first_header && end != SearchEnd::closing) {
        diagnostics_add(diagnostics, DiagnosticKind::skipped_prefix, 0, skipped);
        return;
    }
    diagnostics_add(diagnostics, DiagnosticKind::damage_skipped, search.from, skipped);
    result.damaged = true;
}
