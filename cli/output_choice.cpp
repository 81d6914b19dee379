/*
 * Builds the one variant value that a run writes through, then answers questions about it by
 * visiting whichever form it holds. The two form switches pass their pick through a shared
 * wrapping step, so a filter costs nothing when it has no globs. The later queries name no form:
 * they test at compile time for a member or function, and look inside a wrapper where the outer
 * type lacks it.
 */
#include "cli/output_choice.h"

#include <utility>

template <typename Sink> static OutputSink filtered(Sink sink, const MemberFilter* filter)
{
    // A filter with neither includes nor excludes would accept every entry, so the bare form is
    // used and no name is matched.
    if (filter != nullptr && member_filter_active(*filter)) {
        return OutputSink{FilteredSink<Sink>{std::move(sink), filter, 0}};
    }
    return OutputSink{std::move(sink)};
}

OutputSink output_sink_for_window(OutputForm form, StringList* list, const MemberFilter* filter)
{
    switch (form) {
    case OutputForm::long_lines:
        return filtered(WindowLongSink{}, filter);
    case OutputForm::verbose:
        return filtered(WindowVerboseSink{}, filter);
    case OutputForm::json:
        // JSON never opens the window.
        return filtered(JsonSink{}, filter);
    // No form option means short lines here, but long lines in plain output.
    case OutputForm::standard:
    case OutputForm::short_lines:
        break;
    }
    return filtered(WindowShortSink{list}, filter);
}

OutputSink output_sink_for_check(CheckState* state)
{
    return OutputSink{CheckSink{state}};
}

OutputSink output_sink_for_plain(OutputForm form, bool headings, const MemberFilter* filter)
{
    switch (form) {
    case OutputForm::short_lines:
        return filtered(PlainShortSink{}, filter);
    case OutputForm::verbose:
        return filtered(PlainVerboseSink{headings, false, {}, {}, 0}, filter);
    case OutputForm::json:
        return filtered(JsonSink{}, filter);
    case OutputForm::standard:
    case OutputForm::long_lines:
        break;
    }
    return filtered(PlainLongSink{headings, false}, filter);
}

std::uint32_t output_entries_listed(const OutputSink& sink, const WalkResult& result)
{
    return std::visit(
        [&](const auto& form) -> std::uint32_t {
            // A sink that keeps its own count wins: if 3 of 10 walked entries pass the filter, the
            // answer is 3, not 10.
            if constexpr (requires { form.listed; }) {
                return form.listed;
            } else {
                return result.entries;
            }
        },
        sink.form);
}

template <typename Sink> static void run_ends(Sink& sink)
{
    // The form's own overload is tried before unwrapping; a form with neither is left alone.
    if constexpr (requires { sink_run_ends(sink); }) {
        sink_run_ends(sink);
    } else if constexpr (requires { sink.inner; }) {
        run_ends(sink.inner);
    }
}

void output_run_ends(OutputSink& sink)
{
    std::visit([](auto& form) { run_ends(form); }, sink.form);
}

template <typename Sink> static std::span<const ArchiveMark> marks_of(const Sink& sink)
{
    if constexpr (requires { sink.marks; }) {
        return sink.marks;
    } else if constexpr (requires { sink.inner; }) {
        return marks_of(sink.inner);
    } else {
        return {};
    }
}

std::span<const ArchiveMark> sink_marks(const OutputSink& sink)
{
    return std::visit([](const auto& form) { return marks_of(form); }, sink.form);
}

template <typename Sink> static const std::vector<ArchiveMark>* mark_list_of(const Sink& sink)
{
    if constexpr (requires { sink.marks; }) {
        // The vector's address stays good while the walk appends, whereas a span taken earlier
        // could dangle after a reallocation.
        return &sink.marks;
    } else if constexpr (requires { sink.inner; }) {
        return mark_list_of(sink.inner);
    } else {
        return nullptr;
    }
}

const std::vector<ArchiveMark>* sink_mark_list(const OutputSink& sink)
{
    return std::visit([](const auto& form) { return mark_list_of(form); }, sink.form);
}

bool sink_before_wait(OutputSink& sink)
{
    return std::visit([](auto& form) { return sink_before_wait(form); }, sink.form);
}
