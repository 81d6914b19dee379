/*
 * Turns an output form into the sink that a run writes through, and answers questions about that
 * sink later without the caller knowing its type. A constant table indexed by OutputForm holds
 * each form's options, help and two factories; the factories send their sink through one helper
 * that puts the member filter in front when needed. The functions that take a finished sink visit
 * the variant and pick behaviour at compile time from the members or overloads a sink type has,
 * looking through a filter to the sink behind it.
 */
#include "cli/forms.h"

#include <type_traits>
#include <utility>

template <typename Sink> static OutputSink filtered(Sink sink, const MemberFilter* filter)
{
    // The filter is tested once, when the sink is made, so it must be filled in before then; an
    // inactive one leaves the bare sink and costs nothing per entry.
    if (filter != nullptr && member_filter_active(*filter)) {
        return OutputSink{FilteredSink<Sink>{std::move(sink), filter, 0}};
    }
    return OutputSink{std::move(sink)};
}

static OutputSink plain_short(const SinkPlace& place)
{
    return filtered(PlainShortSink{}, place.filter);
}

static OutputSink plain_long(const SinkPlace& place)
{
    return filtered(PlainLongSink{place.headings, false}, place.filter);
}

static OutputSink plain_verbose(const SinkPlace& place)
{
    return filtered(PlainVerboseSink{place.headings, false, {}, {}, 0}, place.filter);
}

static OutputSink plain_json(const SinkPlace& place)
{
    return filtered(JsonSink{}, place.filter);
}

static OutputSink window_short(const SinkPlace& place)
{
    return filtered(WindowShortSink{place.list}, place.filter);
}

static OutputSink window_long(const SinkPlace& place)
{
    return filtered(WindowLongSink{}, place.filter);
}

static OutputSink window_verbose(const SinkPlace& place)
{
    return filtered(WindowVerboseSink{}, place.filter);
}

// Rows in the order of OutputForm, which indexes them. The help is the
// usage's text after the option: at most 57 characters, so that its line
// stays within 79 columns.
// clang-format off
constexpr FormEntry forms[] = {
    {OutputForm::standard, 0, "", "",
     FormWindow::short_window, plain_long, window_short},
    {OutputForm::short_lines, 's', "short", "38 columns: name cut to 14, size, MM/DD/YY HH:MM",
     FormWindow::short_window, plain_short, window_short},
    {OutputForm::long_lines, 'l', "long", "exact size, YYYY-MM-DD HH:MM, whole name",
     FormWindow::long_window, plain_long, window_long},
    {OutputForm::verbose, 'v', "verbose", "sizes, ratio, method, CRC-32, flags, whole name; totals",
     FormWindow::long_window, plain_verbose, window_verbose},
    {OutputForm::json, 0, "json", "JSON Lines: one object per entry, one per archive",
     FormWindow::none, plain_json, nullptr},
};
// clang-format on

// The column where the usage's help starts, and the most a line takes.
constexpr std::size_t usage_help_column = 22;
constexpr std::size_t usage_widest = 79;

// What the compiler can check of the rows: in the order of OutputForm, a
// plain sink for each and a window's exactly where one may show, a help line
// for each option (and none for the default) that fits, and no option twice.
// That no other option of the command line takes a form's is for its tests.
constexpr bool rows_are_sound()
{
    for (std::size_t i = 0; i < std::size(forms); ++i) {
        const FormEntry& row = forms[i];
        if (static_cast<std::size_t>(row.form) != i || row.plain == nullptr ||
            (row.windowed == nullptr) != (row.window == FormWindow::none) ||
            usage_help_column + row.help.size() > usage_widest ||
            (row.letter == 0 && row.name.empty()) != row.help.empty()) {
            return false;
        }
        // Comparing with the earlier rows alone is enough, since each pair is met once, at its
        // later row.
        for (std::size_t k = 0; k < i; ++k) {
            if ((row.letter != 0 && row.letter == forms[k].letter) ||
                (!row.name.empty() && row.name == forms[k].name)) {
                return false;
            }
        }
    }
    return true;
}
static_assert(rows_are_sound(), "a form's row is out of order, incomplete or a duplicate");

std::span<const FormEntry> form_table()
{
    return forms;
}

// The index is not checked at run time. The assertion above proves the order of the rows present,
// so a new enumerator needs its row as well, or this reads past the table.
static const FormEntry& form_entry(OutputForm form)
{
    return forms[static_cast<std::size_t>(form)];
}

std::string form_usage_lines()
{
    std::string lines;
    for (const FormEntry& row : forms) {
        if (row.help.empty()) {
            continue;
        }
        std::string line = "  ";
        // The braces matter: they make a string of two characters, such as "-s", where parentheses
        // would take '-' as a count.
        line += row.letter != 0 ? std::string{'-', row.letter} : "  ";
        if (!row.name.empty()) {
            line += row.letter != 0 ? ", --" : "  --";
            line += row.name;
        }
        // For -s the line so far, "  -s, --short", has 13 characters; 13 + 2 is not over 22, so it
        // is padded to 22. From 21 characters on, the two blanks decide the length instead.
        line.resize(line.size() + 2 > usage_help_column ? line.size() + 2 : usage_help_column, ' ');
        lines += line;
        lines += row.help;
        lines += '\n';
    }
    return lines;
}

bool form_uses_window(OutputForm form)
{
    return form_entry(form).window != FormWindow::none;
}

bool form_long_window(OutputForm form)
{
    return form_entry(form).window == FormWindow::long_window;
}

OutputSink form_sink_for_window(OutputForm form, StringList* list, const MemberFilter* filter)
{
    const FormEntry& row = form_entry(form);
    if (row.windowed == nullptr) {
        return row.plain(SinkPlace{nullptr, false, filter});
    }
    return row.windowed(SinkPlace{list, false, filter});
}

OutputSink form_sink_for_plain(OutputForm form, bool headings, const MemberFilter* filter)
{
    return form_entry(form).plain(SinkPlace{nullptr, headings, filter});
}

// No filter is put in front here: the main flow hands the member filter to the check through
// check_begin.
OutputSink form_sink_for_check(CheckState* state)
{
    return OutputSink{CheckSink{state}};
}

std::uint32_t form_entries_listed(const OutputSink& sink, const WalkResult& result)
{
    return std::visit(
        [&](const auto& form) -> std::uint32_t {
            // The test is by member name, so renaming a sink's `listed` would still compile and
            // silently count every entry of the walk.
            if constexpr (requires { form.listed; }) {
                return form.listed;
            } else {
                return result.entries;
            }
        },
        sink.form);
}

// A sink's own overload comes first, then that of the sink it wraps; a sink with neither has
// nothing to write at the end.
template <typename Sink> static void run_ends(Sink& sink)
{
    if constexpr (requires { sink_run_ends(sink); }) {
        sink_run_ends(sink);
    } else if constexpr (requires { sink.inner; }) {
        run_ends(sink.inner);
    }
}

void form_run_ends(OutputSink& sink)
{
    std::visit([](auto& form) { run_ends(form); }, sink.form);
}

// The pointer leads into the sink itself, so it holds only while the variant keeps this
// alternative in place; take it after the run's sink has been assigned.
template <typename Sink> static const std::vector<ArchiveMark>* mark_list_of(const Sink& sink)
{
    if constexpr (requires { sink.marks; }) {
        return &sink.marks;
    } else if constexpr (requires { sink.inner; }) {
        return mark_list_of(sink.inner);
    } else {
        return nullptr;
    }
}

const std::vector<ArchiveMark>* form_mark_list(const OutputSink& sink)
{
    return std::visit([](const auto& form) { return mark_list_of(form); }, sink.form);
}

template <typename Sink> static bool shows_comment(const Sink& sink)
{
    if constexpr (std::is_same_v<Sink, PlainVerboseSink> || std::is_same_v<Sink, JsonSink>) {
        return true;
    } else if constexpr (requires { sink.inner; }) {
        // A filter does not change the answer: a filtered JsonSink is unwrapped here and gives
        // true.
        return shows_comment(sink.inner);
    } else {
        return false;
    }
}

bool form_shows_comment(const OutputSink& sink)
{
    return std::visit([](const auto& form) { return shows_comment(form); }, sink.form);
}

bool sink_before_wait(OutputSink& sink)
{
    // There is no fallback as in the functions above: every alternative of the variant needs a
    // matching overload, or this does not compile.
    return std::visit([](auto& form) { return sink_before_wait(form); }, sink.form);
}
