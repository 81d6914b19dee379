// Fuzzes the central directory's reader and what uses it. Each input is
// written to a file; its directory is read from the end and must stay
// within the file and within its own records; then the file is walked as
// its last byte picks: the check's comparison or a listing that may start
// behind a prefix, with or without -r (which trusts the directory), read as
// a regular file or forward as a stream. The walk must end on any bytes.
#include "check/check.h"
#include "cli/archive_walk.h"
#include "cli/forms.h"
#include "cli/testing.h"
#include "out/messages.h"
#include "out/plain_output.h"
#include "out/testing.h"
#include "runtime/memory.h"
#include "runtime/string_list.h"
#include "support/sinks.h"
#include "zip/central.h"
#include "zip/reader.h"
#include "zip/walk.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

static char path[] = "/tmp/zipshow-fuzz-central-XXXXXX";
static Reader reader;
static CentralDirectory directory;
static CheckState check;

static void remove_input_file()
{
    unlink(path);
}

// The findings go to standard output: away with them.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0) {
        std::abort();
    }
    close(null);
    return 0;
}

static void expect(bool holds)
{
    if (!holds) {
        std::abort();
    }
}

// What the reader of the directory leaves must lie within the file and
// within its own names.
static void check_directory_read(std::size_t size)
{
    central_reset(directory);
    const int fd = open(path, O_RDONLY);
    expect(fd >= 0);
    ReadSource source{};
    source.handle = static_cast<FileHandle>(fd);
    source.size = size;
    if (central_read_file(source, directory)) {
        expect(directory.start <= directory.end_offset && directory.end_offset + 22 <= size);
        expect(directory.records_end <= size);
        for (const CentralRecord& record : directory.records) {
            expect(record.name_at + record.name_length + record.unicode_length <=
                   directory.names.size());
        }
    }
    close(fd);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static int fd = -1;
    if (fd < 0) {
        fd = mkstemp(path);
        expect(fd >= 0);
        std::atexit(remove_input_file);
    }
    if (size == 0) {
        return 0;
    }
    const std::uint8_t mode = data[size - 1];
    expect(ftruncate(fd, 0) == 0 &&
           pwrite(fd, data, size - 1, 0) == static_cast<ssize_t>(size - 1));
    check_directory_read(size - 1);

    setup_memory(memory_program_units);
    messages_reset();
    messages_hold();
    const WalkOptions options{(mode & 2) != 0, &directory, (mode & 1) != 0};
    StringList* list = string_list_create();
    OutputSink sink = sink_for_window(list, false);
    if ((mode & 1) != 0) {
        check_begin(check, &directory, &reader, nullptr, (mode & 8) != 0);
        sink = sink_for_check(&check);
    }
    if ((mode & 4) != 0) {
        const int stream = open(path, O_RDONLY);
        expect(stream >= 0);
        walk_handle(reader, sink, options, static_cast<FileHandle>(stream), ArchiveSource::stream,
                    "-");
        close(stream);
    } else {
        walk_archive(reader, sink, options, path);
    }
    plain_output_flush();
    return 0;
}
