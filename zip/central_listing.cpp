#include "zip/central_listing.h"

#include "zip/central_records.h"
#include "zip/entry_read.h"
#include "zip/signatures.h"

void central_listing_begin(CentralListing& listing, const ByteSource& file, Reader& reader,
                           CentralDirectory& directory)
{
    listing.reader = &reader;
    listing.directory = &directory;
    listing.facts = EntryFacts{};
    listing.diagnostics.items.clear();
    listing.diagnostics.next = 0;
    listing.diagnostic = nullptr;
    listing.result = WalkResult{0, WalkEnd::closed, false, 0, 0};
    listing.faults_told = 0;
    listing.ended = false;
    ByteSource source = file;
    if (!directory.found || !source_seek(source, directory.start)) {
        listing.result.end = WalkEnd::cut_in_directory;
        listing.ended = true;
        return;
    }
    source_advise(source, directory.start, directory.records_limit);
    reader_begin(reader, source);
}

// The facts the local header would give, from the record read: its name
// read as the walk reads a header's (the Unicode path field of its extra
// field first, then -O, UTF-8 or code page 437), its sizes known.
static void take_record_facts(EntryFacts& facts, const CentralRead& read,
                              const CentralDirectory& directory)
{
    const CentralRecord& record = read.record;
    facts.version_needed = record.version_needed;
    facts.flags = record.flags;
    facts.method = record.method;
    facts.mod_time = record.mod_time;
    facts.mod_date = record.mod_date;
    facts.crc32 = record.crc32;
    facts.descriptor_crc32 = 0;
    facts.compressed_size = record.compressed_size;
    facts.uncompressed_size = record.uncompressed_size;
    facts.compressed_from = facts.uncompressed_from =
        record.zip64_record ? SizeSource::zip64 : SizeSource::header;
    facts.compressed_known = facts.uncompressed_known = true;
    facts.zip64_record = record.zip64_record;
    facts.descriptor_read = false;
    if (!central_local_offset(directory, record, &facts.header_offset)) {
        facts.header_offset = record.local_offset;
    }
    // Where the data starts only the local header can tell: as far as the
    // record's fields go, it is right after them.
    facts.data_offset =
        facts.header_offset + local_header_bytes + read.name.size() + read.extra.size();
    facts.end_offset = facts.data_offset + facts.compressed_size;
    facts.mode_known = central_record_mode(record, &facts.mode);
    facts.nesting = nullptr;
    facts.from_central = true;
    facts.fields_whole = true;
    facts.header_name = read.name;
    facts.extra = read.extra;
    take_name(facts, read.name, false);
}

// The faults the directory gained since the last look, as diagnostics.
static void tell_faults(CentralListing& listing)
{
    const std::vector<CentralFault>& faults = listing.directory->faults;
    for (; listing.faults_told < faults.size(); ++listing.faults_told) {
        Diagnostic told{DiagnosticKind::directory_fault, 0, 0, 0, {}, {}};
        told.subject = faults[listing.faults_told].detail;
        listing.diagnostics.items.push_back(std::move(told));
    }
}

// The records have ended at `step`, short of the directory's end unless it
// is a record: how the listing ends. A read that failed or was stopped is
// the caller's to tell, not a fault of the directory.
static void finish(CentralListing& listing, CentralStep step, std::uint64_t at)
{
    Reader& reader = *listing.reader;
    CentralDirectory& directory = *listing.directory;
    const ByteSource& source = reader.source;
    listing.ended = true;
    listing.result.end_offset = at;
    if (source.stopped || source.failed) {
        if (step == CentralStep::fault && !directory.faults.empty()) {
            directory.faults.pop_back();
        }
        listing.result.end = source.stopped ? WalkEnd::stopped : WalkEnd::cut_in_directory;
        return;
    }
    if (step == CentralStep::record) {
        central_check_count(directory, listing.result.entries);
        return;
    }
    if (step == CentralStep::other) {
        central_fault_other(directory, listing.result.entries + 1, at, directory.records_limit);
    }
    listing.result.end = WalkEnd::cut_in_directory;
}

WalkItem central_listing_next(CentralListing& listing)
{
    for (;;) {
        tell_faults(listing);
        if (diagnostics_waiting(listing.diagnostics)) {
            listing.diagnostic = &diagnostics_take(listing.diagnostics);
            return WalkItem::diagnostic;
        }
        if (listing.ended) {
            return WalkItem::end;
        }
        Reader& reader = *listing.reader;
        CentralDirectory& directory = *listing.directory;
        const std::uint64_t at = reader_offset(reader);
        if (at >= directory.records_limit) {
            finish(listing, CentralStep::record, at);
            continue;
        }
        CentralRead read;
        const CentralStep step = central_read_next(reader, directory.records_limit,
                                                   listing.result.entries + 1, directory, &read);
        if (step != CentralStep::record) {
            finish(listing, step, at);
            continue;
        }
        take_record_facts(listing.facts, read, directory);
        ++listing.result.entries;
        listing.result.end_offset = reader_offset(reader);
        return WalkItem::entry;
    }
}
