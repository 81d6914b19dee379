#include "zip/source_range.h"

#include "platform/os.h"
#include "zip/source_remote.h"

static std::uint32_t range_read_at(ByteSource& source, std::uint64_t offset, std::uint8_t* into,
                                   std::uint32_t count)
{
    if (offset >= source.size || count == 0) {
        return 0;
    }
    const std::uint64_t left = source.size - offset;
    const std::uint32_t wanted = left < count ? static_cast<std::uint32_t>(left) : count;
    const std::uint64_t at = source.begin + offset;
    if (at > INT64_MAX) {
        return 0;
    }
    const Result<std::size_t> got =
        platform_read_at(source.fd, into, wanted, static_cast<std::int64_t>(at));
    if (!got.ok()) {
        source.failed = true;
        return 0;
    }
    return static_cast<std::uint32_t>(got.value);
}

static std::uint32_t range_read(ByteSource& source, std::uint8_t* into, std::uint32_t room)
{
    const std::uint32_t delivered = range_read_at(source, source.position, into, room);
    source.position += delivered;
    return delivered;
}

constexpr SourceOps range_ops{range_read, range_read_at};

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
