// The command line's floor as the tests, fuzz targets and benchmarks reach
// it: shortcuts built on the public operations of the forms, which the
// program itself has no use for. No program file includes it. Inline, no
// state.
#pragma once

#include "cli/forms.h"

#include <span>
#include <vector>

// Where each archive's lines start in the long window; none for other sinks.
inline std::span<const ArchiveMark> sink_marks(const OutputSink& sink)
{
    const std::vector<ArchiveMark>* marks = form_mark_list(sink);
    return marks != nullptr ? std::span<const ArchiveMark>(*marks) : std::span<const ArchiveMark>();
}
