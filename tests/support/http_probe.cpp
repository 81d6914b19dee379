// Drives the http client for the program tests (tests/program/test_http.py):
// opens a client for a URL and runs steps on it, one JSON line a step, the
// bytes it got in hex, then a line of the counters.
//
//   http_probe [--timeout=SECONDS] [--ca=FILE] [--stop-at=BYTES] URL STEP...
//   http_probe --display URL
//
// Steps: tail:COUNT, range:BEGIN:COUNT, stream (read to the end),
// stream-close:COUNT (read COUNT bytes, close the pipe, then finish),
// stream-close-wait:COUNT (the same, but a line {"step":"closed"} and a
// line read from standard input between the close and the finish) and
// stream-finish:COUNT (read COUNT bytes, finish with the pipe still open).
// --stop-at makes the progress callback stop a request once the counters
// reach BYTES.
#include "platform/http.h"
#include "platform/http_parse.h"
#include "platform/http_stream.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

struct ProbeProgress {
    std::uint64_t stop_at; // 0: never
    std::uint64_t calls;
    HttpCounters last;
};

static bool note_progress(void* context, HttpCounters counters)
{
    ProbeProgress& progress = *static_cast<ProbeProgress*>(context);
    ++progress.calls;
    progress.last = counters;
    return progress.stop_at == 0 || counters.bytes < progress.stop_at;
}

static std::string json_text(std::string_view text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

static std::string hex(const std::uint8_t* bytes, std::size_t count)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (std::size_t k = 0; k < count; ++k) {
        out += digits[bytes[k] >> 4];
        out += digits[bytes[k] & 15];
    }
    return out;
}

static void print_failure(const char* step, Status status, HttpClient* client)
{
    std::printf("{\"step\":\"%s\",\"ok\":false,\"status\":%d,\"message\":%s}\n", step, status.code,
                json_text(http_message(client)).c_str());
}

static void run_tail(HttpClient* client, std::size_t count)
{
    std::vector<std::uint8_t> buffer(count);
    Result<HttpTail> tail = http_fetch_tail(client, buffer.data(), count);
    if (!tail.ok())
        return print_failure("tail", tail.status, client);
    std::printf("{\"step\":\"tail\",\"ok\":true,\"ranges\":%s,\"size\":%lld,\"data\":\"%s\"}\n",
                tail.value.ranges_served ? "true" : "false",
                static_cast<long long>(tail.value.file_size),
                hex(buffer.data(), tail.value.count).c_str());
}

static void run_range(HttpClient* client, std::int64_t begin, std::size_t count)
{
    std::vector<std::uint8_t> buffer(count);
    Status read = http_read_range(client, begin, count, buffer.data());
    if (!read.ok())
        return print_failure("range", read, client);
    std::printf("{\"step\":\"range\",\"ok\":true,\"data\":\"%s\"}\n",
                hex(buffer.data(), count).c_str());
}

// Reads the stream (at most `most` bytes), reading the counters between
// reads as another thread's caller would; then finishes it, the pipe closed
// first or not.
enum class StreamEnd { finish_open, close_first, close_and_wait };

static void run_stream(HttpClient* client, std::size_t most, StreamEnd end)
{
    Result<HttpStream> opened = http_stream_open(client);
    if (!opened.ok())
        return print_failure("stream", opened.status, client);
    HttpStream stream = opened.value;
    std::vector<std::uint8_t> got;
    // The body's bytes are counted before they go into the pipe, so the
    // counters never show fewer than have been read.
    bool counters_behind = false;
    std::uint8_t chunk[65536];
    while (got.size() < most) {
        const ssize_t read_now = read(stream.fd, chunk, std::min(sizeof chunk, most - got.size()));
        if (read_now <= 0)
            break;
        got.insert(got.end(), chunk, chunk + read_now);
        counters_behind = counters_behind || http_counters(client).bytes < got.size();
    }
    if (end != StreamEnd::finish_open)
        close(stream.fd);
    if (end == StreamEnd::close_and_wait) {
        std::printf("{\"step\":\"closed\"}\n");
        std::fflush(stdout);
        char line[16];
        if (std::fgets(line, sizeof line, stdin) == nullptr)
            line[0] = '\0';
    }
    const Status finished = http_stream_finish(client, &stream);
    if (end == StreamEnd::finish_open)
        close(stream.fd);
    std::printf("{\"step\":\"stream\",\"ok\":%s,\"status\":%d,\"message\":%s,"
                "\"counters_kept_up\":%s,\"data\":\"%s\"}\n",
                finished.ok() ? "true" : "false", finished.code,
                json_text(http_message(client)).c_str(), counters_behind ? "false" : "true",
                hex(got.data(), got.size()).c_str());
}

static void run_step(HttpClient* client, std::string_view step)
{
    const std::string text(step);
    long long first = 0;
    long long second = 0;
    if (std::sscanf(text.c_str(), "tail:%lld", &first) == 1)
        run_tail(client, static_cast<std::size_t>(first));
    else if (std::sscanf(text.c_str(), "range:%lld:%lld", &first, &second) == 2)
        run_range(client, first, static_cast<std::size_t>(second));
    else if (step == "stream")
        run_stream(client, SIZE_MAX, StreamEnd::finish_open);
    else if (std::sscanf(text.c_str(), "stream-close:%lld", &first) == 1)
        run_stream(client, static_cast<std::size_t>(first), StreamEnd::close_first);
    else if (std::sscanf(text.c_str(), "stream-close-wait:%lld", &first) == 1)
        run_stream(client, static_cast<std::size_t>(first), StreamEnd::close_and_wait);
    else if (std::sscanf(text.c_str(), "stream-finish:%lld", &first) == 1)
        run_stream(client, static_cast<std::size_t>(first), StreamEnd::finish_open);
    else
        std::printf("{\"step\":%s,\"ok\":false,\"message\":\"unknown step\"}\n",
                    json_text(step).c_str());
    std::fflush(stdout);
}

int main(int argc, char** argv)
{
    HttpOptions options{};
    ProbeProgress progress{};
    int at = 1;
    for (; at < argc && std::strncmp(argv[at], "--", 2) == 0; ++at) {
        const std::string_view option = argv[at];
        if (option == "--display" && at + 1 < argc) {
            std::printf("{\"display\":%s}\n", json_text(http_display_form(argv[at + 1])).c_str());
            return 0;
        }
        if (option.substr(0, 10) == "--timeout=")
            options.stall_seconds = static_cast<std::uint32_t>(std::atoi(argv[at] + 10));
        else if (option.substr(0, 5) == "--ca=")
            options.ca_file = argv[at] + 5;
        else if (option.substr(0, 10) == "--stop-at=")
            progress.stop_at = std::strtoull(argv[at] + 10, nullptr, 10);
        else
            break;
    }
    if (at >= argc) {
        std::fprintf(stderr, "usage: http_probe [--timeout=S] [--ca=FILE] [--stop-at=N] URL "
                             "STEP...\n");
        return 2;
    }
    options.progress = note_progress;
    options.progress_context = &progress;
    HttpClient* client = nullptr;
    const Status opened = http_open(argv[at], options, &client);
    if (!opened.ok())
        print_failure("open", opened, client);
    for (int step = at + 1; opened.ok() && step < argc; ++step)
        run_step(client, argv[step]);
    const HttpCounters counters = http_counters(client);
    std::printf("{\"step\":\"end\",\"requests\":%llu,\"bytes\":%llu,\"progress_calls\":%llu,"
                "\"progress_bytes\":%llu,\"display\":%s,\"version\":\"%s\"}\n",
                static_cast<unsigned long long>(counters.requests),
                static_cast<unsigned long long>(counters.bytes),
                static_cast<unsigned long long>(progress.calls),
                static_cast<unsigned long long>(progress.last.bytes),
                json_text(http_display_url(client)).c_str(), ZIPSHOW_VERSION);
    http_close(client);
    return 0;
}
