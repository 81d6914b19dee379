// The operating system under the program: files, directories, the standard
// streams and the end of the process. The only code besides the terminal
// (platform/terminal*.cpp) that calls POSIX; the files and the search are
// built on it, the text screen, messages, plain output and the exit write the
// standard streams through it. Operations that can fail give a Status or a
// Result (platform/status.h) with the errno value of the failure.
#pragma once

#include "platform/status.h"

#include <cstddef>
#include <cstdint>

// Longest path the platform takes, terminator included.
std::size_t platform_path_size();

// Files by descriptor, a small non-negative number. Opening never blocks (a
// FIFO or device is opened non-blocking, looked at and refused with
// status_not_regular) and gives regular files only.
Result<int> platform_open_regular(const char* path, int access); // 0 read, 1 write, 2 both
// Creates or empties `path`, open for reading and writing; mode 0666 less umask.
Result<int> platform_create(const char* path);
// One read (retried only when a signal interrupts it): the bytes delivered, 0
// at the end.
Result<std::size_t> platform_read(int fd, void* buffer, std::size_t count);
// One read at `offset`, the position left where it was (retried as above).
Result<std::size_t> platform_read_at(int fd, void* buffer, std::size_t count, std::int64_t offset);
// One write (retried only when a signal interrupts it): the bytes written.
Result<std::size_t> platform_write(int fd, const void* buffer, std::size_t count);
// origin 0 start, 1 current, 2 end: the new position; on failure the
// position is unchanged.
Result<std::int64_t> platform_seek(int fd, std::int64_t offset, int origin);
Result<std::int64_t> platform_file_size(int fd);
void platform_close(int fd);

// What opening an archive found: a regular file or a stream (a pipe, FIFO
// or socket); refused is never opened.
enum class PlatformOpenKind : std::uint8_t { regular, stream, refused };

struct PlatformArchive {
    int fd;
    PlatformOpenKind kind; // regular or stream
};

// Opens `path` for the walk. The entry is looked at first (stat) and only a
// regular file is opened; with `stream_allowed`, a FIFO or socket is opened
// as a stream, blocking, and a path that names standard input's pipe or
// socket without being openable gives a duplicate of descriptor 0. The open
// never blocks for a regular file (O_NONBLOCK) and never takes a controlling
// terminal; the kind is checked again after it. A directory fails with
// EISDIR, anything else that may not be opened with status_not_regular.
Result<PlatformArchive> platform_open_archive(const char* path, bool stream_allowed);
// Whether standard input is a terminal, and the kind of descriptor 0 as an
// archive (stream for a pipe or socket or FIFO, regular for a file).
bool platform_stdin_is_terminal();
PlatformOpenKind platform_stdin_kind();
// The words for a status that is not ok: the system's text of an errno
// value, or the words for one of the program's own reasons.
const char* platform_status_text(Status status);

// Whether `path` names an existing entry, and whether it is a directory
// (symbolic links followed; a dangling link exists and is no directory).
bool platform_entry_exists(const char* path, bool* is_directory);
// Whether `path` names a FIFO or a socket: an entry whose open or first read
// may wait for another process.
bool platform_entry_is_stream(const char* path);

// Directories: opened by path ("." for the current one), read one name at a
// time. `is_directory` follows symbolic links.
struct PlatformDirectory;
Result<PlatformDirectory*> platform_directory_open(const char* path);
// The next name (without "." and ".."), nullptr at the end. The name stays
// valid until the next call on the same directory.
const char* platform_directory_next(PlatformDirectory* directory, bool* is_directory);
void platform_directory_close(PlatformDirectory* directory);

// Standard streams. The writes go straight to the descriptor, looping over
// partial writes, until everything is written or a write fails (EPIPE when
// the reader has gone away).
bool platform_stdout_is_terminal();
bool platform_stderr_is_terminal();
// How many columns standard error's terminal has (80 when it does not say);
// 0 when standard error is no terminal.
std::uint16_t platform_stderr_columns();
Status platform_write_stdout(const void* bytes, std::size_t count);
Status platform_write_stderr(const void* bytes, std::size_t count);

// Asks the system for the pages of [address, address + bytes) at once, in
// one call, rather than one fault a page as they are first written; where it
// cannot, nothing happens and they come one fault a page as before.
void platform_memory_prepare(void* address, std::size_t bytes);

// Asks the system to back [address, address + bytes) with its large pages
// (2 MiB on x86-64) as they are first written: a fault a large page, not one
// every 4 KiB. Where it has none, nothing happens.
void platform_memory_prefer_large_pages(void* address, std::size_t bytes);

// Ends the process at once with the low 8 bits of `status`: no exit
// handlers run (it may be called from a signal handler). Nothing is buffered
// above the descriptors, so nothing is lost; the terminal is put back by
// whoever ends the program (runtime_exit's put back, the terminal's signal
// path) before it calls this.
[[noreturn]] void platform_exit(int status);
