// 64-bit offsets also where off_t defaults to 32 bits.
#define _FILE_OFFSET_BITS 64

#include "platform/os.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

struct PlatformDirectory {
    DIR* stream;
};

std::size_t platform_path_size()
{
    return PATH_MAX;
}

// Keeps `fd` only when it is a regular file, and puts it back into blocking
// mode: the open was non-blocking so that a FIFO or a device with nobody on
// the other side cannot hang the program.
static int keep_regular(int fd)
{
    if (fd < 0)
        return -1;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return -1;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

static int open_retrying(const char* path, int flags)
{
    int fd;
    do
        fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int platform_open_regular(const char* path, int access)
{
    constexpr int access_flags[] = {O_RDONLY, O_WRONLY, O_RDWR};
    if (access < 0 || access > 2)
        return -1;
    return keep_regular(open_retrying(path, access_flags[access]));
}

int platform_create(const char* path)
{
    return keep_regular(open_retrying(path, O_RDWR | O_CREAT | O_TRUNC));
}

long platform_read(int fd, void* buffer, std::size_t count)
{
    ssize_t delivered;
    do
        delivered = read(fd, buffer, count);
    while (delivered < 0 && errno == EINTR);
    return delivered;
}

long platform_write(int fd, const void* buffer, std::size_t count)
{
    ssize_t written;
    do
        written = write(fd, buffer, count);
    while (written < 0 && errno == EINTR);
    return written;
}

std::int64_t platform_seek(int fd, std::int64_t offset, int origin)
{
    constexpr int whence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (origin < 0 || origin > 2)
        return -1;
    return lseek(fd, static_cast<off_t>(offset), whence[origin]);
}

std::int64_t platform_file_size(int fd)
{
    struct stat status;
    if (fstat(fd, &status) != 0)
        return -1;
    return status.st_size;
}

void platform_close(int fd)
{
    close(fd);
}

bool platform_entry_exists(const char* path, bool* is_directory)
{
    struct stat status;
    if (stat(path, &status) == 0) {
        *is_directory = S_ISDIR(status.st_mode);
        return true;
    }
    *is_directory = false;
    return lstat(path, &status) == 0;
}

PlatformDirectory* platform_directory_open(const char* path)
{
    DIR* stream = opendir(path);
    if (stream == nullptr)
        return nullptr;
    return new PlatformDirectory{stream};
}

const char* platform_directory_next(PlatformDirectory* directory, bool* is_directory)
{
    for (;;) {
        const dirent* entry = readdir(directory->stream);
        if (entry == nullptr)
            return nullptr;
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        // The entry type saves a stat for most entries; links and file systems
        // that do not fill it in are asked, following the link.
        if (entry->d_type == DT_DIR) {
            *is_directory = true;
        } else if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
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
    closedir(directory->stream);
    delete directory;
}

bool platform_stdout_is_terminal()
{
    return isatty(STDOUT_FILENO) == 1;
}

static void write_all(int fd, const void* bytes, std::size_t count)
{
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        long written = platform_write(fd, next, count);
        if (written <= 0)
            return; // EPIPE or any other failure: nobody is reading any more
        next += written;
        count -= static_cast<std::size_t>(written);
    }
}

void platform_write_stdout(const void* bytes, std::size_t count)
{
    write_all(STDOUT_FILENO, bytes, count);
}

void platform_write_stderr(const void* bytes, std::size_t count)
{
    write_all(STDERR_FILENO, bytes, count);
}

void platform_exit(int status)
{
    _exit(status & 0xFF);
}
