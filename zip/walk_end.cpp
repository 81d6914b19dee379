/*
 * Decides whether a walk stops at the closing record it has met or goes on past it, and at the end
 * holds the listed entries against the last directory. On a regular file the reader's position is
 * compared with the archive's tail, read once and kept in WalkEnding. On a stream each directory
 * is parsed as it passes and fills in the same tail, so one count check serves both. Older
 * directories and a glued second archive are noted during the walk, and those notes pick the
 * account given at its end. A WalkEnding must therefore be reset before each walk.
 */
#include "zip/walk_end.h"

#include "names/names.h"
#include "platform/little_endian.h"
#include "zip/central.h"
#include "zip/central_records.h"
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

// Names kept of a stream's entries, at most, for the account at its end.
constexpr std::size_t stream_names_most = 64 * 1024 * 1024;

// tail_bytes is not emptied here: with the tail and the comment reset, nothing refers to its old
// contents, and the next read of a tail or comment is given it anew.
void walk_end_reset(WalkEnding& ending)
{
    central_reset(ending.stream_directory);
    ending.after_older = 0;
    ending.listed.clear();
    ending.listed_names.clear();
    // True for an empty list, since no name has been refused yet; walk_end_keep only ever turns it
    // false.
    ending.listed_whole = true;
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
    // The flag is set before the read, so a tail without an end record is not looked for again at
    // each closing record.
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
    // The bytes are copied because the caller's span may point into a reader's buffer. The kept
    // span is made after the assignment, which can move tail_bytes, and `comment` must not itself
    // point into tail_bytes.
    ending.tail_bytes.assign(comment.begin(), comment.end());
    ending.comment = ending.tail_bytes;
    ending.comment_read = true;
}

void walk_end_stream_comment(Reader& reader, WalkEnding& ending)
{
    if (!record_pass_to_end_record(reader)) {
        return;
    }
    // The 16-bit comment length stands 20 bytes into the end record, so a comment of 5 bytes asks
    // for the fixed part plus 5. The whole record has to be in the buffer at once for the span
    // below.
    const std::uint32_t length = central_end_bytes + get_u16(reader_here(reader) + 20);
    // A comment cut short by the end of the stream is not kept at all, and comment_read stays as
    // it was.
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

// The tests run from the surest case to the least: no end record, the directory it names, an older
// directory, a glued archive, and damage for what is left. Only the two go_on answers promise a
// reader on a local header.
ClosingMet walk_end_closing(Reader& reader, WalkEnding& ending, std::uint32_t signature,
                            const WalkResult& result, Diagnostics& diagnostics)
{
    const ArchiveTail& tail = tail_of(reader, ending);
    const std::uint64_t here = reader_offset(reader);
    if (!tail.found) {
        // With no end record in the file, a central header means the directory was begun and not
        // finished.
        ending.cut_in_directory = signature == signature_central_header;
        return ClosingMet::end;
    }
    // The claimed place counts only when no central header stands at tail.start. With two archives
    // of 1000 bytes before their directories, the walk may meet the first directory at the very
    // offset the second claims; the header at the later tail.start shows that this is not the last
    // one.
    if (here == tail.start || (here == tail.claimed && !central_header_at(reader, tail.start))) {
        ending.final_met = true;
        return ClosingMet::end;
    }
    // A directory the end record does not name: an older one, or the end of
    // a first archive, when a local header that the last one names follows.
    if (tail.start < here || !record_pass_closing(reader)) {
        // Either the last directory is already behind the reader or these records could not be
        // read over, so there is nowhere sound to go on to.
        ending.damage = true;
        return ClosingMet::end;
    }
    const std::uint64_t next = reader_offset(reader);
    const bool header =
        reader_fill(reader, 4) == 4 && get_u32(reader_here(reader)) == signature_local_header;
    // How far the last archive's offsets are shifted from the file's start: 0 when they count from
    // the first byte.
    const std::uint64_t prefix = tail.start - tail.claimed;
    // With no shift the last directory names headers where they stand, so the entries ahead belong
    // to the same archive. They must begin before that directory.
    if (header && prefix == 0 && next < tail.start) {
        ending.older.push_back(OlderDirectory{here, next});
        return ClosingMet::go_on;
    }
    // If the first archive ends at 500 and the last directory stands at 900 but claims 400, the
    // shift is 500, just where the next header is. Only one glue is accepted; a second would leave
    // the count before it wrong, and ends as damage.
    if (header && prefix == next && !ending.glued) {
        ending.glued = true;
        ending.entries_before_glue = result.entries;
        diagnostics_add(diagnostics, DiagnosticKind::another_archive, next);
        return ClosingMet::go_on;
    }
    ending.damage = true;
    return ClosingMet::end;
}

// On a stream: the zeros read over, up to a central header.
static bool stream_zeros(Reader& reader, WalkEnding& ending)
{
    std::uint64_t zeros = 0;
    while (zeros <= zeros_looked_at_most && reader_fill(reader, 1) == 1 &&
           *reader_here(reader) == 0) {
        reader_consume(reader, 1);
        ++zeros;
    }
    ending.zeros_before_final = zeros;
    // At least one zero must have been passed: without any, the record at the reader is the
    // unknown one the caller came with.
    return zeros > 0 && reader_fill(reader, 4) == 4 &&
           get_u32(reader_here(reader)) == signature_central_header;
}

bool walk_end_zeros(Reader& reader, WalkEnding& ending)
{
    // Zeros are passed only behind an older directory; anywhere else an unknown record stays the
    // caller's to handle.
    if (ending.older.empty()) {
        return false;
    }
    if (reader.source.stream) {
        return stream_zeros(reader, ending);
    }
    // The tail can be used without reading it here, since on a regular file an older directory is
    // noted only after tail_of has run.
    if (!ending.tail.found) {
        return false;
    }
    const std::uint64_t here = reader_offset(reader);
    const std::uint64_t final_start = ending.tail.start;
    // The order is tested before the subtraction, which is unsigned and would wrap if the last
    // directory lay behind the reader.
    if (final_start <= here || final_start - here > zeros_looked_at_most) {
        return false;
    }
    std::uint8_t bytes[4096];
    for (std::uint64_t at = here; at < final_start;) {
        // A gap of 5000 bytes is looked at as 4096 and then 904, so the last look never runs into
        // the directory.
        const auto count =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(sizeof bytes, final_start - at));
        // The bytes are peeked at by position, and the reader moves only once the whole gap has
        // proved to be zeros. A short read fails like a byte that is not zero.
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
    // Ten entries listed with four before the glue leave six to compare with the second archive's
    // end record.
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
    // For 70,000 listed entries the low 16 bits are 4,464, so a count of 4,464 or 65,535 agrees.
    // With a Zip64 end record only the exact number does.
    return !tail.zip64 && listed > 0xFFFF &&
           ((listed & 0xFFFF) == tail.entries || tail.entries == 0xFFFF);
}

void walk_end_counts(WalkEnding& ending, WalkResult& result, Diagnostics& diagnostics)
{
    // This comes first because without an end record there is no count to compare. The result's
    // end is changed here, and `damaged` is left alone.
    if (ending.cut_in_directory) {
        result.end = WalkEnd::cut_in_directory;
        diagnostics_add(diagnostics, DiagnosticKind::cut_in_directory);
        return;
    }
    const std::uint64_t listed = entries_counted(ending, result);
    // A walk that met no directory has nothing to be held against. After damage the line is given
    // even when the counts agree, as the stop itself was wrong.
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
    // The conversion runs before the resize: it writes into the full room, and the text is then
    // cut to the length it returned.
    text.resize(name_to_utf8(name, name_encoding(name, false), text.data(), SIZE_MAX, &columns));
    return text;
}

// The superseded entries: names by every listed entry the directory does
// not name, where it names a later one of the same name. False when an
// entry it does not name has no such later copy.
static bool find_superseded(WalkEnding& ending, std::span<const ListedEntry> listed,
                            CentralDirectory& directory)
{
    // The keys are views of the directory's own name bytes, so the directory must not change while
    // the map is in use. Names match byte for byte, with no decoding.
    std::unordered_map<std::string_view, std::uint64_t> latest;
    const auto key = [](std::span<const std::uint8_t> name) {
        return std::string_view(reinterpret_cast<const char*>(name.data()), name.size());
    };
    for (const CentralListed& named : central_list(directory)) {
        std::uint64_t& at = latest[key(central_name(directory, directory.records[named.record]))];
        // A new key starts at 0, so the maximum keeps the furthest copy: for one name at 100 and
        // 900 it holds 900.
        at = std::max(at, named.offset);
    }
    bool all = true;
    for (const ListedEntry& entry : listed) {
        // The directory still names this very header, so the entry is current and not superseded.
        if (central_record_at(directory, entry.offset) != nullptr) {
            continue;
        }
        const auto later = latest.find(key(entry.name));
        // The named copy must lie behind the entry: with the latest at 900, an entry at 100 is
        // superseded, but one at 950 is unaccounted for.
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
    // Five superseded entries give three names and "and 2 more"; three or fewer are all named.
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
        // The search adds entries even when it fails in the end, so the partial list is dropped
        // before damage is reported.
        ending.superseded.clear();
        result.damaged = true;
        const std::uint64_t named = directory.records.size();
        diagnostics_add(diagnostics,
                        named >= result.entries ? DiagnosticKind::directory_lists_more
                                                : DiagnosticKind::listed_more,
                        0, named, result.entries);
        return;
    }
    // Needs at least one older directory in the record: front() of an empty list is undefined.
    diagnostics_add(diagnostics, DiagnosticKind::older_directory, ending.older.front().start);
    if (!ending.superseded.empty()) {
        diagnostics_add(diagnostics, DiagnosticKind::superseded, 0, ending.superseded.size());
        // The subject goes to the item just added, so nothing may be added between these two
        // lines.
        diagnostics.items.back().subject = names_of(ending.superseded);
    }
}

ClosingMet walk_end_stream_closing(Reader& reader, WalkEnding& ending)
{
    CentralDirectory& directory = ending.stream_directory;
    // Only the latest directory is kept: each one met replaces the records of the one before.
    central_reset(directory);
    directory.tried = directory.found = true;
    directory.start = reader_offset(reader);
    EndRecords records{};
    if (!central_read_records(reader, UINT64_MAX, directory) ||
        !central_read_end_forward(reader, directory, records)) {
        ending.cut_in_directory = true;
        return ClosingMet::end;
    }
    const DirectoryPlace place = central_place(records, directory);
    directory.claimed_start = place.start;
    // The difference is made signed, so a directory that claims to start later than it stands gets
    // a negative prefix.
    directory.prefix = static_cast<std::int64_t>(directory.start - place.start);
    directory.whole = true;
    // The tail is filled from the directory just read, which lets walk_end_counts work on a
    // stream, where the end of the file cannot be read ahead.
    ArchiveTail& tail = ending.tail;
    tail.found = true;
    tail.start = directory.start;
    tail.claimed = place.start;
    tail.entries = directory.entries_claimed;
    tail.zip64 = directory.zip64;
    if (reader_fill(reader, 4) == 4 && get_u32(reader_here(reader)) == signature_local_header) {
        ending.older.push_back(OlderDirectory{directory.start, reader_offset(reader)});
        // Overwritten at each directory passed, so at the end it marks where the bytes behind the
        // last older one began.
        ending.after_older = reader_offset(reader);
        return ClosingMet::go_on;
    }
    ending.final_met = true;
    if (directory.comment_kept) {
        walk_end_take_comment(ending, directory.comment);
    }
    return ClosingMet::end;
}

void walk_end_keep(WalkEnding& ending, std::uint64_t offset, std::span<const std::uint8_t> name)
{
    // Once one name is refused, none is kept after it, not even a shorter one that would fit: the
    // list is whole or it is not used for names.
    if (!ending.listed_whole || ending.listed_names.size() + name.size() > stream_names_most) {
        ending.listed_whole = false;
        return;
    }
    // The name's place is taken before its bytes are added: a first name of 5 bytes stands at 0,
    // the next at 5. An index stays good when the vector grows and moves; a pointer would not.
    ending.listed.push_back(
        StreamEntry{offset, ending.listed_names.size(), static_cast<std::uint16_t>(name.size())});
    ending.listed_names.insert(ending.listed_names.end(), name.begin(), name.end());
}

void walk_end_stream_account(WalkEnding& ending, WalkResult& result, Diagnostics& diagnostics)
{
    if (ending.older.empty()) {
        walk_end_counts(ending, result, diagnostics);
        return;
    }
    CentralDirectory& directory = ending.stream_directory;
    if (!ending.final_met) {
        return; // the stream ended before a last directory: said already
    }
    // A second archive: the last directory's offsets count from where it
    // begins, right after the first one's end.
    if (directory.prefix == static_cast<std::int64_t>(ending.after_older)) {
        // If the first archive ends at 500 and the last directory stands at 900 but claims 400,
        // its prefix of 500 equals after_older.
        ending.glued = true;
        diagnostics_add(diagnostics, DiagnosticKind::another_archive, ending.after_older);
        ending.older.clear();
        const std::uint64_t before = result.entries;
        ending.entries_before_glue = 0;
        for (const StreamEntry& entry : ending.listed) {
            // Entries whose headers lie before the second archive's first byte belong to the first
            // one.
            ending.entries_before_glue += entry.offset < ending.after_older ? 1 : 0;
        }
        if (!ending.listed_whole) {
            // Without the full list the split cannot be counted, so it is derived from the end
            // record: 12 listed and 8 claimed put 4 before the glue.
            ending.entries_before_glue = before - directory.entries_claimed;
        }
        walk_end_counts(ending, result, diagnostics);
        return;
    }
    // A shift that matches no glue, or names that were not all kept, leaves the entries impossible
    // to match one by one, so the walk is reported as damaged.
    if (directory.prefix != 0 || !ending.listed_whole) {
        result.damaged = true;
        diagnostics_add(diagnostics,
                        directory.records.size() >= result.entries
                            ? DiagnosticKind::directory_lists_more
                            : DiagnosticKind::listed_more,
                        0, directory.records.size(), result.entries);
        return;
    }
    // The spans into listed_names are made only now, when no more names are added that could move
    // its bytes.
    std::vector<ListedEntry> listed;
    listed.reserve(ending.listed.size());
    for (const StreamEntry& entry : ending.listed) {
        listed.push_back(ListedEntry{
            entry.offset, {ending.listed_names.data() + entry.name_at, entry.name_length}});
    }
    walk_end_account(ending, listed, directory, result, diagnostics);
}
