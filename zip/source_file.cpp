/*
 * Gives regular files and streams their own pair of read functions, reached through `ops`. A
 * file's sequential read goes through source_read_at rather than straight to source_pread, so that
 * range sources can share it with their own offsets. A result of 0 may mean the end, a refused
 * wait or an error; `stopped` and `failed` tell the last two apart.
 */
#include "zip/source_file.h"

#include "platform/os.h"
#include "zip/source_remote.h"

std::uint32_t source_pread(ByteSource& source, std::uint64_t at, std::uint8_t* into,
                           std::uint32_t count)
{
    // The platform takes a signed offset: one past INT64_MAX would turn negative in the cast
    // below, so it reads as nothing, without setting `failed`.
    if (count == 0 || at > INT64_MAX) {
        return 0;
    }
    const Result<std::size_t> got =
        platform_read_at(source.fd, into, count, static_cast<std::int64_t>(at));
    if (!got.ok()) {
        source.failed = true;
        return 0;
    }
    return static_cast<std::uint32_t>(got.value);
}

std::uint32_t source_read_by_position(ByteSource& source, std::uint8_t* into, std::uint32_t room)
{
    const std::uint32_t delivered = source_read_at(source, source.position, into, room);
    source.position += delivered;
    return delivered;
}

static std::uint32_t file_read_at(ByteSource& source, std::uint64_t offset, std::uint8_t* into,
                                  std::uint32_t count)
{
    return source_pread(source, offset, into, count);
}

static std::uint32_t stream_read(ByteSource& source, std::uint8_t* into, std::uint32_t room)
{
    if (room == 0 || source.stopped) {
        return 0;
    }
    // A refused wait is no failure: `stopped` makes later calls return before they wait or read
    // again.
    if (source.wait.wait != nullptr && !source.wait.wait(source.wait.context, source.fd)) {
        source.stopped = true;
        return 0;
    }
    const Result<std::size_t> got = platform_read(source.fd, into, room);
    if (!got.ok()) {
        source.failed = true;
        return 0;
    }
    source.position += got.value;
    return static_cast<std::uint32_t>(got.value);
}

static std::uint32_t stream_read_at(ByteSource&, std::uint64_t, std::uint8_t*, std::uint32_t)
{
    return 0;
}

constexpr SourceOps file_ops{source_read_by_position, file_read_at};
constexpr SourceOps stream_ops{stream_read, stream_read_at};

ByteSource source_file(int fd, std::uint64_t size, std::uint64_t position)
{
    ByteSource source{};
    source.ops = &file_ops;
    source.fd = fd;
    source.size = size;
    source.position = position;
    return source;
}

ByteSource source_stream(int fd, SourceWait wait)
{
    ByteSource source{};
    source.ops = &stream_ops;
    source.fd = fd;
    source.stream = true;
    source.wait = wait;
    return source;
}

bool source_reads_descriptor(const ByteSource& source)
{
    // The address of the ops table tells the kind, so a local range is refused even when it begins
    // at 0.
    return source.ops == &file_ops || source.ops == &stream_ops ||
           (source_is_remote(source) && source.begin == 0);
}
