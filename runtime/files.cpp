#include "runtime/files.h"

#include "platform/os.h"

#include <cstdint>
#include <limits>

constexpr int access_read = 0;
constexpr int access_write = 1;
constexpr int access_read_write = 2;

// A descriptor the 16-bit handle cannot carry is given back at once.
static int handle_fitting(int fd)
{
    if (fd > std::numeric_limits<FileHandle>::max()) {
        platform_close(fd);
        return -1;
    }
    return fd;
}

// Create as mode 2 does, close, and open again with `access`.
static int create_then_open(const char* path, int access)
{
    int created = platform_create(path);
    if (created < 0)
        return -1;
    platform_close(created);
    return platform_open_regular(path, access);
}

std::uint16_t file_open(FileHandle* handle, const char* path, std::uint16_t mode)
{
    int fd;
    switch (mode) {
    case open_read:
        fd = platform_open_regular(path, access_read);
        break;
    case open_create:
        fd = platform_create(path);
        break;
    case open_write:
        fd = platform_open_regular(path, access_write);
        break;
    case open_read_write:
        fd = platform_open_regular(path, access_read_write);
        break;
    case open_create_read:
        fd = create_then_open(path, access_read);
        break;
    case open_create_write:
        fd = create_then_open(path, access_write);
        break;
    default:
        return 0;
    }
    fd = handle_fitting(fd);
    if (fd < 0)
        return 0;
    *handle = static_cast<FileHandle>(fd);
    return 1;
}

std::uint16_t file_open_archive(FileHandle* handle, const char* path, bool stream_allowed,
                                ArchiveSource* source, int* error)
{
    PlatformOpenKind kind = PlatformOpenKind::refused;
    int fd = handle_fitting(platform_open_archive(path, stream_allowed, &kind, error));
    if (fd < 0)
        return 0;
    *handle = static_cast<FileHandle>(fd);
    *source =
        kind == PlatformOpenKind::stream ? ArchiveSource::stream : ArchiveSource::regular_file;
    return 1;
}

std::uint16_t file_open_standard_input(FileHandle* handle, ArchiveSource* source)
{
    if (platform_stdin_is_terminal())
        return 0;
    PlatformOpenKind kind = platform_stdin_kind();
    if (kind == PlatformOpenKind::refused)
        return 0;
    *handle = 0;
    *source =
        kind == PlatformOpenKind::stream ? ArchiveSource::stream : ArchiveSource::regular_file;
    return 1;
}

std::uint32_t file_read_some(FileHandle handle, void* buffer, std::uint32_t count)
{
    long delivered = platform_read(handle, buffer, count);
    return delivered > 0 ? static_cast<std::uint32_t>(delivered) : 0;
}

std::uint16_t file_seek_to(FileHandle handle, std::uint64_t offset)
{
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return 0;
    std::int64_t target = static_cast<std::int64_t>(offset);
    return platform_seek(handle, target, seek_start) == target ? 1 : 0;
}

std::uint16_t file_read(FileHandle handle, void* buffer, std::uint16_t count)
{
    long delivered = platform_read(handle, buffer, count);
    return delivered > 0 ? static_cast<std::uint16_t>(delivered) : 0;
}

// Reads until `count` bytes have come or the file ends, so that a short
// result always means the end of the file (or a failure).
std::uint32_t file_read_large(FileHandle handle, void* buffer, std::uint32_t count)
{
    auto* next = static_cast<unsigned char*>(buffer);
    std::uint32_t total = 0;
    while (total < count) {
        long delivered = platform_read(handle, next + total, count - total);
        if (delivered <= 0)
            break;
        total += static_cast<std::uint32_t>(delivered);
    }
    return total;
}

std::uint16_t file_write(FileHandle handle, const void* buffer, std::uint16_t count)
{
    long written = platform_write(handle, buffer, count);
    return written > 0 ? static_cast<std::uint16_t>(written) : 0;
}

std::uint32_t file_seek(FileHandle handle, std::int32_t offset, std::uint8_t origin)
{
    std::int64_t position = platform_seek(handle, offset, origin);
    return static_cast<std::uint32_t>(position);
}

std::uint16_t file_skip(FileHandle handle, std::uint64_t distance)
{
    std::int64_t position = platform_seek(handle, 0, seek_current);
    std::int64_t size = platform_file_size(handle);
    if (position < 0 || size < 0 || position > size)
        return 0;
    // Both lie in 0..INT64_MAX, so the room left never overflows and a target
    // within it is always one the file system can address.
    std::uint64_t room = static_cast<std::uint64_t>(size - position);
    if (distance > room)
        return 0;
    std::int64_t target = position + static_cast<std::int64_t>(distance);
    return platform_seek(handle, target, seek_start) == target ? 1 : 0;
}

std::uint64_t file_position(FileHandle handle)
{
    std::int64_t position = platform_seek(handle, 0, seek_current);
    return position < 0 ? 0 : static_cast<std::uint64_t>(position);
}

std::uint64_t file_size(FileHandle handle)
{
    std::int64_t size = platform_file_size(handle);
    return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

void file_close(FileHandle handle)
{
    platform_close(handle);
}
