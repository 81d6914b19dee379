/*
 * Sets up a walk and sends it to the sink's current form. walk_handle turns an open handle into a
 * byte source, and walk_source begins the reader on it, then the walker on the reader, and runs
 * the plain or the nested loop.
 */
#include "cli/archive_walk.h"

#include "zip/source_file.h"

#include <variant>

// A stream's wait: the sink's own.
static bool wait_as_the_sink_does(void* sink, int)
{
    // The pointer is the OutputSink that walk_handle put into the SourceWait, so the cast back
    // must name that same type.
    return sink_before_wait(*static_cast<OutputSink*>(sink));
}

WalkResult walk_source(Reader& reader, OutputSink& sink, const WalkOptions& options,
                       const ByteSource& source, std::string_view shown_path, NestedListing* nested)
{
    reader_begin(reader, source);
    Walker walker;
    walk_begin(walker, reader, options);
    if (nested != nullptr) {
        return std::visit(
            [&](auto& form) { return nested_walk_into(*nested, walker, form, shown_path); },
            sink.form);
    }
    return std::visit([&](auto& form) { return walk_into(walker, form, shown_path); }, sink.form);
}

WalkResult walk_handle(Reader& reader, OutputSink& sink, const WalkOptions& options,
                       FileHandle handle, ArchiveSource source, std::string_view shown_path,
                       NestedListing* nested)
{
    // The source keeps a pointer to the sink, which must outlive the walk. A regular file is given
    // its size and the handle's current position instead.
    const ByteSource bytes = source == ArchiveSource::stream
                                 ? source_stream(handle, SourceWait{wait_as_the_sink_does, &sink})
                                 : source_file(handle, file_size(handle), file_position(handle));
    return walk_source(reader, sink, options, bytes, shown_path, nested);
}
