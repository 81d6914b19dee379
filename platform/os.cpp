// 64-bit offsets also where off_t defaults to 32 bits.
#define _FILE_OFFSET_BITS 64

#include "platform/os.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

// Keeps the DIR out of the header. platform_directory_open makes the record and the caller owns it
// until platform_directory_close.
struct PlatformDirectory {
    DIR* stream;
};

std::size_t platform_path_size()
{
    // On Linux this is 4096 and counts the terminator, so a buffer of this size needs no extra
    // byte.
    return PATH_MAX;
}

// The errno value of the failure just met (never 0, so never ok).
static Status last_failure()
{
    // Reads errno as the last call left it, so it has to run before any cleanup that may set errno
    // anew.
    return Status{errno != 0 ? errno : EIO};
}

// Keeps `fd` only when it is a regular file, and puts it back into blocking
// mode: the open was non-blocking so that a FIFO or a device with nobody on
// the other side cannot hang the program.
static Result<int> keep_regular(Result<int> opened)
{
    // A failed open passes through with its own reason; past this point each failure path closes
    // the descriptor.
    if (!opened.ok())
        return opened;
    const int fd = opened.value;
    struct stat status;
    // fstat asks about the descriptor, so the answer holds for what was really opened, whatever
    // the path names by now.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return result_failed<int>(status_not_regular);
    }
    int flags = fcntl(fd, F_GETFL);
    // Only O_NONBLOCK is taken out; the other flags go back as they were read.
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        // Taken before close, which may overwrite errno.
        Status why = last_failure();
        close(fd);
        return result_failed<int>(why);
    }
    return opened;
}

// The mode counts only when `flags` has O_CREAT, and the umask then takes its bits away: 022 gives
// 0644.
static Result<int> open_retrying(const char* path, int flags)
{
    int fd;
    do
        fd = open(path, flags, 0666);
    while (fd < 0 && errno == EINTR);
    return fd < 0 ? result_failed<int>(last_failure()) : result_ok(fd);
}

// O_NOCTTY keeps a terminal's path from becoming the controlling terminal, and O_CLOEXEC keeps the
// descriptor out of programs started later.
static Result<int> open_without_blocking(const char* path, int flags)
{
    return open_retrying(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

Result<int> platform_open_regular(const char* path, int access)
{
    constexpr int access_flags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    // `access` is an index into the table, so it is checked before the lookup.
    if (access < 0 || access > 2)
        return result_failed<int>(Status{EINVAL});
    return keep_regular(open_without_blocking(path, access_flags[access]));
}

Result<int> platform_create(const char* path)
{
    // O_TRUNC takes effect in the open itself, before keep_regular looks at the kind.
    return keep_regular(open_without_blocking(path, O_RDWR | O_CREAT | O_TRUNC));
}

// Fewer bytes than asked for are a success and do not mean the end; a caller that needs them all
// reads again.
Result<std::size_t> platform_read(int fd, void* buffer, std::size_t count)
{
    ssize_t delivered;
    do
        delivered = read(fd, buffer, count);
    while (delivered < 0 && errno == EINTR);
    if (delivered < 0)
        return result_failed<std::size_t>(last_failure());
    return result_ok(static_cast<std::size_t>(delivered));
}

// pread needs a file with positions: on a pipe or socket it fails with ESPIPE.
Result<std::size_t> platform_read_at(int fd, void* buffer, std::size_t count, std::int64_t offset)
{
    ssize_t delivered;
    do
        delivered = pread(fd, buffer, count, static_cast<off_t>(offset));
    while (delivered < 0 && errno == EINTR);
    if (delivered < 0)
        return result_failed<std::size_t>(last_failure());
    return result_ok(static_cast<std::size_t>(delivered));
}

// A partial write is a success here; write_all is the one that carries on with the rest.
Result<std::size_t> platform_write(int fd, const void* buffer, std::size_t count)
{
    ssize_t written;
    do
        written = write(fd, buffer, count);
    while (written < 0 && errno == EINTR);
    if (written < 0)
        return result_failed<std::size_t>(last_failure());
    return result_ok(static_cast<std::size_t>(written));
}

Result<std::int64_t> platform_seek(int fd, std::int64_t offset, int origin)
{
    constexpr int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2)
        return result_failed<std::int64_t>(Status{EINVAL});
    // With origin 2 and offset -22, a file of 100 bytes is left at position 78. A pipe fails with
    // ESPIPE.
    off_t position = lseek(fd, static_cast<off_t>(offset), whence[origin]);
    if (position < 0)
        return result_failed<std::int64_t>(last_failure());
    return result_ok(static_cast<std::int64_t>(position));
}

Result<std::int64_t> platform_file_size(int fd)
{
    struct stat status;
    if (fstat(fd, &status) != 0)
        return result_failed<std::int64_t>(last_failure());
    return result_ok(static_cast<std::int64_t>(status.st_size));
}

void platform_close(int fd)
{
    close(fd);
}

// The one test of what counts as a stream, shared by the archive open, standard input's kind and
// platform_entry_is_stream so that they agree.
static bool is_stream_mode(mode_t mode)
{
    return S_ISFIFO(mode) || S_ISSOCK(mode);
}

bool platform_entry_exists(const char* path, bool* is_directory)
{
    struct stat status;
    if (stat(path, &status) == 0) {
        *is_directory = S_ISDIR(status.st_mode);
        return true;
    }
    *is_directory = false;
    // stat fails on a dangling link because it follows it; lstat looks at the link itself and
    // fails only when the entry cannot be reached.
    return lstat(path, &status) == 0;
}

bool platform_entry_is_stream(const char* path)
{
    struct stat status;
    return stat(path, &status) == 0 && is_stream_mode(status.st_mode);
}

Result<PlatformDirectory*> platform_directory_open(const char* path)
{
    DIR* stream = opendir(path);
    if (stream == nullptr)
        return result_failed<PlatformDirectory*>(last_failure());
    return result_ok(new PlatformDirectory{stream});
}

const char* platform_directory_next(PlatformDirectory* directory, bool* is_directory)
{
    for (;;) {
        const dirent* entry = readdir(directory->stream);
        // Nothing is written to *is_directory when the listing ends.
        if (entry == nullptr)
            return nullptr;
        const char* name = entry->d_name;
        // Skips exactly "." and ".."; names such as ".a", "..b" and "..." are kept.
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        // The entry type saves a stat for most entries; links and file systems
        // that do not fill it in are asked, following the link.
        if (entry->d_type == DT_DIR) {
            *is_directory = true;
        } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            // Looked up relative to the open directory, so the name needs no path in front. A
            // dangling link fails the call and counts as no directory.
            struct stat status;
            *is_directory =
                fstatat(dirfd(directory->stream), name, &status, 0) == 0 && S_ISDIR(status.st_mode);
        } else {
            *is_directory = false;
        }
        return name;
    }
}

void platform_directory_close(PlatformDirectory* directory)
{
    // This frees the entries too, so the last name handed out is no longer valid.
    closedir(directory->stream);
    delete directory;
}

bool platform_stdout_is_terminal()
{
    return isatty(STDOUT_FILENO) == 1;
}

bool platform_stderr_is_terminal()
{
    return isatty(STDERR_FILENO) == 1;
}

std::uint16_t platform_stderr_columns()
{
    winsize size{};
    if (isatty(STDERR_FILENO) != 1) {
        return 0;
    }
    // A terminal whose size was never set can report 0 columns; that gets the 80 too, since a
    // result of 0 is kept for no terminal.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        return 80;
    }
    return size.ws_col;
}

static Status write_all(int fd, const void* bytes, std::size_t count)
{
    const char* next = static_cast<const char*>(bytes);
    // If 4 of 10 bytes go out, `next` moves on by 4 and the loop tries the remaining 6. A count of
    // 0 is ok without a write.
    while (count > 0) {
        Result<std::size_t> written = platform_write(fd, next, count);
        if (!written.ok())
            return written.status;
        // Without this, a write that takes nothing would keep the loop going with no progress.
        if (written.value == 0)
            return Status{EIO};
        next += written.value;
        count -= written.value;
    }
    return status_ok;
}

Status platform_write_stdout(const void* bytes, std::size_t count)
{
    return write_all(STDOUT_FILENO, bytes, count);
}

Status platform_write_stderr(const void* bytes, std::size_t count)
{
    return write_all(STDERR_FILENO, bytes, count);
}

// A path such as /dev/stdin or /dev/fd/0 that stands for descriptor 0.
static bool names_standard_input(const struct stat& entry)
{
    struct stat input;
    // Device and inode number together identify a file, so an equal pair means the path led to the
    // very object behind descriptor 0.
    return fstat(STDIN_FILENO, &input) == 0 && input.st_dev == entry.st_dev &&
           input.st_ino == entry.st_ino;
}

// A FIFO or socket opened as a stream, blocking: the walk waits for its
// bytes. A socket cannot be opened by name; standard input's can be read.
static Result<PlatformArchive> open_stream(const char* path, const struct stat& entry)
{
    // The open of a FIFO waits here until a writer opens it; a signal that interrupts the wait
    // only restarts it.
    Result<int> opened = open_retrying(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (!opened.ok()) {
        // The error reported is the one from the open, not from this comparison.
        if (!names_standard_input(entry))
            return result_failed<PlatformArchive>(opened.status);
        // A duplicate lets the caller close the archive and leave descriptor 0 open. Both share
        // one stream, so bytes read through one are gone for the other.
        int fd = dup(STDIN_FILENO);
        if (fd < 0)
            return result_failed<PlatformArchive>(last_failure());
        opened = result_ok(fd);
    }
    struct stat status;
    // The path may have come to name something else since the caller's stat, so the kind is
    // checked on the descriptor.
    if (fstat(opened.value, &status) != 0 || !is_stream_mode(status.st_mode)) {
        close(opened.value);
        return result_failed<PlatformArchive>(status_not_regular);
    }
    return result_ok(PlatformArchive{opened.value, PlatformOpenKind::stream});
}

Result<PlatformArchive> platform_open_archive(const char* path, bool stream_allowed)
{
    struct stat entry;
    // stat follows links, so a link is judged by its target.
    if (stat(path, &entry) != 0)
        return result_failed<PlatformArchive>(last_failure());
    if (S_ISDIR(entry.st_mode))
        return result_failed<PlatformArchive>(Status{EISDIR});
    if (S_ISREG(entry.st_mode)) {
        // Swapped for something else between the look and the open, it is
        // refused as no regular file.
        Result<int> opened = keep_regular(open_without_blocking(path, O_RDONLY));
        if (!opened.ok())
            return result_failed<PlatformArchive>(opened.status);
        return result_ok(PlatformArchive{opened.value, PlatformOpenKind::regular});
    }
    // Only entries that are neither directory nor regular file get here: a device is refused even
    // when streams are allowed.
    if (!stream_allowed || !is_stream_mode(entry.st_mode))
        return result_failed<PlatformArchive>(status_not_regular);
    return open_stream(path, entry);
}

bool platform_stdin_is_terminal()
{
    return isatty(STDIN_FILENO) == 1;
}

PlatformOpenKind platform_stdin_kind()
{
    struct stat input;
    if (fstat(STDIN_FILENO, &input) != 0)
        return PlatformOpenKind::refused;
    if (S_ISREG(input.st_mode))
        return PlatformOpenKind::regular;
    // A terminal or /dev/null is a character device and so comes out as refused.
    return is_stream_mode(input.st_mode) ? PlatformOpenKind::stream : PlatformOpenKind::refused;
}

const char* platform_status_text(Status status)
{
    // The program's own reasons are compared first, as strerror has words for errno values only.
    if (status == status_not_regular)
        return "not a regular file";
    if (status == status_no_window)
        return "the terminal cannot show the window";
    return std::strerror(status.code);
}

void platform_memory_prepare(void* address, std::size_t bytes)
{
#ifdef MADV_POPULATE_WRITE
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // madvise wants a start on a page boundary, so it is rounded down. With 4096-byte pages,
    // 0x2000 bytes at 0x12345 give start 0x12000 and end 0x14345; the kernel rounds the length up
    // to whole pages.
    const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(address) & ~(page - 1);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(address) + bytes;
    if (end > start) {
        // Contents already in the pages stay as they are. The result is ignored because a refusal,
        // as from a kernel without this advice, costs only speed.
        madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
    }
#else
    static_cast<void>(address);
    static_cast<void>(bytes);
#endif
}

void platform_memory_prefer_large_pages(void* address, std::size_t bytes)
{
#ifdef MADV_HUGEPAGE
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // Rounded inwards, unlike platform_memory_prepare, so that the advice covers only pages wholly
    // inside the range: 0x2000 bytes at 0x12345 give 0x13000 to 0x14000, one page.
    const std::uintptr_t start =
        (reinterpret_cast<std::uintptr_t>(address) + page - 1) & ~(page - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(address) + bytes) & ~(page - 1);
    // A range that holds no whole page can end before it starts: 0x100 bytes at 0x12345 give start
    // 0x13000 and end 0x12000, and the unsigned difference would wrap to a huge length.
    if (end > start) {
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
#else
    static_cast<void>(address);
    static_cast<void>(bytes);
#endif
}

void platform_exit(int status)
{
    // The mask makes 256 end as 0 and -1 as 255.
    _exit(status & 0xFF);
}
