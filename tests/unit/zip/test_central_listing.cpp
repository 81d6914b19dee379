// The central listing over archives built byte by byte and read as remote
// ones (a fetch over their bytes): each entry's facts are its record's, in
// the directory's order, as the walk of the local headers gives them where
// both agree; the directory is found in the tail at hand and read in as few
// requests as its size needs; its damage and a count that differs are
// diagnostics; a fetch that fails ends the listing without a fault of the
// directory's.
#include "support/memory_remote.h"
#include "support/zip_builder.h"
#include "zip/central.h"
#include "zip/central_listing.h"
#include "zip/reader.h"
#include "zip/walk.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{

using namespace zip_builder;

// What a listing answered.
struct Listed {
    std::vector<EntryFacts> facts; // the spans in them hold no longer: see `names`
    std::vector<std::string> names;
    std::vector<std::string> diagnostics;
    WalkResult result;
};

std::string text_of(std::span<const std::uint8_t> bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

// Runs one listing from the search for the end record to its last item, and copies out what the
// caller checks. The listing is begun even when nothing was located, so a caller that cares passes
// `found`. The directory, reader and listing all end with this call.
Listed list_central(MemoryRemote& remote, ByteSource& source, bool* found = nullptr)
{
    Listed listed;
    CentralDirectory directory;
    central_reset(directory);
    const bool located = central_locate_tail(source, remote.tail(), directory);
    if (found != nullptr) {
        *found = located;
    }
    const std::unique_ptr<Reader> reader = std::make_unique<Reader>();
    CentralListing listing;
    central_listing_begin(listing, source, *reader, directory);
    for (;;) {
        const WalkItem item = central_listing_next(listing);
        if (item == WalkItem::entry) {
            listed.facts.push_back(listing.facts);
            // The name is copied as text while the listing still stands at this entry, as the span
            // in the copied facts does not outlast it.
            listed.names.push_back(text_of(listing.facts.name));
        } else if (item == WalkItem::diagnostic) {
            listed.diagnostics.push_back(diagnostic_text(*listing.diagnostic));
        } else {
            break;
        }
    }
    listed.result = listing.result;
    // Asking again after the end must give the end again, so a caller that loops once too often
    // gets no stale entry.
    EXPECT_EQ(central_listing_next(listing), WalkItem::end);
    return listed;
}

// The remote lives only in this call, so its requests are copied out before it goes. Callers may
// use the numbers in the facts, but must take names from `names`.
Listed list_bytes(const Bytes& bytes, std::vector<RemoteSpan>* requests = nullptr)
{
    MemoryRemote remote;
    remote.bytes = bytes;
    ByteSource source = remote.begin();
    Listed listed = list_central(remote, source);
    if (requests != nullptr) {
        *requests = remote.requests;
    }
    return listed;
}

TEST(CentralListing, EachEntryHasTheFactsOfItsRecord)
{
    std::vector<Entry> entries = {stored("first.txt", "hello"), stored("dir/", ""),
                                  stored("third.bin", std::string(300, 'x')),
                                  stored("caf\x82.txt", "y"), stored("big.bin", "abc")};
    entries[0].attributes = 0100644u << 16;
    entries[1].attributes = 040755u << 16;
    // From here only the central record of this entry is changed and its local header keeps the
    // builder's values, so the checks below fail if a fact is taken from the local header. The
    // compressed size is left at the 300 stored bytes, while the uncompressed one claims 90000.
    entries[2].central.method = 8;
    entries[2].central.flags = 0x0808;
    entries[2].central.crc = 0xCAFEF00D;
    entries[2].central.uncompressed = 90000;
    entries[2].central.time = dos_time(23, 59, 58);
    entries[2].central.date = dos_date(2107, 12, 31);
    entries[2].central.version = 45;
    entries[3].central.extra = unicode_path_extra("caf\x82.txt", "caf\xc3\xa9.txt");
    // All ones in a 32-bit size field sends the reader to the ZIP64 extra field, which holds the
    // uncompressed size first and the compressed one second. 4000000000 would fit into 32 bits,
    // yet it too must come from the extra field, because its own field is all ones.
    entries[4].central.compressed = entries[4].central.uncompressed = 0xFFFFFFFF;
    entries[4].central.extra = zip64_extra({5000000000ull, 4000000000ull});
    Layout layout;
    layout.prefix = Bytes(1000, '#');
    layout.zip64 = true;
    const Built built = build(entries, layout);
    const Listed listed = list_bytes(built.bytes);

    // The streamed message is evaluated only when the check fails, so `front()` is never called on
    // an empty list.
    EXPECT_TRUE(listed.diagnostics.empty()) << listed.diagnostics.front();
    EXPECT_EQ(listed.result.end, WalkEnd::closed);
    EXPECT_EQ(listed.result.entries, 5u);
    EXPECT_TRUE(walk_listed_whole(listed.result));
    EXPECT_EQ(listed.names, (std::vector<std::string>{"first.txt", "dir/", "third.bin",
                                                      "caf\xc3\xa9.txt", "big.bin"}));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const EntryFacts& facts = listed.facts[i];
        EXPECT_TRUE(facts.from_central) << i;
        EXPECT_EQ(facts.header_offset, built.local_offsets[i]) << i;
        EXPECT_TRUE(facts.compressed_known && facts.uncompressed_known) << i;
        EXPECT_EQ(facts.nesting, nullptr);
    }
    EXPECT_TRUE(listed.facts[0].mode_known);
    // The mode is the upper half of the external attributes: 0100644 shifted up by 16 bits above
    // comes back here as 0100644.
    EXPECT_EQ(listed.facts[0].mode, 0100644u);
    EXPECT_EQ(listed.facts[1].mode, 040755u);
    const EntryFacts& third = listed.facts[2];
    EXPECT_EQ(third.method, 8);
    EXPECT_EQ(third.flags, 0x0808);
    EXPECT_EQ(third.crc32, 0xCAFEF00Du);
    EXPECT_EQ(third.compressed_size, 300u);
    EXPECT_EQ(third.uncompressed_size, 90000u);
    EXPECT_EQ(third.mod_time, dos_time(23, 59, 58));
    EXPECT_EQ(third.mod_date, dos_date(2107, 12, 31));
    EXPECT_EQ(third.version_needed, 45);
    EXPECT_FALSE(third.zip64_record);
    EXPECT_EQ(listed.facts[3].name_source, NameSource::unicode_path);
    const EntryFacts& big = listed.facts[4];
    EXPECT_TRUE(big.zip64_record);
    EXPECT_EQ(big.uncompressed_size, 5000000000ull);
    EXPECT_EQ(big.compressed_size, 4000000000ull);
}

TEST(CentralListing, TheEntriesComeInTheDirectorysOrderAsTheWalkSeesThem)
{
    std::vector<Entry> entries;
    for (int i = 0; i < 40; ++i) {
        // 7 and 40 share no factor, so the 40 names are distinct and run 0, 7, 14, 21, 28, 35, 2
        // and on. A listing that sorted by name would therefore fail. The sizes grow from 0 to 507
        // bytes, so a swapped pair of entries shows as well.
        Entry entry = stored("n" + std::to_string(i * 7 % 40) + ".txt", Bytes(i * 13, 'a'));
        // DOS times count seconds in steps of two, so the seconds are kept even: i = 39 gives
        // 15:39:18. Both headers get the same time and CRC, as the loop below compares the two
        // sides field by field.
        entry.local.time = entry.central.time = dos_time(i % 24, i, 2 * i % 60);
        entry.local.crc = entry.central.crc = 0x1000u * i;
        entries.push_back(entry);
    }
    const Built built = build(entries);
    const Listed listed = list_bytes(built.bytes);
    // This must stop the test on a mismatch, as the loop below indexes the listed facts. The bound
    // check inside the loop catches a walk that gives too many entries, and the count after it one
    // that ends too early.
    ASSERT_EQ(listed.facts.size(), entries.size());

    // The walk of the same bytes, from a remote source as well.
    MemoryRemote remote;
    remote.bytes = built.bytes;
    const std::unique_ptr<Reader> reader = std::make_unique<Reader>();
    reader_begin(*reader, remote.begin());
    const WalkOptions options{};
    Walker walker;
    walk_begin(walker, *reader, options);
    std::size_t i = 0;
    for (WalkItem item = walk_next(walker); item != WalkItem::end; item = walk_next(walker)) {
        ASSERT_EQ(item, WalkItem::entry);
        ASSERT_LT(i, listed.facts.size());
        const EntryFacts& local = walker.facts;
        const EntryFacts& central = listed.facts[i];
        EXPECT_EQ(text_of(local.name), listed.names[i]);
        EXPECT_EQ(local.name_source, central.name_source);
        EXPECT_EQ(local.uncompressed_size, central.uncompressed_size);
        EXPECT_EQ(local.compressed_size, central.compressed_size);
        EXPECT_EQ(local.mod_time, central.mod_time);
        EXPECT_EQ(local.mod_date, central.mod_date);
        EXPECT_EQ(local.crc32, central.crc32);
        EXPECT_EQ(local.method, central.method);
        EXPECT_EQ(local.flags, central.flags);
        EXPECT_EQ(local.header_offset, central.header_offset);
        EXPECT_EQ(local.data_offset, central.data_offset);
        EXPECT_FALSE(local.from_central);
        ++i;
    }
    EXPECT_EQ(i, entries.size());
}

TEST(CentralListing, ADirectoryInTheTailCostsNoRequestAndALargeOneFew)
{
    std::vector<RemoteSpan> requests;
    // The 200,000 bytes of the second entry make the archive larger than the tail, while its
    // directory still lies wholly inside it. So no request may be made although most of the
    // archive was never read.
    const Built small = build({stored("a", "1"), stored("b", Bytes(200'000, 'b'))});
    EXPECT_EQ(list_bytes(small.bytes, &requests).result.entries, 2u);
    EXPECT_TRUE(requests.empty());

    // A directory of some 20 MiB: three requests for what the tail lacks.
    std::vector<Entry> many;
    const Bytes long_name(200, 'n');
    // Each record takes 46 bytes and a name of 201 to 205, which makes about 21 million bytes in
    // all. The count is also past 65,535, the most that the 16-bit field of the plain end record
    // can hold.
    for (int i = 0; i < 85'000; ++i) {
        many.push_back(stored(long_name + std::to_string(i), ""));
    }
    const Built large = build(many);
    const Listed listed = list_bytes(large.bytes, &requests);
    EXPECT_EQ(listed.result.entries, many.size());
    EXPECT_EQ(listed.result.end, WalkEnd::closed);
    // The directory's size less the part of it the tail already holds. The tail also covers what
    // follows the directory, which is taken off first: with 98 bytes behind the directory, a tail
    // of 65536 would hold its last 65438.
    const std::uint64_t outside = large.end_offset - large.directory_offset -
                                  (remote_tail_bytes - (large.bytes.size() - large.end_offset));
    // The division rounds up, so this is the fewest requests that can cover the gap. It has to
    // stop the test on a mismatch, because `front()` below needs a request to look at.
    ASSERT_EQ(requests.size(), (outside + remote_request_most - 1) / remote_request_most);
    std::uint64_t fetched = 0;
    for (const RemoteSpan& span : requests) {
        fetched += span.end - span.begin;
    }
    // With the sum equal to the gap and the first request starting at the directory, bytes fetched
    // twice or fetched although the tail has them would show.
    EXPECT_EQ(fetched, outside);
    EXPECT_EQ(requests.front().begin, large.directory_offset);
}

TEST(CentralListing, DamageAndADifferentCountAreSaid)
{
    const std::vector<Entry> three = {stored("one", "1"), stored("two", "22"),
                                      stored("three", "333")};
    // The second record's signature is gone.
    Built damaged = build(three);
    // The first record is the 46 fixed bytes and the three of its name "one", so the second begins
    // 49 bytes into the directory. Four bytes replace four, which leaves the other offsets as they
    // were built.
    const std::size_t second = damaged.directory_offset + 46 + 3;
    damaged.bytes.replace(second, 4, "XXXX");
    const Listed cut = list_bytes(damaged.bytes);
    // The record before the damage stays listed, and the listing does not search for the sound
    // third record behind it.
    EXPECT_EQ(cut.names, std::vector<std::string>{"one"});
    EXPECT_EQ(cut.result.end, WalkEnd::cut_in_directory);
    EXPECT_FALSE(walk_listed_whole(cut.result));
    ASSERT_EQ(cut.diagnostics.size(), 1u);
    EXPECT_EQ(cut.diagnostics[0], "central directory: record 2 at offset " +
                                      std::to_string(second) +
                                      " is no central directory header; the directory runs to "
                                      "offset " +
                                      std::to_string(damaged.end_offset));

    Layout over;
    // Three entries and a shift of two make the end record claim five. The listing goes by the
    // records it finds, so it still closes and the difference is only a diagnostic.
    over.count_shift = 2;
    const Listed counted = list_bytes(build(three, over).bytes);
    EXPECT_EQ(counted.names.size(), 3u);
    EXPECT_EQ(counted.result.end, WalkEnd::closed);
    EXPECT_EQ(counted.diagnostics,
              std::vector<std::string>{
                  "central directory: the end record counts 5 entries, the directory holds 3"});
}

TEST(CentralListing, AFailedFetchEndsItWithoutAFaultOfTheDirectory)
{
    // Some 10 MiB of records: the second request fails, after the records
    // of the first were listed.
    std::vector<Entry> many;
    std::vector<std::uint64_t> record_ends;
    std::uint64_t at = 0;
    for (int i = 0; i < 70'000; ++i) {
        const Bytes name = Bytes(100, 'f') + std::to_string(i);
        many.push_back(stored(name, ""));
        // Ends are counted from the start of the directory: the first record ends at 46 + 101 =
        // 147, the second at 294.
        at += 46 + name.size();
        record_ends.push_back(at);
    }
    MemoryRemote remote;
    const Built built = build(many);
    remote.bytes = built.bytes;
    remote.fail_from = 1;
    ByteSource source = remote.begin();
    bool found = false;
    const Listed listed = list_central(remote, source, &found);
    ASSERT_TRUE(found);
    EXPECT_TRUE(remote_file_failed(*remote.file));
    EXPECT_TRUE(listed.diagnostics.empty()) << listed.diagnostics.front();
    // The end is the same as for a damaged directory. What tells the two apart is the failed state
    // of the remote file together with the lack of diagnostics.
    EXPECT_EQ(listed.result.end, WalkEnd::cut_in_directory);
    std::size_t whole = 0;
    // Counts the records that lie whole in the first request; one that runs over its edge must not
    // be listed. The loop has no bound of its own and relies on the directory being longer than
    // one request.
    while (record_ends[whole] <= remote_request_most) {
        ++whole;
    }
    EXPECT_EQ(listed.names.size(), whole);
    EXPECT_EQ(listed.names.back(), Bytes(100, 'f') + std::to_string(whole - 1));
}

TEST(CentralListing, AnEndRecordPastTheTailAtHandIsNotFound)
{
    Layout commented;
    // The end record is 22 bytes before its comment, so it starts 65552 bytes from the end of the
    // archive, 16 more than the tail of 65536 reaches. The comment itself is within the format's
    // limit of 65535.
    commented.comment = Bytes(65530, 'c');
    MemoryRemote remote;
    remote.bytes = build({stored("a", "1")}, commented).bytes;
    ByteSource source = remote.begin();
    CentralDirectory directory;
    central_reset(directory);
    EXPECT_FALSE(central_locate_tail(source, remote.tail(), directory));
    // The search must give up with what is at hand and not fetch more of the archive to look
    // further.
    EXPECT_TRUE(remote.requests.empty());
    ASSERT_EQ(directory.faults.size(), 1u);
    EXPECT_EQ(directory.faults[0].detail, "no end record in the last 65536 bytes");
    // All of it at hand: found.
    central_reset(directory);
    EXPECT_TRUE(central_locate_tail(source, remote.tail(remote.bytes.size()), directory));
}

} // namespace
