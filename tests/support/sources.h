// Byte sources for the tests: an open file read by position from its start,
// a stream with no wait, or one that waits as a sink of the run does.
#pragma once

#include "cli/forms.h"
#include "zip/source_file.h"

#include <sys/stat.h>

inline ByteSource test_file_source(int fd)
{
    struct stat status {
    };
    fstat(fd, &status);
    return source_file(fd, static_cast<std::uint64_t>(status.st_size), 0);
}

inline bool test_wait_as_sink(void* sink, int)
{
    return sink_before_wait(*static_cast<OutputSink*>(sink));
}

inline ByteSource test_stream_source(int fd, OutputSink* sink = nullptr)
{
    return source_stream(fd, sink != nullptr ? SourceWait{test_wait_as_sink, sink} : SourceWait{});
}
