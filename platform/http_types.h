// The records and statuses the http operations share (platform/http.h,
// platform/http_stream.h): plain values, no state.
#pragma once

#include "platform/status.h"

#include <cstdint>

// Why an operation failed; the words are the client's http_message.
constexpr Status status_http_no_library{-100}; // libcurl could not be loaded
constexpr Status status_http_refused{-101};    // not an http or https URL (also after a redirect)
constexpr Status status_http_answer{-102};     // the server answered with an HTTP error
constexpr Status status_http_not_asked{-103};  // the answer is not what was asked
constexpr Status status_http_stalled{-104};    // no byte came for the stall time
constexpr Status status_http_transfer{-105};   // connect, TLS, a cut connection...
constexpr Status status_http_stopped{-106};    // the caller stopped the request or the stream

// A client for one URL (platform/http.h).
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
