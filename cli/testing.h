// The command line's floor as the tests, fuzz targets and benchmarks reach
// it: shortcuts built on the public operations of the forms and the archive
// walks, which the program itself has no use for. No program file includes
// it. Inline, no state.
#pragma once

#include "cli/archive_walk.h"
#include "cli/forms.h"
#include "runtime/files.h"

#include <span>
#include <vector>

// Where each archive's lines start in the long window; none for other sinks.
inline std::span<const ArchiveMark> sink_marks(const OutputSink& sink)
{
    const std::vector<ArchiveMark>* marks = form_mark_list(sink);
    return marks != nullptr ? std::span<const ArchiveMark>(*marks) : std::span<const ArchiveMark>();
}

// Opens `path` as a regular file and walks it: 0 entries and not_opened when
// it cannot be opened, with no message and nothing handed to the sink.
inline WalkResult walk_archive(Reader& reader, OutputSink& sink, const WalkOptions& options,
                               const char* path, NestedListing* nested = nullptr)
{
    FileHandle handle = 0;
    ArchiveSource source = ArchiveSource::regular_file;
    if (file_open_archive(&handle, path, false, &source, nullptr) != 1) {
        return WalkResult{0, WalkEnd::not_opened, false, 0, 0};
    }
    const WalkResult result = walk_handle(reader, sink, options, handle, source, path, nested);
    file_close(handle);
    return result;
}
