/*
 * Turns offsets counted from a range's start into offsets of the file beneath, and cuts reads at
 * the range's end. `position` stays relative to the range; `begin` is added only in range_read_at.
 */
#include "zip/source_range.h"

#include "platform/os.h"
#include "zip/source_file.h"
#include "zip/source_remote.h"

static std::uint32_t range_read_at(ByteSource& source, std::uint64_t offset, std::uint8_t* into,
                                   std::uint32_t count)
{
    if (offset >= source.size || count == 0) {
        return 0;
    }
    // The check above keeps this from wrapping. In a range of 100 bytes, 50 asked for at 80 become
    // 20.
    const std::uint64_t left = source.size - offset;
    const std::uint32_t wanted = left < count ? static_cast<std::uint32_t>(left) : count;
    return source_pread(source, source.begin + offset, into, wanted);
}

constexpr SourceOps range_ops{source_read_by_position, range_read_at};

ByteSource source_range(int fd, std::uint64_t begin, std::uint64_t size)
{
    ByteSource source{};
    source.ops = &range_ops;
    source.fd = fd;
    source.begin = begin;
    source.size = size;
    return source;
}

ByteSource source_range_in(const ByteSource& file, std::uint64_t begin, std::uint64_t size)
{
    if (source_is_remote(file)) {
        return source_remote_range(file, begin, size);
    }
    return source_range(file.fd, file.begin + begin, size);
}
