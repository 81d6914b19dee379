// The remote source over an archive in memory: the bytes it gives are the
// archive's; the tail comes without a request; what is advised comes in
// requests of at most 8 MiB, runs under 64 KiB apart joined, whatever the
// order of the reads; reads not advised fetch ahead, twice as much each time
// they go on; a failed fetch fails every read after it; the blocks used
// longest ago are given back, never the tail; threads read one file at
// once. And the advice for a walk of the local headers, against the walk
// itself: every header it reads is fetched ahead, none on demand.
#include "support/memory_remote.h"
#include "support/zip_builder.h"
#include "zip/central.h"
#include "zip/reader.h"
#include "zip/source_remote.h"
#include "zip/walk.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace
{

constexpr std::uint64_t mib = 1024 * 1024;

std::string random_bytes(std::size_t count, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(generator() & 0xFF);
    }
    return bytes;
}

// Reads [offset, offset + count) through `source`, as many reads as it takes.
std::string read_span(ByteSource& source, std::uint64_t offset, std::uint32_t count)
{
    std::string got(count, '\0');
    const std::uint32_t delivered =
        source_read_fully_at(source, offset, reinterpret_cast<std::uint8_t*>(got.data()), count);
    got.resize(delivered);
    return got;
}

TEST(RemoteSource, TheTailIsReadWithoutARequestAndEveryByteIsTheArchives)
{
    MemoryRemote remote;
    remote.bytes = random_bytes(300'000, 1);
    ByteSource source = remote.begin();
    const std::uint64_t tail_at = remote.bytes.size() - remote_tail_bytes;
    EXPECT_EQ(read_span(source, tail_at + 100, 5000), remote.bytes.substr(tail_at + 100, 5000));
    EXPECT_TRUE(remote.requests.empty());
    const struct {
        std::uint64_t offset;
        std::uint32_t count;
    } reads[] = {{0, 1}, {0, 4096}, {150'000, 70'000}, {tail_at - 10, 20}, {299'999, 1}};
    for (const auto& read : reads) {
        EXPECT_EQ(read_span(source, read.offset, read.count),
                  remote.bytes.substr(read.offset, read.count))
            << read.offset;
    }
    EXPECT_EQ(read_span(source, 300'000, 10), "");
    EXPECT_FALSE(source.failed);
}

TEST(RemoteSource, AdvisedRunsComeInFewRequestsWhateverTheOrderOfTheReads)
{
    struct Case {
        const char* what;
        std::vector<RemoteSpan> advised;
        std::vector<std::uint64_t> reads; // each of 4 bytes
        std::vector<RemoteSpan> requests; // expected
    };
    const std::uint64_t near = remote_gap_most;
    const std::vector<Case> cases = {
        {"one run, read from its middle", {{1000, 5000}}, {3000, 1000, 4990}, {{1000, 5000}}},
        {"two runs a gap apart, joined",
         {{0, 100}, {100 + near, 200 + near}},
         {0, 150 + near},
         {{0, 200 + near}}},
        {"two runs further apart",
         {{0, 100}, {101 + near, 200 + near}},
         {0, 150 + near},
         {{0, 100}, {101 + near, 200 + near}}},
        {"20 MiB in three requests",
         {{0, 20 * mib}},
         {0, 9 * mib, 17 * mib, 1 * mib},
         {{0, 8 * mib}, {8 * mib, 16 * mib}, {16 * mib, 20 * mib}}},
        {"20 MiB read from its end first",
         {{0, 20 * mib}},
         {20 * mib - 8, 0, 8 * mib},
         {{16 * mib, 20 * mib}, {0, 8 * mib}, {8 * mib, 16 * mib}}},
        {"up to the tail, not into it",
         {{30 * mib - 100'000, 30 * mib}},
         {30 * mib - 100'000},
         {{30 * mib - 100'000, 30 * mib - remote_tail_bytes}}},
    };
    for (const Case& test : cases) {
        MemoryRemote remote;
        remote.bytes = random_bytes(30 * mib, 2);
        ByteSource source = remote.begin();
        for (const RemoteSpan& span : test.advised) {
            source_advise(source, span.begin, span.end);
        }
        for (const std::uint64_t at : test.reads) {
            EXPECT_EQ(read_span(source, at, 4), remote.bytes.substr(at, 4)) << test.what;
        }
        ASSERT_EQ(remote.requests.size(), test.requests.size()) << test.what;
        for (std::size_t i = 0; i < test.requests.size(); ++i) {
            EXPECT_EQ(remote.requests[i].begin, test.requests[i].begin) << test.what << " " << i;
            EXPECT_EQ(remote.requests[i].end, test.requests[i].end) << test.what << " " << i;
        }
    }
}

TEST(RemoteSource, ReadsNotAdvisedFetchAheadMoreEachTimeTheyGoOn)
{
    MemoryRemote remote;
    remote.bytes = random_bytes(40 * mib, 3);
    ByteSource source = remote.begin();
    // Sequential reads of 4 KiB from 0: each fetch twice the last, up to
    // 8 MiB.
    std::uint64_t at = 0;
    while (at < 20 * mib) {
        ASSERT_EQ(read_span(source, at, 4096), remote.bytes.substr(at, 4096));
        at += 4096;
    }
    const std::vector<std::uint64_t> sizes = {
        64 * 1024, 128 * 1024, 256 * 1024, 512 * 1024, 1 * mib, 2 * mib, 4 * mib, 8 * mib, 8 * mib};
    ASSERT_GE(remote.requests.size(), sizes.size());
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(remote.requests[i].end - remote.requests[i].begin, sizes[i]) << i;
    }
    // A read elsewhere starts small again.
    remote.requests.clear();
    EXPECT_EQ(read_span(source, 30 * mib, 10), remote.bytes.substr(30 * mib, 10));
    ASSERT_EQ(remote.requests.size(), 1u);
    EXPECT_EQ(remote.requests[0].end - remote.requests[0].begin, remote_ahead_least);
}

TEST(RemoteSource, AFailedFetchFailsEveryReadAfterIt)
{
    MemoryRemote remote;
    remote.bytes = random_bytes(500'000, 4);
    remote.fail_from = 1;
    ByteSource source = remote.begin();
    EXPECT_EQ(read_span(source, 0, 10), remote.bytes.substr(0, 10));
    EXPECT_EQ(read_span(source, 200'000, 10), "");
    EXPECT_TRUE(source.failed);
    EXPECT_TRUE(remote_file_failed(*remote.file));
    const std::size_t asked = remote.requests.size();
    ByteSource other = source_remote(*remote.file);
    EXPECT_EQ(read_span(other, 300'000, 10), "");
    EXPECT_TRUE(other.failed);
    EXPECT_EQ(remote.requests.size(), asked);
}

TEST(RemoteSource, OldBlocksGoBackButTheTailStays)
{
    MemoryRemote remote;
    remote.bytes = random_bytes(100 * mib, 5);
    ByteSource source = remote.begin();
    source_advise(source, 0, 90 * mib);
    for (std::uint64_t at = 0; at < 90 * mib; at += mib) {
        ASSERT_EQ(read_span(source, at, 16), remote.bytes.substr(at, 16));
    }
    EXPECT_LE(remote.file->held, remote_held_most);
    const std::size_t asked = remote.requests.size();
    const std::uint64_t tail_at = remote.bytes.size() - remote_tail_bytes;
    EXPECT_EQ(read_span(source, tail_at, 100), remote.bytes.substr(tail_at, 100));
    EXPECT_EQ(remote.requests.size(), asked);
    // The first block went back: its bytes are fetched again.
    EXPECT_EQ(read_span(source, 0, 100), remote.bytes.substr(0, 100));
    EXPECT_EQ(remote.requests.size(), asked + 1);
}

TEST(RemoteSource, ARangeOfItReadsInPlace)
{
    MemoryRemote remote;
    remote.bytes = random_bytes(200'000, 6);
    ByteSource source = remote.begin();
    ByteSource inner = source_remote_range(source, 1000, 5000);
    EXPECT_TRUE(source_is_remote(inner));
    EXPECT_EQ(read_span(inner, 0, 100), remote.bytes.substr(1000, 100));
    EXPECT_EQ(read_span(inner, 4990, 100), remote.bytes.substr(5990, 10));
    ByteSource deeper = source_remote_range(inner, 10, 20);
    EXPECT_EQ(read_span(deeper, 0, 100), remote.bytes.substr(1010, 20));
}

TEST(RemoteSource, ThreadsReadOneFileAtOnce)
{
    MemoryRemote remote;
    remote.bytes = random_bytes(6 * mib, 7);
    ByteSource source = remote.begin();
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            ByteSource own = source;
            std::mt19937 generator(static_cast<unsigned>(t));
            for (int i = 0; i < 200; ++i) {
                const std::uint64_t at = generator() % (6 * mib - 5000);
                if (read_span(own, at, 5000) != remote.bytes.substr(at, 5000)) {
                    ++wrong[t];
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// An archive of stored entries whose data lies far apart, one streamed
// (sizes after its data), a prefix in front.
zip_builder::Built spread_archive()
{
    using namespace zip_builder;
    std::vector<Entry> entries;
    const std::size_t sizes[] = {200'000, 10, 300'000, 20, 70'000};
    for (std::size_t i = 0; i < std::size(sizes); ++i) {
        entries.push_back(stored("entry" + std::to_string(i) + ".bin",
                                 random_bytes(sizes[i], static_cast<unsigned>(10 + i))));
    }
    Entry streamed = stored("streamed.bin", random_bytes(150'000, 20));
    streamed.local.flags = streamed.central.flags = 0x0008;
    streamed.local.compressed = streamed.local.uncompressed = 0;
    put32(streamed.data, 0x08074B50);
    put32(streamed.data, streamed.central.crc);
    put32(streamed.data, 150'000);
    put32(streamed.data, 150'000);
    entries.insert(entries.begin() + 2, streamed);
    Layout layout;
    layout.prefix = random_bytes(100, 30);
    return build(entries, layout);
}

TEST(RemoteSource, TheHeadersAdvisedAreAllTheWalkReads)
{
    const zip_builder::Built built = spread_archive();
    MemoryRemote remote;
    remote.bytes = built.bytes;
    ByteSource source = remote.begin();
    CentralDirectory directory;
    central_reset(directory);
    ASSERT_TRUE(central_locate_tail(source, remote.tail(), directory));
    ASSERT_TRUE(central_read_file(source, directory));
    remote_advise_headers(source, directory, 0);
    const std::vector<RemoteSpan> advised = remote.file->advised;
    const std::size_t before = remote.requests.size();

    const std::unique_ptr<Reader> reader = std::make_unique<Reader>();
    reader_begin(*reader, source);
    const WalkOptions options{false, &directory, true};
    Walker walker;
    walk_begin(walker, *reader, options);
    std::vector<std::uint64_t> offsets;
    for (WalkItem item = walk_next(walker); item != WalkItem::end; item = walk_next(walker)) {
        if (item == WalkItem::entry) {
            offsets.push_back(walker.facts.header_offset);
        }
    }
    EXPECT_EQ(offsets, built.local_offsets);
    EXPECT_EQ(walker.progress.result.end, WalkEnd::closed);
    // Every fetch after the advice lay in an advised run.
    for (std::size_t i = before; i < remote.requests.size(); ++i) {
        const RemoteSpan& asked = remote.requests[i];
        bool inside = false;
        for (const RemoteSpan& span : advised) {
            inside = inside || (span.begin <= asked.begin && asked.end <= span.end);
        }
        EXPECT_TRUE(inside) << asked.begin << "-" << asked.end;
    }
    // The data of the stored entries far apart was not fetched: far fewer
    // bytes than the archive has.
    EXPECT_LT(remote.requested_bytes(), built.bytes.size() / 2);
}

} // namespace
