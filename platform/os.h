// The operating system under the program: files, directories, the standard
// streams and the end of the process. The only code besides platform/
// terminal.cpp that calls POSIX; the runtime services are built on it.
#pragma once

#include <cstddef>
#include <cstdint>

// Longest path the platform takes, terminator included.
std::size_t platform_path_size();

// File descriptors as small non-negative numbers; -1 on failure. Opening
// never blocks (a FIFO or device is opened non-blocking, looked at and
// refused) and gives regular files only.
int platform_open_regular(const char* path, int access); // 0 read, 1 write, 2 both
int platform_create(const char* path); // create or empty, read and write; mode 0666 less umask
// One read (retried only when a signal interrupts it): bytes delivered, 0 at
// the end, -1 on failure.
long platform_read(int fd, void* buffer, std::size_t count);
// One write (retried only when a signal interrupts it): bytes written, -1 on
// failure.
long platform_write(int fd, const void* buffer, std::size_t count);
// origin 0 start, 1 current, 2 end; the new position, -1 on failure (the
// position is then unchanged).
std::int64_t platform_seek(int fd, std::int64_t offset, int origin);
std::int64_t platform_file_size(int fd); // -1 on failure
void platform_close(int fd);

// What opening an archive found; kinds other than regular and stream come
// with open_error set.
enum class PlatformOpenKind : std::uint8_t { regular, stream, refused };

// Opens `path` for the walk. The entry is looked at first (stat) and only a
// regular file is opened; with `stream_allowed`, a FIFO or socket is opened
// as a stream, blocking, and a path that names standard input's pipe or
// socket without being openable gives descriptor 0 itself. The open never
// blocks for a regular file (O_NONBLOCK) and never takes a controlling
// terminal; the kind is checked again after it. -1 and *error set (an errno
// value, or 0 for "not a regular file") when nothing was opened.
int platform_open_archive(const char* path, bool stream_allowed, PlatformOpenKind* kind,
                          int* error);
// Whether standard input is a terminal, and the kind of descriptor 0 as an
// archive (stream for a pipe or socket or FIFO, regular for a file).
bool platform_stdin_is_terminal();
PlatformOpenKind platform_stdin_kind();
// The system's text for an errno value.
const char* platform_error_text(int error);

// Whether `path` names an existing entry, and whether it is a directory
// (symbolic links followed; a dangling link exists and is no directory).
bool platform_entry_exists(const char* path, bool* is_directory);

// Directories: opened by path ("." for the current one), read one name at a
// time. `is_directory` follows symbolic links.
struct PlatformDirectory;
PlatformDirectory* platform_directory_open(const char* path); // nullptr on failure
// The next name (without "." and ".."), nullptr at the end. The name stays
// valid until the next call on the same directory.
const char* platform_directory_next(PlatformDirectory* directory, bool* is_directory);
void platform_directory_close(PlatformDirectory* directory);

// Standard streams. The writes go straight to the descriptor, looping over
// partial writes. 0 when everything was written, otherwise the errno value of
// the failure (EPIPE when the reader has gone away).
bool platform_stdout_is_terminal();
int platform_write_stdout(const void* bytes, std::size_t count);
int platform_write_stderr(const void* bytes, std::size_t count);

// Ends the process at once with the low 8 bits of `status`. Nothing is
// buffered above the descriptors, so nothing is lost.
[[noreturn]] void platform_exit(int status);
