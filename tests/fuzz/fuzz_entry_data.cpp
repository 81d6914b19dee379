// Fuzzes an entry's data as -t and -p read it: a method (every one with a
// decoder, and some without), the flags, the sizes the records give (true,
// false or unknown), the CRC-32 and the data come from the input; the data
// is taken as it is, or first coded by the method's own encoder and then
// changed at a few places. It stands between bytes that are no part of it,
// read through a range of the file that holds the data alone, so that no
// read outside the entry can succeed. Whatever the bytes: no crash and no
// hang; no more taken than the data holds; no more made than the size the
// records give (or the open limit) and one buffer; data coded here and
// left unchanged passes, by position and as a stream passes, the stream's
// reader left right after it.
#include "support/encoders.h"
#include "zip/crc32.h"
#include "zip/entry_data.h"
#include "zip/source_range.h"

#include <cstdlib>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

namespace
{

constexpr std::uint16_t methods[] = {0, 8, 12, 14, 93, 95, 9, 98, 1};
constexpr std::size_t method_count = sizeof methods / sizeof methods[0];
constexpr std::size_t most_payload = 1 << 16;
constexpr std::uint64_t open_limit = 1 << 20;
constexpr std::size_t header_bytes = 8;
// Bytes around the data, that a read past it would take.
constexpr std::size_t guard_bytes = 4096;

void require(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

DataWorker& worker()
{
    static DataWorker made = data_worker_make();
    return made;
}

int data_file()
{
    static const int fd = memfd_create("fuzz_entry_data", 0);
    require(fd >= 0);
    return fd;
}

// The file: guard bytes, the data, guard bytes that look like more data.
void put_data(const encoders::Bytes& data)
{
    const int fd = data_file();
    encoders::Bytes all(guard_bytes, 'P');
    all.insert(all.end(), data.begin(), data.end());
    all.insert(all.end(), guard_bytes, 'K');
    require(ftruncate(fd, 0) == 0);
    require(pwrite(fd, all.data(), all.size(), 0) == static_cast<ssize_t>(all.size()));
}

std::uint64_t said_size(std::uint8_t code, std::uint64_t truth)
{
    switch (code % 4) {
    case 0:
        return truth;
    case 1:
        return decode_size_unknown;
    case 2:
        return truth / 2;
    default:
        return truth + code;
    }
}

void check_outcome(const DataEntry& entry, const DataOutcome& outcome, std::uint64_t data_size)
{
    require(outcome.taken <= data_size);
    const std::uint64_t most =
        entry.uncompressed_size != decode_size_unknown ? entry.uncompressed_size : open_limit;
    require(outcome.made <= most + entry_data_whole_bytes);
    const DataResult result = entry_data_judge(entry, outcome);
    require(result != DataResult::ok || outcome.crc32 == entry.crc32);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < header_bytes) {
        return 0;
    }
    const std::uint16_t method = methods[data[0] % method_count];
    const std::uint16_t flags = data[1] & 0x0F;
    const bool encode = (data[2] & 0x80) != 0;
    encoders::Bytes payload(data + header_bytes, data + size);
    encoders::Bytes input = payload;
    const bool coded =
        encode && payload.size() <= most_payload && method != 9 && method != 98 && method != 1;
    const std::uint8_t changes = data[3] % 4;
    if (coded) {
        input = encoders::compress(method, flags, payload);
        for (std::uint8_t change = 0; change < changes && !input.empty(); ++change) {
            input[(data[4] * 257u + data[5] * change) % input.size()] ^= data[6] | 1;
        }
    }
    const bool sound = coded && changes == 0;
    put_data(input);
    DataEntry entry{};
    entry.method = method;
    entry.flags = flags & ~1u; // encrypted entries are not decoded at all
    entry.data_offset = 0;
    entry.compressed_size = sound ? input.size() : said_size(data[2], input.size());
    entry.uncompressed_size = sound ? payload.size() : said_size(data[7], payload.size());
    entry.crc32 = sound ? crc32_update(0, payload) : crc32_update(0, input);
    entry.open_limit = open_limit;

    ByteSource range = source_range(data_file(), guard_bytes, input.size());
    const DataOutcome by_position = entry_data_read_at(worker(), range, entry, nullptr);
    check_outcome(entry, by_position, input.size());
    if (sound) {
        require(entry_data_judge(entry, by_position) == DataResult::ok);
    }

    auto reader = std::make_unique<Reader>();
    reader_begin(*reader, source_range(data_file(), guard_bytes, input.size()));
    // Sizes not known, when the method shows its own end.
    DataEntry passing = entry;
    if ((data[2] & 0x40) != 0 && method != 0 && !(method == 14 && (flags & 2) == 0)) {
        passing.compressed_size = passing.uncompressed_size = decode_size_unknown;
    }
    const DataOutcome as_passing = entry_data_read_passing(worker(), *reader, passing, nullptr);
    check_outcome(passing, as_passing, input.size());
    require(reader_offset(*reader) == as_passing.taken);
    if (sound) {
        require(entry_data_judge(entry, as_passing) == DataResult::ok);
    }
    return 0;
}
