#include "cli/remote_walk.h"

#include "cli/archive_walk.h"
#include "out/messages.h"
#include "out/progress_line.h"
#include "platform/http.h"
#include "platform/http_parse.h"
#include "platform/http_stream.h"
#include "platform/os.h"
#include "tui/window_session.h"
#include "zip/central.h"
#include "zip/central_listing.h"
#include "zip/source_file.h"
#include "zip/source_remote.h"

#include <memory>
#include <thread>
#include <variant>
#include <vector>

namespace
{

// One remote archive being read: its client, its fetched bytes and what
// became of its fetches.
struct RemoteRead {
    HttpClient* client;
    OutputSink* sink;
    // The thread that walks: only its requests show progress and answer
    // the window's keys (another may fetch data through the source).
    std::thread::id walking;
    std::string shown; // the URL as messages name it
    RemoteFile file;
    std::vector<std::uint8_t> tail;
    Status failure; // of the fetch that failed, if one did
};

} // namespace

bool remote_url(std::string_view argument)
{
    const auto starts = [argument](std::string_view scheme) {
        if (argument.size() < scheme.size()) {
            return false;
        }
        for (std::size_t i = 0; i < scheme.size(); ++i) {
            const char letter = argument[i];
            if ((letter >= 'A' && letter <= 'Z' ? letter + ('a' - 'A') : letter) != scheme[i]) {
                return false;
            }
        }
        return true;
    };
    return starts("http://") || starts("https://");
}

std::string remote_title(std::string_view url)
{
    const std::size_t scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    rest = rest.substr(0, rest.find_first_of("?#"));
    while (rest.size() > 1 && rest.back() == '/') {
        rest.remove_suffix(1);
    }
    const std::size_t slash = rest.rfind('/');
    std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
    // A host without a path: what follows its user and password.
    const std::size_t at = last.rfind('@');
    return std::string(slash == std::string_view::npos && at != std::string_view::npos
                           ? last.substr(at + 1)
                           : last);
}

static bool fetch_range(void* context, std::uint64_t offset, std::uint32_t count,
                        std::uint8_t* into)
{
    RemoteRead& read = *static_cast<RemoteRead*>(context);
    read.failure = http_read_range(read.client, static_cast<std::int64_t>(offset), count, into);
    return read.failure.ok();
}

// While a request runs: the line on standard error, or the window's keys.
static bool on_progress(void* context, HttpCounters)
{
    const RemoteRead& read = *static_cast<const RemoteRead*>(context);
    if (std::this_thread::get_id() != read.walking) {
        return true;
    }
    progress_tick();
    return window_session_remote_look();
}

static HttpCounters counters_of(const void* client)
{
    return http_counters(static_cast<const HttpClient*>(client));
}

// Before each read of the body as a stream: the line, then the sink's own
// wait.
static bool stream_wait(void* context, int)
{
    RemoteRead& read = *static_cast<RemoteRead*>(context);
    progress_tick();
    return sink_before_wait(*read.sink);
}

// The note after a read: how it was read, the requests and bytes it took.
static void note_figures(const RemoteRead& read, std::string_view how)
{
    const HttpCounters counters = http_counters(read.client);
    message_about(read.shown, std::string(how) + ": " + progress_grouped(counters.requests) +
                                  (counters.requests == 1 ? " request, " : " requests, ") +
                                  progress_grouped(counters.bytes) + " bytes received");
}

// A failure of the client's, told unless a key stopped it (the window closed).
static bool tell_failure(const RemoteRead& read, Status status)
{
    if (status.ok() || status == status_http_stopped) {
        return false;
    }
    message_about(read.shown, http_message(read.client));
    return true;
}

// The walk of `source` into the run's sink, or with -t and -p the data run
// over it.
static WalkResult walk_or_read_data(const RemoteRun& run, const ByteSource& source,
                                    std::string_view shown)
{
    if (run.data != nullptr) {
        return data_run_source(*run.data, *run.reader, run.check, *run.options, source, shown,
                               run.nested);
    }
    return walk_source(*run.reader, *run.sink, *run.options, source, shown, run.nested);
}

// The body read whole as a stream, through the stream walk.
static RemoteOutcome read_whole(RemoteRead& read, const RemoteRun& run)
{
    RemoteOutcome outcome{};
    Result<HttpStream> opened = http_stream_open(read.client);
    if (!opened.ok()) {
        tell_failure(read, opened.status);
        return outcome;
    }
    HttpStream stream = opened.value;
    const ByteSource source = source_stream(stream.fd, SourceWait{stream_wait, &read});
    window_session_source(
        SessionSource{stream.fd, true, &run.reader->base, &run.reader->end, true});
    outcome.result = walk_or_read_data(run, source, read.shown);
    window_session_source(SessionSource{-1, false, nullptr, nullptr});
    // Closed first: a transfer still going stops, as the walk needs no more.
    platform_close(stream.fd);
    const bool failed = tell_failure(read, http_stream_finish(read.client, &stream));
    outcome.reached = true;
    outcome.stopped = outcome.result.end == WalkEnd::stopped;
    outcome.whole = !failed && walk_listed_whole(outcome.result);
    note_figures(read, "read whole");
    return outcome;
}

// After a walk over fetched ranges: the failure of a fetch, if one failed,
// and the note.
static RemoteOutcome ranged_outcome(RemoteRead& read, const WalkResult& result,
                                    std::string_view how)
{
    RemoteOutcome outcome{};
    outcome.reached = true;
    outcome.result = result;
    const bool failed = remote_file_failed(read.file) && tell_failure(read, read.failure);
    outcome.stopped = result.end == WalkEnd::stopped || (remote_file_failed(read.file) && !failed);
    outcome.whole = !remote_file_failed(read.file) && walk_listed_whole(result);
    note_figures(read, how);
    return outcome;
}

// From the central directory, in its order.
static RemoteOutcome list_central(RemoteRead& read, const RemoteRun& run, const ByteSource& source)
{
    CentralListing listing;
    central_listing_begin(listing, source, *run.reader, *run.options->directory);
    window_session_source(SessionSource{-1, false, nullptr, nullptr, true});
    const WalkResult result =
        std::visit([&](auto& form) { return central_listing_into(listing, form, read.shown); },
                   run.sink->form);
    window_session_source(SessionSource{-1, false, nullptr, nullptr});
    return ranged_outcome(read, result, "listed from its central directory");
}

// The walk of the local headers (the check, -R, -t and -p), each fetched
// ahead as the directory says where it stands; for -t and -p with the
// whole of each entry's data, in joined runs.
static RemoteOutcome walk_headers(RemoteRead& read, const RemoteRun& run, ByteSource& source)
{
    CentralDirectory& directory = *run.options->directory;
    central_read_file(source, directory);
    const std::uint32_t data_look = run.data != nullptr     ? UINT32_MAX
                                    : run.nested != nullptr ? nested_first_look_bytes
                                                            : 0;
    remote_advise_headers(source, directory, data_look);
    window_session_source(SessionSource{-1, false, nullptr, nullptr, true});
    const WalkResult result = walk_or_read_data(run, source, read.shown);
    window_session_source(SessionSource{-1, false, nullptr, nullptr});
    return ranged_outcome(
        read, result, run.data != nullptr ? "data read by range" : "local headers read by range");
}

static RemoteOutcome read_remote(RemoteRead& read, const RemoteRun& run)
{
    if (run.options->recover) {
        return read_whole(read, run);
    }
    read.tail.resize(remote_tail_bytes);
    const Result<HttpTail> tail = http_fetch_tail(read.client, read.tail.data(), read.tail.size());
    if (!tail.ok()) {
        RemoteOutcome outcome{};
        outcome.stopped = !tell_failure(read, tail.status);
        return outcome;
    }
    if (!tail.value.ranges_served) {
        message_about(read.shown, "the server does not serve byte ranges; reading it whole");
        return read_whole(read, run);
    }
    read.tail.resize(tail.value.count);
    const auto size = static_cast<std::uint64_t>(tail.value.file_size);
    remote_file_begin(read.file, RemoteFetch{fetch_range, &read}, size, read.tail);
    ByteSource source = source_remote(read.file);
    CentralDirectory& directory = *run.options->directory;
    central_reset(directory);
    const bool found = central_locate_tail(source, read.tail, directory);
    if (remote_file_failed(read.file)) {
        return ranged_outcome(read, WalkResult{0, WalkEnd::cut_in_directory, false, 0, 0},
                              "read by range");
    }
    if (!found) {
        message_about(read.shown, "no usable central directory at its end; reading it whole");
        return read_whole(read, run);
    }
    if (run.options->read_directory || run.nested != nullptr || run.data != nullptr) {
        return walk_headers(read, run, source);
    }
    return list_central(read, run, source);
}

RemoteOutcome remote_walk(const std::string& url, const RemoteRun& run)
{
    const std::unique_ptr<RemoteRead> read = std::make_unique<RemoteRead>();
    read->sink = run.sink;
    read->walking = std::this_thread::get_id();
    read->shown = http_display_form(url);
    const HttpOptions options{run.stall_seconds, nullptr, on_progress, read.get()};
    const Status opened = http_open(url.c_str(), options, &read->client);
    if (!opened.ok()) {
        message_about(read->shown, read->client != nullptr ? http_message(read->client)
                                                           : platform_status_text(opened));
        http_close(read->client);
        return RemoteOutcome{};
    }
    progress_begin(read->shown, counters_of, read->client, !window_session_active());
    const RemoteOutcome outcome = read_remote(*read, run);
    progress_end();
    http_close(read->client);
    return outcome;
}
