#include "cli/archive_walk.h"

#include "zip/source_file.h"

#include <variant>

// A stream's wait: the sink's own.
static bool wait_as_the_sink_does(void* sink, int)
{
    return sink_before_wait(*static_cast<OutputSink*>(sink));
}

WalkResult walk_handle(Reader& reader, OutputSink& sink, const WalkOptions& options,
                       FileHandle handle, ArchiveSource source, std::string_view shown_path,
                       NestedListing* nested)
{
    if (source == ArchiveSource::stream) {
        reader_begin(reader, source_stream(handle, SourceWait{wait_as_the_sink_does, &sink}));
    } else {
        reader_begin(reader, source_file(handle, file_size(handle), file_position(handle)));
    }
    Walker walker;
    walk_begin(walker, reader, options);
    if (nested != nullptr) {
        return std::visit(
            [&](auto& form) { return nested_walk_into(*nested, walker, form, shown_path); },
            sink.form);
    }
    return std::visit([&](auto& form) { return walk_into(walker, form, shown_path); }, sink.form);
}
