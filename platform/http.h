// HTTP and HTTPS for remote archives: a client per URL, over libcurl, which
// is loaded (dlopen) by the first http_open, so that a run without a URL never
// pays for it. A client is changed only through these operations, by one
// thread at a time; its counters may be read from any thread.
#pragma once

#include "platform/status.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Why an operation failed; the words are the client's http_message.
constexpr Status status_http_no_library{-100}; // libcurl could not be loaded
constexpr Status status_http_refused{-101};    // not an http or https URL (also after a redirect)
constexpr Status status_http_answer{-102};     // the server answered with an HTTP error
constexpr Status status_http_not_asked{-103};  // the answer is not what was asked
constexpr Status status_http_stalled{-104};    // no byte came for the stall time
constexpr Status status_http_transfer{-105};   // connect, TLS, a cut connection...
constexpr Status status_http_stopped{-106};    // the caller stopped the request or the stream

struct HttpClient;

// What a client has done so far: the requests sent (each redirect followed
// is one more) and the bytes of the bodies received.
struct HttpCounters {
    std::uint64_t requests;
    std::uint64_t bytes;
};

// Called often (about once a second at least) while a request of
// http_fetch_tail or http_read_range runs, on the thread that made it; false
// stops the request (status_http_stopped). A stream's thread never calls it.
using HttpProgress = bool (*)(void* context, HttpCounters counters);

struct HttpOptions {
    std::uint32_t stall_seconds; // a request that gets no byte for this long fails; 0: 30
    const char* ca_file;         // certificates trusted in place of the system's; null: those
    HttpProgress progress;       // null: none
    void* progress_context;
};

// Makes a client for `url` and sends nothing yet. *client is set to a new
// client, which http_close frees, also when the status fails (the URL is no
// http or https URL, libcurl cannot be loaded), so that the words can be
// read; it is null only when memory ran out (ENOMEM). Every request sends
// User-Agent: zipshow/VERSION; follows at most 5 redirects, to http and
// https URLs only; always verifies a TLS peer; connects within 10 s; and
// uses the environment's proxy variables and ~/.netrc as curl does.
Status http_open(const char* url, const HttpOptions& options, HttpClient** client);
void http_close(HttpClient* client);

// The words of the client's last failure ("HTTP 404 Not Found"), without
// its URL; empty before any. Valid until the next operation on the client.
const char* http_message(const HttpClient* client);
// The URL as messages name it: without user and password.
const char* http_display_url(const HttpClient* client);
std::string http_display_form(std::string_view url);
// Safe to call from any thread, also while a request or stream runs.
HttpCounters http_counters(const HttpClient* client);

// The last `count` bytes (fewer in a smaller file), asked as a suffix range
// (Range: bytes=-count).
struct HttpTail {
    bool ranges_served;     // false: the server answered 200 or gave no size: read a stream
    std::int64_t file_size; // when ranges are served
    std::size_t count;      // bytes placed at the start of the buffer, the file's last ones
};
Result<HttpTail> http_fetch_tail(HttpClient* client, void* buffer, std::size_t count);

// Fills buffer with the file's bytes [begin, begin + count): ok only when the
// server answered 206 with exactly that Content-Range, the size the client
// learnt first (the file did not change), and a body of exactly `count`.
Status http_read_range(HttpClient* client, std::int64_t begin, std::size_t count, void* buffer);

// The whole body read as a stream: a thread of its own GETs the URL and
// writes the body into a pipe, whose read end `fd` the caller reads and
// closes. The pipe ends (the reader sees its end) when the body is whole or
// the transfer failed; http_stream_finish tells which. The client must
// outlive the stream and may make other requests meanwhile.
struct HttpStreamThread;
struct HttpStream {
    int fd; // the read end, owned by the caller
    HttpStreamThread* thread;
};
Result<HttpStream> http_stream_open(HttpClient* client);
// Stops the transfer if it still runs, waits for its thread and frees it;
// ok when the whole body went into the pipe, else the failure, in the
// client's message (status_http_stopped when the reader closed or stopped it
// first). The fd may be closed before or after.
Status http_stream_finish(HttpClient* client, HttpStream* stream);
