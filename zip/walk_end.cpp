#include "zip/walk_end.h"

#include "names/names.h"
#include "platform/little_endian.h"
#include "zip/central.h"
#include "zip/closing.h"
#include "zip/signatures.h"
#include "zip/source_file.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

// Zero bytes before the last directory are looked at this far at most; the
// writers that leave them (pip's wheels) leave a few hundred.
constexpr std::uint64_t zeros_looked_at_most = 1 << 20;
// Superseded names a diagnostic shows before "and N more".
constexpr std::size_t superseded_named_most = 3;

void walk_end_reset(WalkEnding& ending)
{
    ending.tail_read = false;
    ending.tail = ArchiveTail{};
    ending.final_met = ending.cut_in_directory = ending.damage = ending.glued = false;
    ending.entries_before_glue = 0;
    ending.older.clear();
    ending.zeros_before_final = 0;
    ending.superseded.clear();
    ending.comment_read = false;
    ending.comment = {};
}

static const ArchiveTail& tail_of(const Reader& reader, WalkEnding& ending)
{
    if (!ending.tail_read) {
        ending.tail_read = true;
        ending.tail = central_tail_read(reader.source, ending.tail_bytes);
        ending.comment_read = ending.tail.found;
        ending.comment = ending.tail.comment;
    }
    return ending.tail;
}

void walk_end_read_tail(const Reader& reader, WalkEnding& ending)
{
    tail_of(reader, ending);
}

void walk_end_take_comment(WalkEnding& ending, std::span<const std::uint8_t> comment)
{
    ending.tail_bytes.assign(comment.begin(), comment.end());
    ending.comment = ending.tail_bytes;
    ending.comment_read = true;
}

void walk_end_stream_comment(Reader& reader, WalkEnding& ending)
{
    if (!record_pass_to_end_record(reader)) {
        return;
    }
    const std::uint32_t length = central_end_bytes + get_u16(reader_here(reader) + 20);
    if (reader_fill(reader, length) == length) {
        walk_end_take_comment(
            ending, {reader_here(reader) + central_end_bytes, length - central_end_bytes});
        reader_consume(reader, length);
    }
}

// Whether a central directory header stands at `offset`: where the end
// record's size puts the directory, which wins over where it says it starts
// when both hold one (a second archive behind a first of the same length).
static bool central_header_at(Reader& reader, std::uint64_t offset)
{
    std::uint8_t signature[4];
    return reader_peek(reader, offset, signature, 4) == 4 &&
           get_u32(signature) == signature_central_header;
}

ClosingMet walk_end_closing(Reader& reader, WalkEnding& ending, std::uint32_t signature,
                            const WalkResult& result, Diagnostics& diagnostics)
{
    const ArchiveTail& tail = tail_of(reader, ending);
    const std::uint64_t here = reader_offset(reader);
    if (!tail.found) {
        ending.cut_in_directory = signature == signature_central_header;
        return ClosingMet::end;
    }
    if (here == tail.start || (here == tail.claimed && !central_header_at(reader, tail.start))) {
        ending.final_met = true;
        return ClosingMet::end;
    }
    // A directory the end record does not name: an older one, or the end of
    // a first archive, when a local header that the last one names follows.
    if (tail.start < here || !record_pass_closing(reader)) {
        ending.damage = true;
        return ClosingMet::end;
    }
    const std::uint64_t next = reader_offset(reader);
    const bool header =
        reader_fill(reader, 4) == 4 && get_u32(reader_here(reader)) == signature_local_header;
    const std::uint64_t prefix = tail.start - tail.claimed;
    if (header && prefix == 0 && next < tail.start) {
        ending.older.push_back(OlderDirectory{here, next});
        return ClosingMet::go_on;
    }
    if (header && prefix == next && !ending.glued) {
        ending.glued = true;
        ending.entries_before_glue = result.entries;
        diagnostics_add(diagnostics, DiagnosticKind::another_archive, next);
        return ClosingMet::go_on;
    }
    ending.damage = true;
    return ClosingMet::end;
}

bool walk_end_zeros(Reader& reader, WalkEnding& ending)
{
    if (ending.older.empty() || !ending.tail.found) {
        return false;
    }
    const std::uint64_t here = reader_offset(reader);
    const std::uint64_t final_start = ending.tail.start;
    if (final_start <= here || final_start - here > zeros_looked_at_most) {
        return false;
    }
    std::uint8_t bytes[4096];
    for (std::uint64_t at = here; at < final_start;) {
        const auto count =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(sizeof bytes, final_start - at));
        if (reader_peek(reader, at, bytes, count) != count ||
            std::any_of(bytes, bytes + count, [](std::uint8_t byte) { return byte != 0; })) {
            return false;
        }
        at += count;
    }
    ending.zeros_before_final = final_start - here;
    return reader_seek(reader, final_start);
}

// The entries listed since the glue, when there was one: those of the
// second archive, which its directory counts.
static std::uint64_t entries_counted(const WalkEnding& ending, const WalkResult& result)
{
    return result.entries - (ending.glued ? ending.entries_before_glue : 0);
}

// Whether the end record counts `listed` entries. Without a Zip64 end record
// a count past 65,535 does not fit its 16 bits: old writers keep the low
// bits, others all ones.
static bool counts_agree(const ArchiveTail& tail, std::uint64_t listed)
{
    if (tail.entries == listed) {
        return true;
    }
    return !tail.zip64 && listed > 0xFFFF &&
           ((listed & 0xFFFF) == tail.entries || tail.entries == 0xFFFF);
}

void walk_end_counts(WalkEnding& ending, WalkResult& result, Diagnostics& diagnostics)
{
    if (ending.cut_in_directory) {
        result.end = WalkEnd::cut_in_directory;
        diagnostics_add(diagnostics, DiagnosticKind::cut_in_directory);
        return;
    }
    const std::uint64_t listed = entries_counted(ending, result);
    if ((!ending.final_met && !ending.damage) ||
        (ending.final_met && counts_agree(ending.tail, listed))) {
        return;
    }
    result.damaged = true;
    diagnostics_add(diagnostics,
                    ending.tail.entries >= listed ? DiagnosticKind::directory_lists_more
                                                  : DiagnosticKind::listed_more,
                    0, ending.tail.entries, listed);
}

// A name as the messages show it.
static std::string shown(std::span<const std::uint8_t> name)
{
    std::string text(name_utf8_room(name.size(), NameEncoding::cp437), '\0');
    std::size_t columns = 0;
    text.resize(name_to_utf8(name, name_encoding(name, false), text.data(), SIZE_MAX, &columns));
    return text;
}

// The superseded entries: names by every listed entry the directory does
// not name, where it names a later one of the same name. False when an
// entry it does not name has no such later copy.
static bool find_superseded(WalkEnding& ending, std::span<const ListedEntry> listed,
                            CentralDirectory& directory)
{
    std::unordered_map<std::string_view, std::uint64_t> latest;
    const auto key = [](std::span<const std::uint8_t> name) {
        return std::string_view(reinterpret_cast<const char*>(name.data()), name.size());
    };
    for (const CentralListed& named : central_list(directory)) {
        std::uint64_t& at = latest[key(central_name(directory, directory.records[named.record]))];
        at = std::max(at, named.offset);
    }
    bool all = true;
    for (const ListedEntry& entry : listed) {
        if (central_record_at(directory, entry.offset) != nullptr) {
            continue;
        }
        const auto later = latest.find(key(entry.name));
        if (later == latest.end() || later->second <= entry.offset) {
            all = false;
            continue;
        }
        ending.superseded.push_back(SupersededEntry{shown(entry.name), entry.offset});
    }
    return all;
}

static std::string names_of(const std::vector<SupersededEntry>& superseded)
{
    std::string text;
    const std::size_t named = std::min(superseded.size(), superseded_named_most);
    for (std::size_t k = 0; k < named; ++k) {
        text += k == 0 ? "" : ", ";
        text += superseded[k].name;
    }
    if (superseded.size() > named) {
        text += " and " + std::to_string(superseded.size() - named) + " more";
    }
    return text;
}

void walk_end_account(WalkEnding& ending, std::span<const ListedEntry> listed,
                      CentralDirectory& directory, WalkResult& result, Diagnostics& diagnostics)
{
    if (!find_superseded(ending, listed, directory)) {
        ending.superseded.clear();
        result.damaged = true;
        const std::uint64_t named = directory.records.size();
        diagnostics_add(diagnostics,
                        named >= result.entries ? DiagnosticKind::directory_lists_more
                                                : DiagnosticKind::listed_more,
                        0, named, result.entries);
        return;
    }
    diagnostics_add(diagnostics, DiagnosticKind::older_directory, ending.older.front().start);
    if (!ending.superseded.empty()) {
        diagnostics_add(diagnostics, DiagnosticKind::superseded, 0, ending.superseded.size());
        diagnostics.items.back().subject = names_of(ending.superseded);
    }
}
