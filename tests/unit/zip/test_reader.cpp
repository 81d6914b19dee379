// The reader: the "PK" search at every place of its vector steps, filling and
// skipping on a regular file and on a stream, the sink told before a read of
// a stream (its source's wait), never before one of a file, and the peek and
// seek of a file.
#include "out/plain_output.h"
#include "support/sources.h"
#include "support/temp_dir.h"
#include "zip/reader.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{

// Bytes 0, 1, 2, ... with no "P" among them.
std::string counting(std::size_t length)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>('a' + i % 13);
    }
    return bytes;
}

class ReaderTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = temp_dir_make("reader");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override
    {
        temp_dir_remove(dir);
    }

    void put(const std::string& bytes)
    {
        std::memcpy(reader->buffer, bytes.data(), bytes.size());
        reader->start = 0;
        reader->end = static_cast<std::uint32_t>(bytes.size());
    }

    int open_file(const std::string& bytes)
    {
        const std::string path = (dir / "file").string();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
        return open(path.c_str(), O_RDONLY);
    }

    std::unique_ptr<Reader> reader = std::make_unique<Reader>();
    std::filesystem::path dir;
};

} // namespace

TEST_F(ReaderTest, FindsTheFirstMarkAtEveryPlace)
{
    // Places across several 128-, 64-, 32- and 16-byte steps, and the tails
    // after them.
    constexpr std::uint32_t to = 555;
    for (std::uint32_t place = 0; place + 1 < to; ++place) {
        SCOPED_TRACE(place);
        std::string bytes = counting(to + 1);
        // Decoys in front: "KPP" holds no mark.
        if (place >= 3) {
            bytes.replace(place - 3, 3, "KPP");
        }
        bytes.replace(place, 2, "PK");
        // A second mark, of the other parity, in the same step: the first
        // one is found.
        const std::uint32_t second = place + 3 + 1 < to ? place + 3 : to;
        bytes.replace(second, 2, "PK");
        // A mark that starts at `to` lies outside the range.
        bytes.replace(to, 2, "PK");
        put(bytes);
        EXPECT_EQ(reader_find_mark(*reader, 0, to), place);
        EXPECT_EQ(reader_find_mark(*reader, place + 1, to), second);
        EXPECT_EQ(reader_find_mark(*reader, second + 1 < to ? second + 1 : to, to), to);
        // One that starts on the last place is found, its "K" read past it.
        EXPECT_EQ(reader_find_mark(*reader, place < 5 ? 0 : place - 5, place + 1), place);
    }
}

TEST_F(ReaderTest, FillsAndSkipsOnAFileBySeeking)
{
    const std::string bytes = counting(600000);
    const int handle = open_file(bytes);
    reader_begin(*reader, test_file_source(handle));
    // The first read is for a header alone.
    EXPECT_EQ(reader_fill(*reader, 30), 30u);
    EXPECT_LE(reader->end, 4096u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader_here(*reader)), 30),
              bytes.substr(0, 30));
    reader_consume(*reader, 10);
    EXPECT_TRUE(reader_skip(*reader, 500000));
    EXPECT_EQ(reader_offset(*reader), 500010u);
    EXPECT_EQ(reader_fill(*reader, 100), 100u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader_here(*reader)), 100),
              bytes.substr(500010, 100));
    EXPECT_TRUE(reader_skip(*reader, 600000 - 500010));
    EXPECT_EQ(reader_fill(*reader, 4), 0u);
    EXPECT_FALSE(reader_skip(*reader, 1));
    close(handle);
}

TEST_F(ReaderTest, ANearTargetOnAFileIsReadOnTo)
{
    // Small entries put the end of a short read inside some entry's data:
    // the next header is a few bytes on, and the block that holds it is read
    // whole, not 4 KiB after a seek again and again.
    const std::string bytes = counting(600000);
    const int handle = open_file(bytes);
    reader_begin(*reader, test_file_source(handle));
    EXPECT_EQ(reader_fill(*reader, 30), 30u);
    const std::uint32_t first_read = reader->end;
    reader_consume(*reader, first_read - 5);
    EXPECT_TRUE(reader_skip(*reader, 5 + 13));
    EXPECT_EQ(reader_offset(*reader), first_read + 13u);
    EXPECT_GT(reader->end, 4096u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader_here(*reader)), 50),
              bytes.substr(first_read + 13, 50));
    // A far one is seeked to, and what follows is read for a header alone.
    const std::uint64_t far = reader_offset(*reader) + reader_available(*reader) + 100000;
    EXPECT_TRUE(reader_skip(*reader, far - reader_offset(*reader)));
    EXPECT_EQ(reader_offset(*reader), far);
    EXPECT_EQ(reader_fill(*reader, 30), 30u);
    EXPECT_LE(reader->end, 4096u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader_here(*reader)), 30),
              bytes.substr(far, 30));
    // Near the end, a target past it is no place to read on to.
    EXPECT_TRUE(reader_skip(*reader, 599000 - reader_offset(*reader)));
    EXPECT_EQ(reader_fill(*reader, 30), 30u);
    EXPECT_TRUE(reader_skip(*reader, 999));
    EXPECT_FALSE(reader_skip(*reader, 2));
    close(handle);
}

TEST_F(ReaderTest, ReadsAStreamThroughAndTellsTheSinkFirst)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string bytes = counting(50000);
    ASSERT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(ends[1]);
    OutputSink sink = form_sink_for_plain(OutputForm::short_lines, false, nullptr);
    reader_begin(*reader, test_stream_source(ends[0], &sink));
    testing::internal::CaptureStdout();
    plain_output_write_line("held");
    EXPECT_EQ(reader_fill(*reader, 8), 8u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "held\n");
    EXPECT_TRUE(reader_skip(*reader, 40000));
    EXPECT_EQ(reader_offset(*reader), 40000u);
    EXPECT_EQ(reader_fill(*reader, 20), 20u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader_here(*reader)), 20),
              bytes.substr(40000, 20));
    EXPECT_FALSE(reader_skip(*reader, 10001));
    close(ends[0]);

    // A regular file never waits: what is written stays until a flush.
    const int handle = open_file(bytes);
    reader_begin(*reader, test_file_source(handle));
    testing::internal::CaptureStdout();
    plain_output_write_line("kept");
    EXPECT_EQ(reader_fill(*reader, 8), 8u);
    const std::string before_flush = testing::internal::GetCapturedStdout();
    testing::internal::CaptureStdout();
    plain_output_flush();
    EXPECT_EQ(before_flush, "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "kept\n");
    close(handle);
}

TEST_F(ReaderTest, KeptBytesStayWhileTheBufferMoves)
{
    put("name-and-extra" + counting(100));
    const std::span<const std::uint8_t> kept =
        reader_keep(*reader, std::span<const std::uint8_t>(reader->buffer, 14));
    std::memset(reader->buffer, 'z', 14);
    EXPECT_EQ(std::string(kept.begin(), kept.end()), "name-and-extra");
}

TEST_F(ReaderTest, PeeksAndSeeksOnAFileOnly)
{
    // No offset's bytes repeat those of a near one.
    std::string bytes(300000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    }
    const int handle = open_file(bytes);
    reader_begin(*reader, test_file_source(handle));
    ASSERT_EQ(reader_fill(*reader, 100), 100u);
    reader_consume(*reader, 40);
    const std::uint32_t end = reader->end;
    std::uint8_t peeked[28] = {};
    // A peek past the buffer leaves it, and the reads after it, as they were.
    EXPECT_EQ(reader_peek(*reader, 200000, peeked, 28), 28u);
    EXPECT_EQ(std::string(peeked, peeked + 28), bytes.substr(200000, 28));
    EXPECT_EQ(reader->end, end);
    EXPECT_EQ(reader_offset(*reader), 40u);
    ASSERT_EQ(reader_fill(*reader, 10000), 10000u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader_here(*reader)), 10000),
              bytes.substr(40, 10000));
    // At the end of the file a peek delivers what there is.
    EXPECT_EQ(reader_peek(*reader, bytes.size() - 5, peeked, 28), 5u);
    EXPECT_EQ(std::string(peeked, peeked + 5), bytes.substr(bytes.size() - 5));
    // A seek back empties the buffer; reads go on from there.
    ASSERT_TRUE(reader_seek(*reader, 17));
    EXPECT_EQ(reader_offset(*reader), 17u);
    EXPECT_EQ(reader_available(*reader), 0u);
    ASSERT_EQ(reader_fill(*reader, 30), 30u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader_here(*reader)), 30),
              bytes.substr(17, 30));
    close(handle);

    // A stream can do neither.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], bytes.data(), 1000), 1000);
    close(ends[1]);
    reader_begin(*reader, test_stream_source(ends[0]));
    ASSERT_EQ(reader_fill(*reader, 10), 10u);
    EXPECT_EQ(reader_peek(*reader, 500, peeked, 4), 0u);
    EXPECT_FALSE(reader_seek(*reader, 0));
    EXPECT_EQ(reader_offset(*reader), 0u);
    ASSERT_EQ(reader_fill(*reader, 20), 20u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(reader_here(*reader)), 20),
              bytes.substr(0, 20));
    close(ends[0]);
}
