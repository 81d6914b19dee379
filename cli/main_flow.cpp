#include "cli/main_flow.h"

#include "check/check.h"
#include "cli/archive_walk.h"
#include "cli/data_run.h"
#include "cli/forms.h"
#include "cli/remote_walk.h"
#include "model/member_filter.h"
#include "names/names.h"
#include "out/messages.h"
#include "out/plain_output.h"
#include "platform/os.h"
#include "platform/terminal.h"
#include "runtime/files.h"
#include "runtime/runtime.h"
#include "runtime/search.h"
#include "runtime/string_list.h"
#include "runtime/text_ops.h"
#include "screen/text_screen.h"
#include "tui/window_session.h"
#include "zip/central.h"
#include "zip/reader.h"
#include "zip/walk.h"
#include "zip/walk_nested.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

// One file to walk: the path the walk opens, and how it may be opened.
struct Target {
    std::string path;
    bool named_outright; // no "*": may be a stream, and a refusal is reported
    bool standard_input; // "-"
    bool remote;         // an http or https URL
};

struct MainFlow {
    StringList* entry_list;    // the short window's lines; none in plain output
    std::uint64_t lines_built; // by all walks, stored in the list or not
    bool failed;               // something was not listed whole
    OutputSink sink;           // chosen before the first walk
    MemberFilter filter;       // of -i and -x; the sink reads it
    Reader reader;
    CentralDirectory directory; // of the archive being walked, read when needed
    CheckState check;           // with -c
    NestedListing nested;       // -R
    DataRun data;               // -t, -p
    bool data_running;
    std::uint32_t stall_seconds; // --timeout, for remote archives
};

static MainFlow flow;

// Every kind of entry: read-only, hidden, system, volume label, directory and
// archive.
constexpr std::uint8_t search_mask = 0x3F;

// Length of the directory part of a specification: everything up to and
// including its last "/".
static std::size_t directory_part_length(std::string_view spec)
{
    const std::size_t slash = spec.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

// The files one specification names, in search order; false when it matches
// nothing. The walk opens each entry by the directory part followed by the
// entry's real name, so that a specification with a directory works from
// anywhere and a directory is never opened by its name with the backslash.
static bool resolve_specification(const std::string& spec, Text* archive_title,
                                  std::vector<Target>& targets)
{
    if (spec == "-") {
        // Standard input is read once; a second "-" would find it used up.
        for (const Target& target : targets) {
            if (target.standard_input) {
                message_about("-", "standard input already read");
                flow.failed = true;
                return true;
            }
        }
        *archive_title = text_from("-");
        targets.push_back(Target{"-", true, true, false});
        return true;
    }
    bool is_directory = false;
    if (remote_url(spec) && !platform_entry_exists(spec.c_str(), &is_directory)) {
        *archive_title = left_part(text_from(name_display_cp437(remote_title(spec))), 15);
        targets.push_back(Target{spec, true, false, true});
        return true;
    }
    if (find_first_path(spec, search_mask) != 1) {
        return false;
    }
    const bool named_outright = spec.find('*') == std::string::npos;
    const std::string_view directory =
        std::string_view(spec).substr(0, directory_part_length(spec));
    do {
        Text name;
        found_name(&name);
        const std::string shown = name_display_cp437(text_view(name));
        *archive_title = left_part(text_from(shown), 15);
        std::string path(directory);
        path += found_real_name();
        targets.push_back(Target{std::move(path), named_outright, false, false});
    } while (find_next() == 1);
    return true;
}

// An archive opened for its walk.
struct OpenedArchive {
    FileHandle handle;
    ArchiveSource source;
};

// Opens one target, as the file services give it: the archive, or why not
// (for standard input, status_not_regular when it is a terminal).
static Result<OpenedArchive> open_target(const Target& target)
{
    OpenedArchive opened{0, ArchiveSource::regular_file};
    if (target.standard_input) {
        if (file_open_standard_input(&opened.handle, &opened.source) != 1) {
            return result_failed<OpenedArchive>(status_not_regular);
        }
        return result_ok(opened);
    }
    // Opening a FIFO waits for its writer: the lines listed so far go out
    // first.
    if (target.named_outright && platform_entry_is_stream(target.path.c_str())) {
        plain_output_flush();
    }
    Status why = status_ok;
    if (file_open_archive(&opened.handle, target.path.c_str(), target.named_outright,
                          &opened.source, &why) != 1) {
        return result_failed<OpenedArchive>(why);
    }
    return result_ok(opened);
}

// Why a target was not opened, as its message says it; empty when nothing
// is said (a match of a wildcard that is no regular file).
static std::string refusal_of(const Target& target, Status why)
{
    if (target.standard_input) {
        return platform_stdin_is_terminal() ? "standard input is a terminal"
                                            : "cannot read: not a file or a pipe";
    }
    if (target.named_outright || (why != status_not_regular && why != Status{EISDIR})) {
        return std::string("cannot open: ") + platform_status_text(why);
    }
    return {};
}

// Lists or checks the remote archive one target names.
static void walk_remote_target(const Target& target, const WalkOptions& options,
                               NestedListing* nested, bool* walked, bool* refused)
{
    const RemoteOutcome outcome = remote_walk(
        target.path, RemoteRun{&flow.reader, &flow.sink, &options, nested, flow.stall_seconds,
                               flow.data_running ? &flow.data : nullptr,
                               std::get_if<CheckSink>(&flow.sink.form)});
    if (!outcome.reached) {
        // Said: the client, the server or the tail refused it.
        flow.failed = flow.failed || !outcome.stopped;
        *refused = true;
        return;
    }
    *walked = true;
    flow.lines_built += form_entries_listed(flow.sink, outcome.result);
    if (!outcome.whole && !outcome.stopped) {
        flow.failed = true;
    }
}

// Opens and walks one target. Under a wildcard only regular files are
// opened, and anything else is passed over without a word. *refused is set
// when the target was reported as not opened.
static void walk_target(const Target& target, const WalkOptions& options, NestedListing* nested,
                        bool* walked, bool* refused)
{
    if (target.remote) {
        walk_remote_target(target, options, nested, walked, refused);
        return;
    }
    const Result<OpenedArchive> opened = open_target(target);
    if (!opened.ok()) {
        const std::string refusal = refusal_of(target, opened.status);
        if (!refusal.empty()) {
            message_about(target.path, refusal);
            flow.failed = true;
            *refused = true;
        }
        return;
    }
    const FileHandle handle = opened.value.handle;
    const ArchiveSource source = opened.value.source;
    *walked = true;
    // The window waits on the stream and the keyboard together.
    window_session_source(SessionSource{handle, source == ArchiveSource::stream, &flow.reader.base,
                                        &flow.reader.end});
    const WalkResult result =
        flow.data_running
            ? data_run_archive(flow.data, flow.reader, std::get_if<CheckSink>(&flow.sink.form),
                               options, handle, source, target.path, nested)
            : walk_handle(flow.reader, flow.sink, options, handle, source, target.path, nested);
    window_session_source(SessionSource{-1, false, nullptr, nullptr});
    if (!target.standard_input) {
        file_close(handle);
    }
    flow.lines_built += form_entries_listed(flow.sink, result);
    if (!walk_listed_whole(result) && result.end != WalkEnd::stopped) {
        flow.failed = true;
    }
}

// 2 when anything was not listed whole; else 4 when the check found a
// problem, 0 when it found none.
static int exit_status()
{
    if (flow.failed || flow.data.broken) {
        return exit_failure;
    }
    return flow.check.problems > 0 || flow.data.failed ? exit_check_problems : exit_listed;
}

// The output is chosen before the first walk, so that plain output can
// stream every line as soon as it is built. True when it is the window.
static bool choose_sink(const FlowOptions& options, bool headings, const Text& archive_title)
{
    flow.filter = member_filter_make(options.includes, options.excludes);
    if (options.check) {
        check_begin(flow.check, &flow.directory, &flow.reader, &flow.filter,
                    options.form == OutputForm::json);
        flow.sink = form_sink_for_check(&flow.check);
        return false;
    }
    // -t and -p write no entry lines and open no window.
    const bool window = form_uses_window(options.form) && !options.test && !options.print &&
                        platform_stdout_is_terminal() && terminal_open() == 1;
    if (window) {
        flow.entry_list = string_list_create();
        flow.sink = form_sink_for_window(options.form, flow.entry_list, &flow.filter);
        const LongRowHead head =
            options.form == OutputForm::verbose ? LongRowHead::verbose : LongRowHead::long_lines;
        window_session_begin(WindowSessionStart{flow.entry_list, form_long_window(options.form),
                                                archive_title, form_mark_list(flow.sink),
                                                &flow.failed, head});
    } else {
        flow.sink = form_sink_for_plain(options.form, headings, &flow.filter);
    }
    return window;
}

// The check compares each top-level archive's own two witnesses: -R is not
// applied with it.
static NestedListing* nested_listing_for(const FlowOptions& options)
{
    if (!options.nested || options.check) {
        return nullptr;
    }
    nested_prepare(flow.nested, options.nested_limit);
    return &flow.nested;
}

static bool begin_data_run(const FlowOptions& options)
{
    const DataRunOptions data{options.test,
                              options.print,
                              options.form == OutputForm::json,
                              options.form == OutputForm::verbose,
                              options.jobs,
                              options.nested_limit,
                              &flow.filter};
    flow.data_running = data_run_begin(flow.data, data);
    return flow.data_running;
}

int main_flow(std::span<const std::string> arguments, const FlowOptions& options)
{
    const std::string no_argument;
    if (arguments.empty()) {
        arguments = std::span<const std::string>(&no_argument, 1);
    }

    hide_cursor();
    screen_set_console_stream(ConsoleStream::standard_error);
    Text archive_title = text_from("");
    std::vector<Target> targets;
    std::vector<const std::string*> unmatched;
    for (const std::string& argument : arguments) {
        if (!resolve_specification(argument, &archive_title, targets)) {
            unmatched.push_back(&argument);
        }
    }
    // Every argument that matched nothing is named (an empty one has no
    // name to give); when nothing matched at all, the line of old follows.
    for (const std::string* argument : unmatched) {
        if (!argument->empty()) {
            message_about(*argument, argument->find('*') != std::string::npos ? "no matching file"
                                                                              : "no such file");
        }
        flow.failed = true;
    }
    if (targets.empty()) {
        write_text(-1, text_from("ERROR reading input file"));
        write_newline();
        show_cursor();
        return exit_no_match;
    }

    flow.stall_seconds = options.stall_seconds;
    const bool window = choose_sink(options, targets.size() > 1, archive_title);
    if ((options.test || options.print) && !begin_data_run(options)) {
        show_cursor();
        return exit_failure;
    }
    bool walked_any = false;
    bool refused_any = false;
    const WalkOptions walk_options{options.recover, &flow.directory, options.check,
                                   form_shows_comment(flow.sink)};
    NestedListing* nested = nested_listing_for(options);
    for (const Target& target : targets) {
        walk_target(target, walk_options, nested, &walked_any, &refused_any);
        if (window_session_closing()) {
            // Closed by a key while the walk went on: the run ends with what
            // it has found so far.
            nested_release(flow.nested);
            return window_session_end_early();
        }
    }
    nested_release(flow.nested);
    if (flow.data_running) {
        data_run_end(flow.data);
    }

    if (window) {
        // Matches that were passed over without a word (directories under a
        // wildcard) still show the window, with an empty list; when nothing
        // could be walked and that was reported, the messages are all.
        if (window_session_finish(flow.lines_built, walked_any || !refused_any)) {
            flow.failed = true;
        }
    } else {
        form_run_ends(flow.sink);
        plain_output_flush();
        const Status written = plain_output_status();
        if (!written.ok()) {
            message_write(std::string("write error: ") + platform_status_text(written));
            flow.failed = true;
        }
    }
    show_cursor();
    return exit_status();
}
