#include "cli/output_choice.h"

#include <utility>

template <typename Sink> static OutputSink filtered(Sink sink, const MemberFilter* filter)
{
    if (filter != nullptr && member_filter_active(*filter)) {
        return OutputSink{FilteredSink<Sink>{std::move(sink), filter, 0}};
    }
    return OutputSink{std::move(sink)};
}

OutputSink output_sink_for_window(OutputForm form, StringList* list, const MemberFilter* filter)
{
    switch (form) {
    case OutputForm::long_lines:
        return filtered(WindowLongSink{list, {}}, filter);
    case OutputForm::verbose:
        return filtered(WindowVerboseSink{list, {}}, filter);
    case OutputForm::json:
        // JSON never opens the window.
        return filtered(JsonSink{}, filter);
    case OutputForm::standard:
    case OutputForm::short_lines:
        break;
    }
    return filtered(WindowShortSink{list}, filter);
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
