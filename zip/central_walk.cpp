/*
 * Lets the walk of local headers draw on the central directory: to pass over a prefix, give an
 * entry its mode, find the next entry after damage, and tell at the end what the walk missed.
 * central_walk_prefix and central_walk_explain read the directory from the file, while the mode
 * and the list come from records already read. The walk is sent to a listed offset only after a
 * local header signature has been seen there.
 */
#include "zip/central_walk.h"

#include "platform/little_endian.h"
#include "zip/signatures.h"
#include "zip/source_file.h"

#include <algorithm>
#include <string>

// Whether the reader reads a regular file itself: not a stream, and not an
// archive nested in an entry (-R), which the file's directory does not
// describe.
static bool on_regular_file(const Reader& reader)
{
    return source_reads_descriptor(reader.source) && !reader.source.stream;
}

static bool read_directory(const Reader& reader, CentralDirectory& directory)
{
    return central_read_file(reader.source, directory);
}

// A directory read whole, with no damage found: one to count on.
static bool central_usable(const CentralDirectory& directory)
{
    if (!directory.whole) {
        return false;
    }
    // Only damage counts against the directory; a zip64_differs fault leaves it usable.
    for (const CentralFault& fault : directory.faults) {
        if (fault.kind == CentralFaultKind::damaged) {
            return false;
        }
    }
    return true;
}

// The lowest offset in the file that a record of the directory points at.
static bool lowest_local_offset(const CentralDirectory& directory, std::uint64_t* lowest)
{
    bool any = false;
    for (const CentralRecord& record : directory.records) {
        std::uint64_t offset = 0;
        // `any` is tested before *lowest is read, so the caller's starting value plays no part.
        if (central_local_offset(directory, record, &offset) && (!any || offset < *lowest)) {
            *lowest = offset;
            any = true;
        }
    }
    return any;
}

bool central_walk_prefix(Reader& reader, CentralDirectory& directory, WalkResult& result,
                         Diagnostics& diagnostics)
{
    // Only a walk that has met neither an entry nor damage may be moved, so no entry is passed
    // over unseen.
    if (!on_regular_file(reader) || result.entries != 0 || result.damaged) {
        return false;
    }
    std::uint64_t first = 0;
    const std::uint64_t here = reader_offset(reader);
    // The size test comes before the subtraction, which would wrap for a file shorter than a local
    // header.
    if (!read_directory(reader, directory) || !lowest_local_offset(directory, &first) ||
        first <= here || reader.source.size < local_header_bytes ||
        first > reader.source.size - local_header_bytes) {
        return false;
    }
    std::uint8_t signature[4];
    if (reader_peek(reader, first, signature, 4) != 4 ||
        get_u32(signature) != signature_local_header || !reader_seek(reader, first)) {
        return false;
    }
    // From offset 0 to a first entry at 2048, 2048 bytes are reported and counted as skipped.
    diagnostics_add(diagnostics, DiagnosticKind::skipped_prefix, 0, first - here);
    result.skipped += first - here;
    return true;
}

void central_walk_mode(CentralDirectory* directory, EntryFacts& facts)
{
    // A nested entry's offset is not one in the outer file, so looking it up could give it another
    // entry's mode.
    if (directory == nullptr || !directory->records_read || facts.nesting != nullptr) {
        return;
    }
    const CentralRecord* record = central_record_at(*directory, facts.header_offset);
    std::uint16_t mode = 0;
    if (record != nullptr && central_record_mode(*record, &mode)) {
        facts.mode_known = true;
        facts.mode = mode;
    }
}

const std::vector<CentralListed>* central_walk_listed(CentralDirectory* directory,
                                                      const Reader& reader)
{
    if (directory == nullptr || !directory->records_read || !on_regular_file(reader)) {
        return nullptr;
    }
    const std::vector<CentralListed>& listed = central_list(*directory);
    return listed.empty() ? nullptr : &listed;
}

bool central_walk_resync(const std::vector<CentralListed>& listed, Reader& reader,
                         std::uint64_t bad_offset, std::uint64_t* next)
{
    // The empty test guards front(), which an empty vector does not allow.
    if (listed.empty() || bad_offset < listed.front().offset) {
        return false;
    }
    // Finds the first entry strictly after the bad offset, so the walk always moves forward: with
    // entries at 0, 500 and 900, a fault at 500 leads to 900. The list must be sorted by offset.
    auto at = std::upper_bound(
        listed.begin(), listed.end(), bad_offset,
        [](std::uint64_t offset, const CentralListed& entry) { return offset < entry.offset; });
    std::uint8_t signature[4];
    if (at == listed.end() || reader_peek(reader, at->offset, signature, 4) != 4 ||
        get_u32(signature) != signature_local_header) {
        return false;
    }
    *next = at->offset;
    return true;
}

void central_walk_explain(Reader& reader, CentralDirectory& directory, const WalkResult& result,
                          Diagnostics& diagnostics)
{
    if (!source_reads_descriptor(reader.source)) {
        return;
    }
    // A usable directory settles the matter even when it lists no more than the walk found, so the
    // recover hint is not given then. With 12 records listed and 9 entries walked, both numbers
    // are reported.
    if (!reader.source.stream && read_directory(reader, directory) && central_usable(directory)) {
        const std::uint64_t listed = directory.records.size();
        if (listed > result.entries) {
            diagnostics_add(diagnostics, DiagnosticKind::directory_lists_more, 0, listed,
                            result.entries);
        }
        return;
    }
    // Reached for a stream, or a file whose directory is unusable; the hint is kept for a walk
    // that found nothing at all.
    if (result.entries == 0 && !result.damaged) {
        diagnostics_add(diagnostics, DiagnosticKind::recover_hint);
    }
}
