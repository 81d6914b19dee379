// Entry data: every method's data read by position and as a stream passes,
// whole and in blocks, judged against what the test put in: sound data
// passes with its CRC-32 and size; a flipped byte, data cut short, a bomb
// that claims a small size and an entry of unknown size past its limit
// each give their own result; data of open length ends where its stream
// (or, stored, its signed descriptor) does, the reader left right there;
// the methods without a decoder and encrypted entries are not tested.
#include "support/encoders.h"
#include "support/temp_dir.h"
#include "zip/crc32.h"
#include "zip/decode.h"
#include "zip/entry_data.h"
#include "zip/methods.h"
#include "zip/source_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

namespace
{

namespace enc = encoders;
using enc::Bytes;

// The flags go both to enc::compress and into the entry, so the encoder and the reader agree on
// the data's form. The two LZMA rows share a method number and differ just in the end marker flag.
struct Method {
    const char* name;
    std::uint16_t method;
    std::uint16_t flags;
};

// The order counts: later tests take methods[0] for stored and methods[1] for deflate. The names
// end up in the names of the parameterized tests, so they have to stay distinct even after '-'
// becomes '_'.
const Method methods[] = {
    {"stored", enc::stored, 0}, {"deflate", enc::deflated, 0},
    {"bzip2", enc::bzip2, 0},   {"lzma-marker", enc::lzma, enc::lzma_end_marker},
    {"lzma", enc::lzma, 0},     {"zstd", enc::zstd, 0},
    {"xz", enc::xz, 0},
};

// Sizes that take the whole path and the block path.
const std::size_t sizes[] = {0, 1000, 300000, 6u << 20};

// The expected CRC-32, taken over the plain bytes in one go from a start of 0, to compare with the
// one the reading gathers as data comes out.
std::uint32_t crc_of(const Bytes& bytes)
{
    return crc32_update(0, bytes);
}

// A file holding `prefix` bytes, then `data`, then `suffix`; removed with
// its directory.
class DataFile
{
  public:
    // The prefix keeps the data away from the start of the file, so a read that ignores the offset
    // meets 0x5A bytes instead of the data. If open fails, fd_ is -1 and write returns -1, which
    // the size check reports; it is an EXPECT because a fatal assertion cannot be used in a
    // constructor.
    DataFile(const Bytes& data, const Bytes& suffix = {}, std::size_t prefix = 7)
        : dir_(temp_dir_make("entry_data")), prefix_(prefix)
    {
        const std::string path = (dir_ / "data").string();
        fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        Bytes all(prefix, 0x5A);
        all.insert(all.end(), data.begin(), data.end());
        all.insert(all.end(), suffix.begin(), suffix.end());
        EXPECT_EQ(write(fd_, all.data(), all.size()), static_cast<ssize_t>(all.size()));
        size_ = all.size();
    }
    ~DataFile()
    {
        close(fd_);
        temp_dir_remove(dir_);
    }
    // Made on the descriptor that the destructor closes, so a test keeps the DataFile in scope for
    // as long as it reads. Tests that read a stream move the source's position to data_offset()
    // themselves; those that read by position put that offset into the entry.
    ByteSource source() const
    {
        return source_file(fd_, size_, 0);
    }
    std::uint64_t data_offset() const
    {
        return prefix_;
    }

  private:
    std::filesystem::path dir_;
    std::size_t prefix_;
    int fd_ = -1;
    // The length of the whole file, prefix and suffix included, not of the data alone.
    std::uint64_t size_ = 0;
};

// Keeps one worker for a whole test and releases it on any way out. The loops reuse it for one
// entry after another, so state left over from one read would show in the next.
struct WorkerHolder {
    DataWorker worker = data_worker_make();
    ~WorkerHolder()
    {
        data_worker_release(worker);
    }
};

// Describes a sound entry: the size and CRC come from the plain data, and `compressed` gives
// nothing but its length. Tests that want a false record change a field afterwards, or put
// something other than `compressed` into the file. The offset matters to reads by position; stream
// tests pass 0.
DataEntry entry_for(const Method& method, const Bytes& data, const Bytes& compressed,
                    std::uint64_t offset)
{
    DataEntry entry{};
    entry.method = method.method;
    entry.flags = method.flags;
    entry.data_offset = offset;
    entry.compressed_size = compressed.size();
    entry.uncompressed_size = data.size();
    entry.crc32 = crc_of(data);
    // 4 GiB, far above the data used here, so the limit plays no part until a test lowers it. The
    // cast comes first because 1 << 32 does not fit an int.
    entry.open_limit = std::uint64_t{1} << 32;
    return entry;
}

// What an output hands back: every byte made, in order.
bool collect(void* context, std::span<const std::uint8_t> bytes)
{
    // The context is the Bytes that the test named in its DataOutput. Appending, not assigning,
    // joins the pieces when the output is called more than once.
    static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), bytes.begin(),
                                         bytes.end());
    return true;
}

// Holds no state of its own; it exists so that each TEST_P below runs once for each row of
// `methods`, through the instantiation at the end.
class EveryMethod : public ::testing::TestWithParam<Method>
{
};

// The result is checked twice over: by the judge, which has the entry's size and CRC to go by, and
// directly against the plain bytes, so a judge that passes too much would not hide wrong output.
TEST_P(EveryMethod, SoundDataPassesByPositionWithEveryByteMade)
{
    const Method method = GetParam();
    WorkerHolder holder;
    for (const std::size_t size : sizes) {
        const Bytes data = enc::mixed_text(size, static_cast<std::uint32_t>(size) + 3);
        const Bytes compressed = enc::compress(method.method, method.flags, data);
        const DataFile file(compressed);
        ByteSource source = file.source();
        const DataEntry entry = entry_for(method, data, compressed, file.data_offset());
        Bytes made;
        const DataOutput output{collect, &made};
        const DataOutcome outcome = entry_data_read_at(holder.worker, source, entry, &output);
        EXPECT_EQ(entry_data_judge(entry, outcome), DataResult::ok) << size << " " << outcome.why;
        EXPECT_EQ(outcome.made, data.size());
        // The decoder has to use up the compressed data to its last byte, not just make the right
        // output.
        EXPECT_EQ(outcome.taken, compressed.size());
        EXPECT_EQ(outcome.crc32, crc_of(data));
        EXPECT_TRUE(made == data) << size;
    }
}

TEST_P(EveryMethod, AFlippedByteIsFoundByPosition)
{
    const Method method = GetParam();
    WorkerHolder holder;
    for (const std::size_t size : {std::size_t{5000}, std::size_t{600000}}) {
        const Bytes data = enc::mixed_text(size, 11);
        // The damage is done before the file is written, while entry_for still gets the sound
        // `data`, so the entry keeps the true CRC. For stored data nothing but that CRC can show
        // the flip, since the length stays right.
        Bytes compressed = enc::compress(method.method, method.flags, data);
        // Past the headers of every format, inside the coded data.
        compressed[compressed.size() / 2] ^= 0x10;
        const DataFile file(compressed);
        ByteSource source = file.source();
        const DataEntry entry = entry_for(method, data, compressed, file.data_offset());
        const DataOutcome outcome = entry_data_read_at(holder.worker, source, entry, nullptr);
        const DataResult result = entry_data_judge(entry, outcome);
        // Which failure comes depends on the method and on where the flip lands, so no single
        // result is asked for. not_tested is ruled out as well, because an entry that was never
        // decoded would otherwise count as found.
        EXPECT_NE(result, DataResult::ok) << size;
        EXPECT_NE(result, DataResult::not_tested) << size;
    }
}

TEST_P(EveryMethod, DataCutShortByTheFileIsCutOff)
{
    const Method method = GetParam();
    WorkerHolder holder;
    for (const std::size_t size : {std::size_t{5000}, std::size_t{900000}}) {
        const Bytes data = enc::mixed_text(size, 5);
        const Bytes compressed = enc::compress(method.method, method.flags, data);
        // Two thirds of the data: 5000 stored bytes leave 3333 in the file.
        const Bytes cut(compressed.begin(), compressed.begin() + compressed.size() * 2 / 3);
        const DataFile file(cut);
        ByteSource source = file.source();
        // Built from the whole `compressed`, not from `cut`, so the entry promises more bytes than
        // the file has and the read runs into the end of the file.
        const DataEntry entry = entry_for(method, data, compressed, file.data_offset());
        const DataOutcome outcome = entry_data_read_at(holder.worker, source, entry, nullptr);
        const DataResult result = entry_data_judge(entry, outcome);
        // A decoder may also find the last whole block it got damaged.
        EXPECT_TRUE(result == DataResult::cut_off || result == DataResult::data_error)
            << size << " " << static_cast<int>(result);
    }
}

TEST_P(EveryMethod, SoundDataPassesAsAStreamPassesAndTheReaderStopsAfterIt)
{
    const Method method = GetParam();
    WorkerHolder holder;
    // Starts like the next local header. These bytes must still be unread when the entry is done.
    const Bytes after = {'P', 'K', 3, 4, 'n', 'e', 'x', 't'};
    for (const std::size_t size : sizes) {
        const Bytes data = enc::mixed_text(size, 9);
        const Bytes compressed = enc::compress(method.method, method.flags, data);
        const DataFile file(compressed, after);
        auto reader = std::make_unique<Reader>();
        ByteSource source = file.source();
        // Has to be set before reader_begin, so that the reader starts at the data and not in the
        // prefix.
        source.position = file.data_offset();
        reader_begin(*reader, source);
        // The offset is 0 although the data starts at 7: a passing read has to go by where the
        // reader stands.
        const DataEntry entry = entry_for(method, data, compressed, 0);
        const DataOutcome outcome = entry_data_read_passing(holder.worker, *reader, entry, nullptr);
        EXPECT_EQ(entry_data_judge(entry, outcome), DataResult::ok) << size << " " << outcome.why;
        // Input read ahead of the decoder's end must not count as passed. With 1000 stored bytes
        // the reader has to stand at 7 + 1000 = 1007, on the 'P' of the next signature.
        EXPECT_EQ(reader_offset(*reader), file.data_offset() + compressed.size());
    }
}

// The methods whose data shows its own end.
const Method self_ending[] = {
    {"deflate", enc::deflated, 0},
    {"bzip2", enc::bzip2, 0},
    {"lzma-marker", enc::lzma, enc::lzma_end_marker},
    {"zstd", enc::zstd, 0},
    {"xz", enc::xz, 0},
};

TEST(EntryData, DataOfOpenLengthEndsWhereItsStreamDoes)
{
    WorkerHolder holder;
    // Looks like a signed descriptor, but its CRC and sizes are made up and do not fit the data.
    // The end therefore has to come from the compressed stream itself.
    const Bytes after = {'P', 'K', 7, 8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (const Method& method : self_ending) {
        for (const std::size_t size : {std::size_t{3000}, std::size_t{700000}}) {
            const Bytes data = enc::mixed_text(size, 21);
            const Bytes compressed = enc::compress(method.method, method.flags, data);
            const DataFile file(compressed, after);
            auto reader = std::make_unique<Reader>();
            ByteSource source = file.source();
            source.position = file.data_offset();
            reader_begin(*reader, source);
            DataEntry entry = entry_for(method, data, compressed, 0);
            // With both sizes unknown, neither the input nor the output length can tell the reader
            // where to stop.
            entry.compressed_size = entry.uncompressed_size = decode_size_unknown;
            const DataOutcome outcome =
                entry_data_read_passing(holder.worker, *reader, entry, nullptr);
            EXPECT_EQ(outcome.end, DataEnd::ended) << method.name << " " << outcome.why;
            EXPECT_EQ(outcome.taken, compressed.size()) << method.name;
            EXPECT_EQ(outcome.crc32, crc_of(data)) << method.name;
            EXPECT_EQ(reader_offset(*reader), file.data_offset() + compressed.size())
                << method.name;
        }
    }
}

// A signature, the CRC and two 32-bit sizes, 16 bytes in all. The size is written twice because
// stored data is as long compressed as it is plain.
Bytes signed_descriptor(std::uint32_t crc, std::uint32_t size)
{
    Bytes bytes = {'P', 'K', 7, 8};
    for (const std::uint32_t value : {crc, size, size}) {
        for (int shift = 0; shift < 32; shift += 8) {
            // Lowest byte first, as ZIP fields are: 0x12345678 becomes 78 56 34 12.
            bytes.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }
    return bytes;
}

TEST(EntryData, StoredDataOfOpenLengthEndsAtTheDescriptorThatGivesItsCrcAndLength)
{
    WorkerHolder holder;
    for (const std::size_t size : {std::size_t{10}, std::size_t{300000}, std::size_t{900001}}) {
        Bytes data = enc::mixed_text(size, 4);
        // A descriptor's signature inside the data, with fields that do not
        // fit the bytes before it, is data.
        const Bytes decoy = signed_descriptor(0x12345678, 3);
        // Goes into the middle, so a reader that stops at the first signature would end early. For
        // size 10 the decoy lands at byte 5 and the data grows to 26 bytes.
        data.insert(data.begin() + static_cast<std::ptrdiff_t>(data.size() / 2), decoy.begin(),
                    decoy.end());
        // Computed after the decoy went in, since the CRC and length must cover the decoy as data.
        Bytes after = signed_descriptor(crc_of(data), static_cast<std::uint32_t>(data.size()));
        after.insert(after.end(), {'P', 'K', 3, 4});
        const DataFile file(data, after);
        auto reader = std::make_unique<Reader>();
        ByteSource source = file.source();
        source.position = file.data_offset();
        reader_begin(*reader, source);
        // Flag bit 3 says that a descriptor follows the data. `data` stands for both forms because
        // stored bytes are not changed.
        DataEntry entry = entry_for(Method{"stored", 0, 0x0008}, data, data, 0);
        entry.compressed_size = entry.uncompressed_size = decode_size_unknown;
        const DataOutcome outcome = entry_data_read_passing(holder.worker, *reader, entry, nullptr);
        EXPECT_EQ(outcome.end, DataEnd::ended) << size;
        EXPECT_EQ(outcome.made, data.size()) << size;
        EXPECT_EQ(outcome.crc32, crc_of(data)) << size;
        // The reader is left in front of the descriptor, not behind it: 7 + 26 = 33 for the
        // smallest case.
        EXPECT_EQ(reader_offset(*reader), file.data_offset() + data.size()) << size;
    }
}

// The data is sound deflate, so the decoder has nothing to complain about; only the claimed size
// can stop it. The claims of 1000 bytes and 5 MiB are both far below the 64 MiB that would come
// out.
TEST(EntryData, ABombStopsOneBufferPastTheSizeItClaims)
{
    WorkerHolder holder;
    const Bytes data(64u << 20, 'A');
    const Bytes compressed = enc::deflate_raw(data);
    for (const std::uint64_t claimed : {std::uint64_t{1000}, std::uint64_t{5u << 20}}) {
        const DataFile file(compressed);
        ByteSource source = file.source();
        DataEntry entry = entry_for(methods[1], data, compressed, file.data_offset());
        entry.uncompressed_size = claimed;
        const DataOutcome outcome = entry_data_read_at(holder.worker, source, entry, nullptr);
        EXPECT_EQ(outcome.end, DataEnd::over);
        EXPECT_EQ(entry_data_judge(entry, outcome), DataResult::size_mismatch);
        // The output has to pass the claim, or the lie would go unseen, but by no more than one
        // buffer.
        EXPECT_GT(outcome.made, claimed);
        EXPECT_LE(outcome.made, claimed + entry_data_whole_bytes);
    }
}

TEST(EntryData, DataOfUnknownSizeStopsPastTheOpenLimit)
{
    WorkerHolder holder;
    const Bytes data(8u << 20, 'B');
    const Bytes compressed = enc::deflate_raw(data);
    const DataFile file(compressed);
    auto reader = std::make_unique<Reader>();
    ByteSource source = file.source();
    source.position = file.data_offset();
    reader_begin(*reader, source);
    DataEntry entry = entry_for(methods[1], data, compressed, 0);
    entry.compressed_size = entry.uncompressed_size = decode_size_unknown;
    // 1 MiB against 8 MiB of data. As the entry gives no size, this limit is what ends the read.
    entry.open_limit = 1u << 20;
    const DataOutcome outcome = entry_data_read_passing(holder.worker, *reader, entry, nullptr);
    EXPECT_EQ(outcome.end, DataEnd::over);
    // The limit may be overrun by at most one block.
    EXPECT_LE(outcome.made, entry.open_limit + entry_data_block_bytes);
    EXPECT_EQ(entry_data_judge(entry, outcome), DataResult::size_mismatch);
}

TEST(EntryData, SizesAndCrcThatDoNotMatchTheDataAreFound)
{
    WorkerHolder holder;
    const Bytes data = enc::mixed_text(40000, 2);
    const Bytes compressed = enc::deflate_raw(data);
    const DataFile file(compressed);
    struct Case {
        const char* what;
        // Signed, so that one field can make the claim too large or too small: 40000 becomes 40010
        // or 39990.
        std::int64_t size_change;
        std::uint32_t crc_change;
        DataResult expected;
    };
    const Case cases[] = {
        {"crc", 0, 1, DataResult::crc_mismatch},
        {"larger size", 10, 0, DataResult::size_mismatch},
        {"smaller size", -10, 0, DataResult::size_mismatch},
    };
    for (const Case& c : cases) {
        ByteSource source = file.source();
        DataEntry entry = entry_for(methods[1], data, compressed, file.data_offset());
        // Added as signed numbers and then cast back, which lets -10 work on an unsigned size.
        entry.uncompressed_size = static_cast<std::uint64_t>(
            static_cast<std::int64_t>(entry.uncompressed_size) + c.size_change);
        // A change of 0 leaves the CRC as it is, and 1 flips its lowest bit, so the result is sure
        // to differ.
        entry.crc32 ^= c.crc_change;
        const DataOutcome outcome = entry_data_read_at(holder.worker, source, entry, nullptr);
        EXPECT_EQ(entry_data_judge(entry, outcome), c.expected) << c.what;
    }
}

// The file holds plain text that is not in the format of the methods named, so the answer must
// come from the entry's method and flags. Method 8 has a decoder and is refused for flag bit 0
// alone; method 99 counts as encrypted even without that bit.
TEST(EntryData, EncryptedEntriesAndMethodsWithoutADecoderAreNotTested)
{
    WorkerHolder holder;
    const Bytes data = enc::mixed_text(100, 1);
    const DataFile file(data);
    struct Case {
        std::uint16_t method;
        std::uint16_t flags;
        const char* why;
    };
    const Case cases[] = {
        {9, 0, "no decoder for Defl64"},
        {98, 0, "no decoder for PPMd"},
        {1, 0, "no decoder for Unk:001"},
        {8, 1, "encrypted"},
        {99, 0, "encrypted"},
    };
    for (const Case& c : cases) {
        ByteSource source = file.source();
        DataEntry entry = entry_for(methods[0], data, data, file.data_offset());
        entry.method = c.method;
        entry.flags = c.flags;
        const DataOutcome outcome = entry_data_read_at(holder.worker, source, entry, nullptr);
        EXPECT_EQ(entry_data_judge(entry, outcome), DataResult::not_tested);
        EXPECT_EQ(outcome.why, c.why);
    }
}

TEST(EntryData, TheMethodTableSaysWhichMethodsTheDecodersServe)
{
    // The counter is wider than the method number: a 16-bit one would wrap from 0xFFFF to 0 and
    // the loop would not end.
    for (unsigned method = 0; method <= 0xFFFF; ++method) {
        // The table and the decoders answer separately, so a method added to one and not to the
        // other fails here with its number.
        EXPECT_EQ(method_decoded(static_cast<std::uint16_t>(method)),
                  decoder_supports(static_cast<std::uint16_t>(method)))
            << method;
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, EveryMethod, ::testing::ValuesIn(methods),
                         [](const ::testing::TestParamInfo<Method>& info) {
                             // GoogleTest does not take '-' in the name of a parameterized test,
                             // so "lzma-marker" becomes "lzma_marker".
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });

} // namespace
