/*
 * Turns the platform layer's Result values into plain integers: a handle, a count or 1 on success,
 * and 0 on failure, or all ones from file_seek. Only file_open_archive can pass the reason for a
 * failure on. An open runs from the mode or path check in the platform call through handle_fitting
 * to a 16-bit handle, which later calls give back to the platform as the descriptor. The position
 * belongs to the open descriptor, so sequential reads, writes and seeks on one handle build on
 * each other.
 */
#include "runtime/files.h"

#include "platform/os.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <limits>

// What platform_open_regular takes, numbered apart from the open modes: open_write is 3, but
// access_write is 1.
constexpr int access_read = 0;
constexpr int access_write = 1;
constexpr int access_read_write = 2;

// A descriptor the 16-bit handle cannot carry is given back at once.
static Result<int> handle_fitting(Result<int> opened)
{
    // 65535 still fits; 65536 would be cut to 0 by handle_of and so name standard input.
    if (opened.ok() && opened.value > std::numeric_limits<FileHandle>::max()) {
        platform_close(opened.value);
        return result_failed<int>(Status{EMFILE});
    }
    return opened;
}

// Create as mode 2 does, close, and open again with `access`.
static Result<int> create_then_open(const char* path, int access)
{
    // The first descriptor can both read and write, so it is closed and the path opened again with
    // the narrower access. If that second open fails, the file has still been created or emptied.
    Result<int> created = platform_create(path);
    if (!created.ok())
        return created;
    platform_close(created.value);
    return platform_open_regular(path, access);
}

static Result<int> open_in_mode(const char* path, std::uint16_t mode)
{
    switch (mode) {
    case open_read:
        return platform_open_regular(path, access_read);
    case open_create:
        return platform_create(path);
    case open_write:
        return platform_open_regular(path, access_write);
    case open_read_write:
        return platform_open_regular(path, access_read_write);
    case open_create_read:
        return create_then_open(path, access_read);
    case open_create_write:
        return create_then_open(path, access_write);
    default:
        return result_failed<int>(Status{EINVAL});
    }
}

static FileHandle handle_of(int fd)
{
    // Loses nothing only because each opened descriptor has passed handle_fitting first.
    return static_cast<FileHandle>(fd);
}

// Every reading operation delivers what came, or nothing on a failure.
static std::size_t delivered(Result<std::size_t> read)
{
    // A failure and the end of the file both become 0 here, so callers cannot tell them apart.
    return read.ok() ? read.value : 0;
}

std::uint16_t file_open(FileHandle* handle, const char* path, std::uint16_t mode)
{
    Result<int> opened = handle_fitting(open_in_mode(path, mode));
    if (!opened.ok())
        return 0;
    *handle = handle_of(opened.value);
    return 1;
}

std::uint16_t file_open_archive(FileHandle* handle, const char* path, bool stream_allowed,
                                ArchiveSource* source, Status* why)
{
    Result<PlatformArchive> archive = platform_open_archive(path, stream_allowed);
    // Only the descriptor goes through the fitting; the kind is read from `archive` further down,
    // once `opened` is ok, which implies that `archive` is too. A descriptor too large for the
    // handle reaches *why as EMFILE.
    Result<int> opened = handle_fitting(archive.ok() ? result_ok(archive.value.fd)
                                                     : result_failed<int>(archive.status));
    if (!opened.ok()) {
        if (why != nullptr)
            *why = opened.status;
        return 0;
    }
    *handle = handle_of(opened.value);
    *source = archive.value.kind == PlatformOpenKind::stream ? ArchiveSource::stream
                                                             : ArchiveSource::regular_file;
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
    return static_cast<std::uint32_t>(delivered(platform_read(handle, buffer, count)));
}

std::uint32_t file_read_at(FileHandle handle, void* buffer, std::uint32_t count,
                           std::uint64_t offset)
{
    // A larger offset would turn negative in the signed cast below.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return 0;
    return static_cast<std::uint32_t>(
        delivered(platform_read_at(handle, buffer, count, static_cast<std::int64_t>(offset))));
}

std::uint16_t file_seek_to(FileHandle handle, std::uint64_t offset)
{
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return 0;
    std::int64_t target = static_cast<std::int64_t>(offset);
    Result<std::int64_t> position = platform_seek(handle, target, seek_start);
    return position.ok() && position.value == target ? 1 : 0;
}

std::uint16_t file_read(FileHandle handle, void* buffer, std::uint16_t count)
{
    return static_cast<std::uint16_t>(delivered(platform_read(handle, buffer, count)));
}

// Reads until `count` bytes have come or the file ends, so that a short
// result always means the end of the file (or a failure).
std::uint32_t file_read_large(FileHandle handle, void* buffer, std::uint32_t count)
{
    auto* next = static_cast<unsigned char*>(buffer);
    std::uint32_t total = 0;
    // With `count` 100 and a first read of 60, the second asks for 40 at next + 60. A failure
    // after that first read still returns 60.
    while (total < count) {
        std::size_t got = delivered(platform_read(handle, next + total, count - total));
        if (got == 0)
            break;
        total += static_cast<std::uint32_t>(got);
    }
    return total;
}

std::uint16_t file_write(FileHandle handle, const void* buffer, std::uint16_t count)
{
    Result<std::size_t> written = platform_write(handle, buffer, count);
    // A short write is not retried; the caller must compare the result with `count`.
    return written.ok() ? static_cast<std::uint16_t>(written.value) : 0;
}

std::uint32_t file_seek(FileHandle handle, std::int32_t offset, std::uint8_t origin)
{
    Result<std::int64_t> position = platform_seek(handle, offset, origin);
    // A position of 4294967301 comes back as 5; file_position gives it whole.
    return position.ok() ? static_cast<std::uint32_t>(position.value) : 0xFFFFFFFF;
}

std::uint16_t file_skip(FileHandle handle, std::uint64_t distance)
{
    Result<std::int64_t> position = platform_seek(handle, 0, seek_current);
    Result<std::int64_t> size = platform_file_size(handle);
    // file_seek may have left the position past the end; the subtraction below would then go
    // negative and wrap to a huge room.
    if (!position.ok() || !size.ok() || position.value > size.value)
        return 0;
    // Both lie in 0..INT64_MAX, so the room left never overflows and a target
    // within it is always one the file system can address.
    std::uint64_t room = static_cast<std::uint64_t>(size.value - position.value);
    // At position 100 of 250 bytes the room is 150: a distance of 150 lands on the end, 151 is
    // refused before anything moves.
    if (distance > room)
        return 0;
    std::int64_t target = position.value + static_cast<std::int64_t>(distance);
    Result<std::int64_t> moved = platform_seek(handle, target, seek_start);
    return moved.ok() && moved.value == target ? 1 : 0;
}

std::uint64_t file_position(FileHandle handle)
{
    // Seeking by 0 from the current position reports it without moving.
    Result<std::int64_t> position = platform_seek(handle, 0, seek_current);
    return position.ok() ? static_cast<std::uint64_t>(position.value) : 0;
}

std::uint64_t file_size(FileHandle handle)
{
    Result<std::int64_t> size = platform_file_size(handle);
    return size.ok() ? static_cast<std::uint64_t>(size.value) : 0;
}

void file_close(FileHandle handle)
{
    platform_close(handle);
}
