// Fuzzes the reading of a remote archive: the input (but for its last two
// bytes: the mode, and which request fails) is an archive in memory read
// through the remote source, its tail at hand as a tail request leaves it.
// The directory is found in the tail and the archive listed from it, or with
// mode bit 1 walked by its local headers after the advice a check gives. No
// fetch may ask for bytes outside the archive or more than the most at a
// time; each entry listed is a record that lay whole within the archive;
// after a failed fetch no fault of the directory is told; and it ends.
#include "support/memory_remote.h"
#include "zip/central.h"
#include "zip/central_listing.h"
#include "zip/reader.h"
#include "zip/source_remote.h"
#include "zip/walk.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

static void expect(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

static Reader reader;
static CentralDirectory directory;

static void list_from_directory(MemoryRemote& remote, ByteSource& source)
{
    CentralListing listing;
    central_listing_begin(listing, source, reader, directory);
    const std::uint64_t size = remote.bytes.size();
    std::uint64_t entries = 0;
    for (WalkItem item = central_listing_next(listing); item != WalkItem::end;
         item = central_listing_next(listing)) {
        if (item == WalkItem::entry) {
            ++entries;
            const EntryFacts& facts = listing.facts;
            expect(facts.from_central && facts.fields_whole);
            // 46 bytes and the fields of each record, within the archive.
            expect(entries * 46 <= size);
            expect(facts.header_name.size() + facts.extra.size() + 46 <= size);
        } else if (remote_file_failed(*remote.file)) {
            // A record the failed fetch left unread is no damage.
            expect(listing.diagnostic->subject.find("cut short") == std::string::npos);
        }
    }
    expect(listing.result.entries == entries);
    expect(remote_file_failed(*remote.file) || listing.result.end != WalkEnd::stopped);
}

static void walk_local_headers(ByteSource& source)
{
    central_read_file(source, directory);
    remote_advise_headers(source, directory, 1024);
    reader_begin(reader, source);
    const WalkOptions options{false, &directory, true};
    Walker walker;
    walk_begin(walker, reader, options);
    for (int steps = 0; walk_next(walker) != WalkItem::end; ++steps) {
        expect(steps < 1 << 20);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2) {
        return 0;
    }
    const std::uint8_t mode = data[size - 2];
    MemoryRemote remote;
    remote.bytes.assign(reinterpret_cast<const char*>(data), size - 2);
    remote.fail_from = (mode & 2) != 0 ? data[size - 1] % 4 : SIZE_MAX;
    ByteSource source = remote.begin();
    central_reset(directory);
    const bool found = central_locate_tail(source, remote.tail(), directory);
    if (found && !remote_file_failed(*remote.file)) {
        if ((mode & 1) != 0) {
            walk_local_headers(source);
        } else {
            list_from_directory(remote, source);
        }
    }
    for (const RemoteSpan& asked : remote.requests) {
        expect(asked.begin < asked.end && asked.end <= remote.bytes.size());
        expect(asked.end - asked.begin <= remote_request_most);
    }
    return 0;
}
