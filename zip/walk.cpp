#include "zip/walk.h"

#include "names/names.h"
#include "zip/central_walk.h"
#include "zip/closing.h"
#include "zip/descriptor.h"
#include "zip/entry_names.h"
#include "zip/entry_read.h"
#include "zip/local_header.h"
#include "zip/recover.h"
#include "zip/source_file.h"
#include "zip/source_remote.h"
#include "zip/zip64.h"

#include <memory>
#include <vector>

static void stop(WalkProgress& progress, WalkEnd end)
{
    progress.result.end = end;
    progress.stopped = true;
}

// Found headers of open length that may be read in vain before the search
// passes over such headers: each such read runs to the end of the file.
constexpr std::uint8_t open_length_tries = 4;

void walk_begin(Walker& walker, Reader& reader, const WalkOptions& options)
{
    walker.reader = &reader;
    walker.options = &options;
    walker.progress = WalkProgress{};
    walker.progress.result = WalkResult{0, WalkEnd::cut_off, false, 0, 0};
    walker.progress.first_record = true;
    walker.progress.open_length_tries = open_length_tries;
    walker.diagnostics.items.clear();
    walker.diagnostics.next = 0;
    walker.diagnostic = nullptr;
    walker.entry_waiting = walker.ended = walker.quiet_end = false;
    walk_end_reset(walker.ending);
    walker.ends_checked = source_reads_descriptor(reader.source) && !reader.source.stream;
    // The check reads a stream's directory itself, and recovery reads on
    // past every directory.
    walker.stream_ends_checked = source_reads_descriptor(reader.source) && reader.source.stream &&
                                 !options.recover && !options.read_directory;
    walker.first_entry_offset = reader_offset(reader);
    walker.lengths_read = false;
    // A nested archive's reader reads no file of its own: the directory is
    // the top-level archive's.
    CentralDirectory* directory = options.directory;
    if (directory == nullptr || !source_reads_descriptor(reader.source)) {
        return;
    }
    central_reset(*directory);
    // The check reads the records of a regular file as the walk goes;
    // recovery trusts them from the start.
    if (!reader.source.stream && (options.read_directory || options.recover)) {
        if (options.recover) {
            central_read_file(reader.source, *directory);
        } else {
            central_locate_file(reader.source, *directory);
        }
    }
}

// What comes after a search: the loop goes on, a held entry is in `facts`,
// or the walk ends.
enum class AfterSearch : std::uint8_t { go_on, entry, stop };

// Settles what the search ended on. A header found is read first, on the
// next turn, and settled after.
static AfterSearch after_search(Walker& walker, SearchEnd end)
{
    Reader& reader = *walker.reader;
    WalkProgress& progress = walker.progress;
    const RecoverSearch& search = progress.search;
    switch (end) {
    case SearchEnd::header:
        progress.on_found_header = true;
        return AfterSearch::go_on;
    case SearchEnd::closing:
        recover_report(search, end, reader_offset(reader), progress.result, walker.diagnostics);
        return AfterSearch::go_on;
    case SearchEnd::held_header: {
        recover_report(search, end, search.held.offset, progress.result, walker.diagnostics);
        const bool going_on = read_held_entry(reader, search.held, walker.facts);
        progress.whole_record_seen = true;
        ++progress.result.entries;
        if (!going_on) {
            stop(progress, WalkEnd::cut_off);
        }
        return AfterSearch::entry;
    }
    case SearchEnd::nothing:
        break;
    }
    recover_report(search, end, reader_offset(reader), progress.result, walker.diagnostics);
    stop(progress,
         search.kind == SearchKind::after_end ? WalkEnd::closed : WalkEnd::invalid_signature);
    return AfterSearch::stop;
}

// After a record that is no local header, or a header that recovery does not
// take (or holds, when `hold`): the diagnostic, or the search on.
static AfterSearch pass_bad_record(Walker& walker, std::uint32_t signature, bool hold)
{
    Reader& reader = *walker.reader;
    const WalkOptions& options = *walker.options;
    WalkProgress& progress = walker.progress;
    // Past an older directory, zeros may stand before the last one.
    if ((walker.ends_checked || walker.stream_ends_checked) &&
        walk_end_zeros(reader, walker.ending)) {
        return AfterSearch::go_on;
    }
    if (!options.recover) {
        if (options.directory != nullptr &&
            central_walk_prefix(reader, *options.directory, progress.result, walker.diagnostics)) {
            return AfterSearch::go_on;
        }
        diagnostics_add(walker.diagnostics, DiagnosticKind::invalid_signature);
        if (options.directory != nullptr && !options.read_directory) {
            central_walk_explain(reader, *options.directory, progress.result, walker.diagnostics);
        }
        stop(progress, WalkEnd::invalid_signature);
        return AfterSearch::stop;
    }
    const bool before_first_header = progress.result.entries == 0 && !progress.result.damaged;
    progress.search =
        recover_search_begin(SearchKind::damage, reader_offset(reader), before_first_header);
    progress.search.open_length_allowed = progress.open_length_tries > 0;
    progress.search.listed = central_walk_listed(options.directory, reader);
    // Inside the archive its directory lists, the walk goes on first where
    // the directory says the next header is.
    std::uint64_t next = 0;
    if (progress.search.listed != nullptr &&
        central_walk_resync(*progress.search.listed, reader, reader_offset(reader), &next) &&
        reader_seek(reader, next)) {
        progress.on_found_header = true;
        return AfterSearch::go_on;
    }
    if (hold) {
        recover_hold_header(reader, progress.search, local_header_from(reader_here(reader)), true);
    }
    reader_consume(reader, signature == signature_local_header ? 1 : 0);
    return after_search(walker, recover_search(reader, progress.search));
}

// With recovery, at a closing record: over the closing records, then the
// search for another archive in whatever follows them.
static AfterSearch pass_closing(Walker& walker)
{
    Reader& reader = *walker.reader;
    WalkProgress& progress = walker.progress;
    if (!record_pass_closing(reader)) {
        stop(progress, WalkEnd::closed);
        return AfterSearch::stop;
    }
    progress.search = recover_search_begin(SearchKind::after_end, reader_offset(reader), false);
    progress.search.open_length_allowed = progress.open_length_tries > 0;
    progress.search.listed = central_walk_listed(walker.options->directory, reader);
    return after_search(walker, recover_search(reader, progress.search));
}

// The header the search found was of open length, and its descriptor never
// came: it does not stand, and the search goes on after it (on a stream it
// cannot: the file has been read).
static AfterSearch pass_found_header(Walker& walker)
{
    WalkProgress& progress = walker.progress;
    --progress.open_length_tries;
    progress.search.open_length_allowed = progress.open_length_tries > 0;
    SearchEnd end = SearchEnd::nothing;
    if (reader_seek(*walker.reader, walker.facts.header_offset + 1)) {
        end = recover_search(*walker.reader, progress.search);
    }
    return after_search(walker, end);
}

// A local header is next: whether the walk takes it as it stands, or the
// recovery judges it otherwise.
static ChainVerdict judge_header(Walker& walker, std::uint32_t available)
{
    const WalkOptions& options = *walker.options;
    Reader& reader = *walker.reader;
    if (!options.recover || walker.progress.on_found_header || available < local_header_bytes) {
        return ChainVerdict::taken;
    }
    // A header the directory lists is an entry, whatever its fields.
    CentralDirectory* directory = options.directory;
    if (central_walk_listed(directory, reader) != nullptr &&
        central_record_at(*directory, reader_offset(reader)) != nullptr) {
        return ChainVerdict::taken;
    }
    return recover_judge_chain_header(reader, local_header_from(reader_here(reader)));
}

// With -r on a regular file whose directory is trusted: the entry just read
// claims data past the end of the file, which its sizes lie about; the walk
// goes on where the directory names the next local header, and says so.
static bool past_lying_sizes(Walker& walker)
{
    Reader& reader = *walker.reader;
    const EntryFacts& facts = walker.facts;
    const std::vector<CentralListed>* listed =
        walker.options->recover ? central_walk_listed(walker.options->directory, reader) : nullptr;
    const std::uint64_t size = reader.source.size;
    std::uint64_t next = 0;
    if (listed == nullptr || !facts.fields_whole || facts.data_offset > size ||
        facts.compressed_size <= size - facts.data_offset ||
        !central_walk_resync(*listed, reader, facts.header_offset, &next) ||
        !reader_seek(reader, next)) {
        return false;
    }
    diagnostics_add(walker.diagnostics, DiagnosticKind::sizes_past_end, facts.header_offset);
    walker.diagnostics.items.back().subject = entry_shown_name(facts);
    walker.progress.result.damaged = true;
    return true;
}

// Where the central directory says the data of the entry in walker.facts
// ends, for one whose header leaves the length to a descriptor: the
// directory is read on its own, once a walk, on a regular file (a nested
// archive stored in place has one of its own).
[[gnu::noinline]] static bool directory_length(Walker& walker, std::uint64_t* length)
{
    const Reader& reader = *walker.reader;
    if (reader.source.stream || source_is_remote(reader.source)) {
        return false;
    }
    if (!walker.lengths_read) {
        walker.lengths_read = true;
        if (walker.lengths == nullptr) {
            walker.lengths = std::make_unique<CentralDirectory>();
        }
        central_reset(*walker.lengths);
        central_read_file(reader.source, *walker.lengths);
    }
    if (!walker.lengths->records_read) {
        return false;
    }
    const CentralRecord* record = central_record_at(*walker.lengths, walker.facts.header_offset);
    if (record == nullptr) {
        return false;
    }
    *length = record->compressed_size;
    return true;
}

// read_entry for a header with a descriptor: where its length is open, the
// directory's length is tried before the data is searched for its end.
[[gnu::noinline]] static bool read_streamed_entry(Walker& walker, const LocalFileHeader& header,
                                                  bool* length_open)
{
    Reader& reader = *walker.reader;
    EntryFacts& facts = walker.facts;
    read_fields(reader, header, facts);
    *length_open = false;
    bool going_on = facts.fields_whole;
    std::uint64_t length = 0;
    if (going_on && facts.compressed_size == 0 && directory_length(walker, &length) &&
        record_descriptor_at(reader, facts, length)) {
        *length_open = true;
    } else if (going_on) {
        going_on = pass_data(reader, facts, 0, length_open);
    }
    take_known(facts);
    facts.end_offset = reader_offset(reader);
    return going_on;
}

// Reads the entry at the reader's position into the walker's facts; false
// when it is not handed on (a found header that did not stand). With
// FieldsOnly, an entry that the walk reached as it stands is read up to its
// data, which walk_pass_data passes (progress.data_pending).
template <bool FieldsOnly> static bool take_entry(Walker& walker)
{
    Reader& reader = *walker.reader;
    WalkProgress& progress = walker.progress;
    EntryFacts& facts = walker.facts;
    progress.whole_record_seen = true;
    if (FieldsOnly && !progress.on_found_header) {
        read_fields(reader, local_header_from(reader_here(reader)), facts);
        take_known(facts);
        if (progress.result.entries++ == 0) {
            walker.first_entry_offset = facts.header_offset;
        }
        progress.data_pending = facts.fields_whole;
        if (!facts.fields_whole) {
            stop(progress, WalkEnd::cut_off);
        }
        return true;
    }
    bool length_open = false;
    const LocalFileHeader header = local_header_from(reader_here(reader));
    const bool going_on = (header.flags & entry_flag_descriptor) != 0
                              ? read_streamed_entry(walker, header, &length_open)
                              : read_entry(reader, header, facts, &length_open);
    if (progress.on_found_header) {
        progress.on_found_header = false;
        if (length_open && !facts.descriptor_read) {
            return pass_found_header(walker) == AfterSearch::entry;
        }
        recover_report(progress.search, SearchEnd::header, facts.header_offset, progress.result,
                       walker.diagnostics);
    }
    if (progress.result.entries++ == 0) {
        walker.first_entry_offset = facts.header_offset;
    }
    if (!going_on && !past_lying_sizes(walker)) {
        stop(progress, WalkEnd::cut_off);
    }
    return true;
}

// Reads on to the next entry; false when the walk has ended. With
// FieldsOnly, as walk_next_fields: apart, so that the walk without -R keeps
// its loop as it was.
template <bool FieldsOnly> static bool next_entry(Walker& walker)
{
    Reader& reader = *walker.reader;
    WalkProgress& progress = walker.progress;
    while (!progress.stopped) {
        const std::uint32_t available = reader_fill(reader, local_header_bytes);
        const WalkEnd short_end =
            progress.whole_record_seen ? WalkEnd::cut_off : WalkEnd::not_archive;
        if (available < 4) {
            stop(progress, short_end);
            break;
        }
        const std::uint32_t signature = get_u32(reader_here(reader));
        if (progress.first_record &&
            (signature == signature_descriptor || signature == signature_split_once)) {
            progress.first_record = false;
            reader_consume(reader, 4);
            continue;
        }
        progress.first_record = false;
        AfterSearch next = AfterSearch::go_on;
        // Nearly every record is a local header: that is asked first.
        const bool local = signature == signature_local_header;
        if (!local && record_is_closing(signature)) {
            if (walker.ends_checked &&
                walk_end_closing(reader, walker.ending, signature, progress.result,
                                 walker.diagnostics) == ClosingMet::go_on) {
                continue;
            }
            if (walker.stream_ends_checked &&
                walk_end_stream_closing(reader, walker.ending) == ClosingMet::go_on) {
                continue;
            }
            if (!walker.options->recover) {
                stop(progress, WalkEnd::closed);
                break;
            }
            next = pass_closing(walker);
        } else if (!local) {
            next = pass_bad_record(walker, signature, false);
        } else {
            // Without recovery every header is taken: asked here, so that the
            // walk's own loop stays free of the call.
            const ChainVerdict verdict =
                walker.options->recover ? judge_header(walker, available) : ChainVerdict::taken;
            if (verdict != ChainVerdict::taken) {
                next = pass_bad_record(walker, signature, verdict == ChainVerdict::unsettled);
            } else if (available < local_header_bytes) {
                stop(progress, short_end);
                break;
            } else if (take_entry<FieldsOnly>(walker)) {
                return true;
            }
        }
        if (next == AfterSearch::entry) {
            return true;
        }
    }
    return false;
}

bool walk_end_diagnostic(const WalkResult& result, DiagnosticKind* kind)
{
    if (result.end == WalkEnd::cut_off) {
        *kind = DiagnosticKind::cut_off;
        return true;
    }
    if (result.end == WalkEnd::not_archive) {
        *kind = DiagnosticKind::not_archive;
        return true;
    }
    return false;
}

// The walk has ended: where, what it has to say of it, and on a stream whose
// walk ended at its central directory, the directory read on, where the
// options ask for it (the check).
static void account_for_the_end(Walker& walker);

static void finish(Walker& walker)
{
    Reader& reader = *walker.reader;
    const WalkOptions& options = *walker.options;
    WalkResult& result = walker.progress.result;
    walker.ended = true;
    result.end_offset = reader_offset(reader);
    if (reader.source.stopped) {
        result.end = WalkEnd::stopped;
        return;
    }
    DiagnosticKind kind = DiagnosticKind::cut_off;
    if (!walker.quiet_end && walk_end_diagnostic(result, &kind)) {
        diagnostics_add(walker.diagnostics, kind);
    }
    const bool stream_closed = reader.source.stream && source_reads_descriptor(reader.source) &&
                               result.end == WalkEnd::closed;
    if (options.directory != nullptr && options.read_directory && stream_closed) {
        central_read_forward(reader, *options.directory);
        if (options.directory->comment_kept) {
            walk_end_take_comment(walker.ending, options.directory->comment);
            result.ending = &walker.ending;
        }
    } else if (options.read_comment && stream_closed && !walker.stream_ends_checked) {
        // A stream's own walk read the final directory's comment as it
        // passed; with recovery it is read here.
        walk_end_stream_comment(reader, walker.ending);
        result.ending = &walker.ending;
    }
    if (walker.ends_checked && !options.recover) {
        account_for_the_end(walker);
    } else if (walker.ends_checked) {
        // With recovery the walk does not check its end; the comment is read
        // all the same.
        walk_end_read_tail(reader, walker.ending);
        result.ending = &walker.ending;
    }
    if (walker.stream_ends_checked) {
        result.ending = &walker.ending;
        walk_end_stream_account(walker.ending, result, walker.diagnostics);
    }
}

template <bool FieldsOnly> static WalkItem next_item(Walker& walker);

// Every entry the walk listed, walked again from the first one by a walk of
// its own: its offset and name field, the names into `names`.
static std::vector<ListedEntry> listed_again(const Walker& walker, std::vector<std::uint8_t>& names)
{
    const std::unique_ptr<Reader> reader = std::make_unique_for_overwrite<Reader>();
    ByteSource file = walker.reader->source;
    source_seek(file, walker.first_entry_offset);
    reader_begin(*reader, file);
    const WalkOptions plain{false};
    Walker again;
    walk_begin(again, *reader, plain);
    again.quiet_end = true;
    std::vector<std::uint64_t> name_at;
    std::vector<ListedEntry> listed;
    WalkItem item = WalkItem::end;
    while ((item = next_item<false>(again)) != WalkItem::end) {
        if (item == WalkItem::entry) {
            name_at.push_back(names.size());
            names.insert(names.end(), again.facts.header_name.begin(),
                         again.facts.header_name.end());
            listed.push_back(ListedEntry{again.facts.header_offset, {}});
        }
    }
    for (std::size_t k = 0; k < listed.size(); ++k) {
        const std::size_t end = k + 1 < listed.size() ? name_at[k + 1] : names.size();
        listed[k].name = {names.data() + name_at[k], end - name_at[k]};
    }
    return listed;
}

// How the walk's end stands against the archive's last end record: where it
// passed an older directory, what it listed held against the last one.
static void account_for_the_end(Walker& walker)
{
    WalkResult& result = walker.progress.result;
    WalkEnding& ending = walker.ending;
    result.ending = &ending;
    // The check reports what it finds of these itself.
    Diagnostics ignored;
    Diagnostics& diagnostics = walker.options->read_directory ? ignored : walker.diagnostics;
    if (ending.older.empty()) {
        if (!walker.options->read_directory) {
            walk_end_counts(ending, result, diagnostics);
        }
        return;
    }
    if (walker.quiet_end) {
        return; // a walk again, for this account
    }
    CentralDirectory own{};
    CentralDirectory& directory =
        walker.options->directory != nullptr ? *walker.options->directory : own;
    if (!central_read_file(walker.reader->source, directory) || !directory.whole) {
        return;
    }
    std::vector<std::uint8_t> names;
    const std::vector<ListedEntry> listed = listed_again(walker, names);
    walk_end_account(ending, listed, directory, result, diagnostics);
}

// walk_next, or with FieldsOnly walk_next_fields. What the walk found to say
// goes first; an entry read meanwhile waits behind it.
template <bool FieldsOnly> static WalkItem next_item(Walker& walker)
{
    if (diagnostics_waiting(walker.diagnostics)) {
        walker.diagnostic = &diagnostics_take(walker.diagnostics);
        return WalkItem::diagnostic;
    }
    if (walker.entry_waiting) {
        walker.entry_waiting = false;
        return WalkItem::entry;
    }
    if (walker.ended) {
        return WalkItem::end;
    }
    if (next_entry<FieldsOnly>(walker)) {
        CentralDirectory* directory = walker.options->directory;
        if (directory != nullptr && directory->records_read) {
            central_walk_mode(directory, walker.facts);
        }
        if (walker.stream_ends_checked) {
            walk_end_keep(walker.ending, walker.facts.header_offset, walker.facts.header_name);
        }
        if (!diagnostics_waiting(walker.diagnostics)) {
            return WalkItem::entry;
        }
        walker.entry_waiting = true;
    } else {
        finish(walker);
        if (!diagnostics_waiting(walker.diagnostics)) {
            return WalkItem::end;
        }
    }
    walker.diagnostic = &diagnostics_take(walker.diagnostics);
    return WalkItem::diagnostic;
}

WalkItem walk_next(Walker& walker)
{
    return next_item<false>(walker);
}

WalkItem walk_next_fields(Walker& walker)
{
    return next_item<true>(walker);
}

void walk_pass_data(Walker& walker, std::uint64_t passed)
{
    WalkProgress& progress = walker.progress;
    if (!progress.data_pending) {
        return;
    }
    Reader& reader = *walker.reader;
    EntryFacts& facts = walker.facts;
    progress.data_pending = false;
    bool length_open = false;
    const bool going_on = pass_data(reader, facts, passed, &length_open);
    take_known(facts);
    facts.end_offset = reader_offset(reader);
    if (!going_on && !past_lying_sizes(walker)) {
        stop(progress, WalkEnd::cut_off);
    }
}

bool walk_listed_whole(const WalkResult& result)
{
    return result.end == WalkEnd::closed && !result.damaged && !result.nested_incomplete;
}
