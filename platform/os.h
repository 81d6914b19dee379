// The operating system under the program: files, directories, the standard
// streams and the end of the process. The only code besides platform/
// terminal.cpp that calls POSIX; the runtime services are built on it.
#pragma once

#include <cstddef>
#include <cstdint>

// Longest path the platform takes, terminator included.
std::size_t platform_path_size();

// File descriptors as small non-negative numbers; -1 on failure.
int platform_open_regular(const char* path, int access); // 0 read, 1 write, 2 both
int platform_create(const char* path);                   // create or empty, read and write
long platform_read(int fd, void* buffer, std::size_t count);
long platform_write(int fd, const void* buffer, std::size_t count);
std::int64_t platform_seek(int fd, std::int64_t offset, int origin); // -1 on failure
std::int64_t platform_file_size(int fd);
void platform_close(int fd);

// Directories: opened by path ("." for the current one), read one name at a
// time. `is_directory` follows symbolic links.
struct PlatformDirectory;
PlatformDirectory* platform_directory_open(const char* path);
// The next name (without "." and ".."), nullptr at the end.
const char* platform_directory_next(PlatformDirectory* directory, const char* path,
                                    bool* is_directory);
void platform_directory_close(PlatformDirectory* directory);

// Standard streams.
bool platform_stdout_is_terminal();
void platform_write_stdout(const void* bytes, std::size_t count);
void platform_write_stderr(const void* bytes, std::size_t count);

[[noreturn]] void platform_exit(int status);
