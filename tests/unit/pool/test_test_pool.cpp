// The test pool: entries of one file judged by 1, 2, 3 and 8 workers, with
// results found elsewhere put in line between them, come back in the order
// they were given, each with the result its data calls for (a third of them
// damaged); more than a window's worth of jobs waits for room; the bytes
// read are counted; a stream's pieces reach a worker within the bytes the
// pool lets be in flight. Run under ThreadSanitizer too (tools/run-tests).
#include "pool/test_pool.h"
#include "support/encoders.h"
#include "support/temp_dir.h"
#include "zip/crc32.h"
#include "zip/source_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace
{

namespace enc = encoders;
using enc::Bytes;

struct Planned {
    DataEntry entry;
    DataResult expected;
};

// A file of `count` deflated or stored entries of varied sizes, every third
// one's CRC-32 in its record off by one.
class EntriesFile
{
  public:
    explicit EntriesFile(std::size_t count) : dir_(temp_dir_make("test_pool"))
    {
        const std::string path = (dir_ / "entries").string();
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        Bytes all;
        for (std::size_t n = 0; n < count; ++n) {
            const Bytes data =
                enc::mixed_text(100 + (n * 7919) % 90000, static_cast<std::uint32_t>(n));
            const bool stored = n % 5 == 0;
            const Bytes coded = stored ? data : enc::deflate_raw(data);
            DataEntry entry{};
            entry.method = stored ? enc::stored : enc::deflated;
            entry.data_offset = all.size();
            entry.compressed_size = coded.size();
            entry.uncompressed_size = data.size();
            const bool damaged = n % 3 == 1;
            entry.crc32 = crc32_update(0, data) ^ (damaged ? 1u : 0u);
            entry.open_limit = 1u << 30;
            planned.push_back({entry, damaged ? DataResult::crc_mismatch : DataResult::ok});
            all.insert(all.end(), coded.begin(), coded.end());
        }
        EXPECT_EQ(write(fd_, all.data(), all.size()), static_cast<ssize_t>(all.size()));
        size = all.size();
    }
    ~EntriesFile()
    {
        close(fd_);
        temp_dir_remove(dir_);
    }
    ByteSource source() const
    {
        return source_file(fd_, size, 0);
    }

    std::vector<Planned> planned;
    std::uint64_t size = 0;

  private:
    std::filesystem::path dir_;
    int fd_ = -1;
};

class PoolOfWorkers : public ::testing::TestWithParam<unsigned>
{
};

TEST_P(PoolOfWorkers, ResultsComeBackInOrderWithTheResultTheirDataCallsFor)
{
    const EntriesFile file(300);
    TestPool* pool = test_pool_create(GetParam());
    ASSERT_NE(pool, nullptr);
    // The order the results must come back in: each planned entry, and a
    // result given as it is after every seventh.
    std::vector<DataResult> expected;
    std::vector<std::uint64_t> made;
    std::size_t taken = 0;
    auto take_ready = [&](unsigned wait) {
        TestResult result;
        while (test_pool_take(pool, &result, wait)) {
            ASSERT_LT(taken, expected.size());
            EXPECT_EQ(result.result, expected[taken]) << "result " << taken;
            EXPECT_EQ(result.outcome.made, made[taken]) << "result " << taken;
            ++taken;
        }
    };
    for (std::size_t n = 0; n < file.planned.size(); ++n) {
        const Planned& planned = file.planned[n];
        test_pool_give(pool, TestJob{planned.entry, file.source()});
        expected.push_back(planned.expected);
        made.push_back(planned.entry.uncompressed_size);
        if (n % 7 == 0) {
            TestResult ready{DataOutcome{DataEnd::untested, 0, 0, 0, "given"},
                             DataResult::not_tested};
            test_pool_give_result(pool, ready);
            expected.push_back(DataResult::not_tested);
            made.push_back(0);
        }
        take_ready(0);
    }
    while (taken < expected.size()) {
        take_ready(1000);
    }
    EXPECT_EQ(test_pool_in_flight(pool), 0u);
    EXPECT_EQ(test_pool_bytes_read(pool), file.size);
    test_pool_release(pool);
}

TEST_P(PoolOfWorkers, AFullWindowWaitsForItsOldestResult)
{
    const EntriesFile file(3);
    TestPool* pool = test_pool_create(GetParam());
    ASSERT_NE(pool, nullptr);
    std::size_t given = 0;
    std::size_t taken = 0;
    for (std::size_t round = 0; round < 3 * test_pool_window; ++round) {
        while (test_pool_full(pool)) {
            TestResult result;
            if (test_pool_take(pool, &result, 1000)) {
                EXPECT_EQ(result.result, file.planned[taken % 3].expected) << taken;
                ++taken;
            }
        }
        test_pool_give(pool, TestJob{file.planned[given % 3].entry, file.source()});
        ++given;
        EXPECT_LE(test_pool_in_flight(pool), test_pool_window);
    }
    TestResult result;
    while (test_pool_take(pool, &result, 1000)) {
        EXPECT_EQ(result.result, file.planned[taken % 3].expected) << taken;
        ++taken;
    }
    EXPECT_EQ(taken, given);
    test_pool_release(pool);
}

// A stream's entries as the main thread hands their data over, piece by
// piece: sound ones pass whatever their size (past the bytes the pool lets
// be in flight), a damaged one fails and the rest of its pieces are
// dropped without a wait, and the results keep their order.
TEST(PoolStreams, PiecesReachTheWorkersAndTheBudgetHoldsWhateverTheData)
{
    TestPool* pool = test_pool_create(4);
    ASSERT_NE(pool, nullptr);
    ASSERT_TRUE(test_pool_threaded(pool));
    struct Case {
        std::size_t size;
        bool damaged;
    };
    const Case cases[] = {
        {100, false}, {96u << 20, false}, {3u << 20, true}, {80u << 20, true}, {5000, false}};
    std::vector<DataResult> expected;
    for (const Case& c : cases) {
        Bytes data = enc::mixed_text(c.size < (1u << 20) ? c.size : (1u << 20), 7);
        data.resize(c.size, 'x');
        Bytes coded = enc::deflate_raw(data);
        if (c.damaged) {
            coded[coded.size() / 8] ^= 0xFF;
            coded[coded.size() / 8 + 1] ^= 0xFF;
        }
        DataEntry entry{};
        entry.method = enc::deflated;
        entry.compressed_size = coded.size();
        entry.uncompressed_size = data.size();
        entry.crc32 = crc32_update(0, data);
        entry.open_limit = 1u << 30;
        TestStream* stream = test_pool_give_stream(pool, entry);
        for (std::size_t at = 0; at < coded.size(); at += 65536) {
            const std::size_t count = coded.size() - at < 65536 ? coded.size() - at : 65536;
            test_pool_stream_put(pool, stream, {coded.data() + at, count});
        }
        test_pool_stream_end(pool, stream);
        expected.push_back(c.damaged ? DataResult::data_error : DataResult::ok);
    }
    for (std::size_t n = 0; n < expected.size(); ++n) {
        TestResult result;
        ASSERT_TRUE(test_pool_take(pool, &result, 10000)) << n;
        if (expected[n] == DataResult::ok) {
            EXPECT_EQ(result.result, DataResult::ok) << n << " " << result.outcome.why;
            EXPECT_EQ(result.outcome.made, cases[n].size) << n;
        } else {
            EXPECT_NE(result.result, DataResult::ok) << n;
        }
    }
    test_pool_release(pool);
}

TEST(PoolStreams, AStreamCutShortIsCutOff)
{
    TestPool* pool = test_pool_create(2);
    ASSERT_NE(pool, nullptr);
    const Bytes data = enc::mixed_text(300000, 3);
    const Bytes coded = enc::deflate_raw(data);
    DataEntry entry{};
    entry.method = enc::deflated;
    entry.compressed_size = coded.size();
    entry.uncompressed_size = data.size();
    entry.crc32 = crc32_update(0, data);
    entry.open_limit = 1u << 30;
    TestStream* stream = test_pool_give_stream(pool, entry);
    test_pool_stream_put(pool, stream, {coded.data(), coded.size() / 2});
    test_pool_stream_end(pool, stream);
    TestResult result;
    ASSERT_TRUE(test_pool_take(pool, &result, 10000));
    EXPECT_EQ(result.result, DataResult::cut_off);
    test_pool_release(pool);
}

INSTANTIATE_TEST_SUITE_P(Workers, PoolOfWorkers, ::testing::Values(1u, 2u, 3u, 8u));

} // namespace
