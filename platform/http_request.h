// One request of the http client on a curl handle, and the client record
// the requests share. The client's fields are set by http_open and changed by
// the operations of http.h and http_stream.h on the caller's thread; a
// stream's thread reads the settings and adds to the counters only. Only
// platform/http*.cpp see it.
#pragma once

#include "platform/http_curl.h"
#include "platform/http_parse.h"
#include "platform/http_types.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

struct HttpClient {
    const HttpCurl* curl;
    std::string url;
    std::string display;
    std::vector<std::string> secrets; // the URL's user and password, as written and decoded
    std::string ca_file;              // empty: the system's certificates
    std::uint32_t stall_seconds;
    HttpProgress progress;
    void* progress_context;
    CURL* handle;           // the caller's requests; the streams have their own
    std::int64_t file_size; // -1 until a ranged answer gave it
    std::atomic<std::uint64_t> requests;
    std::atomic<std::uint64_t> bytes;
    std::string message;
};

// What one request asks, where its body goes, and what came back.
struct HttpRequest {
    const char* range;             // as CURLOPT_RANGE takes it ("100-199", "-65536"); null: none
    int wanted_status;             // 200 or 206: another final answer ends at its headers
    std::uint8_t* buffer;          // the body goes here, at most `capacity` bytes,
    std::size_t capacity;          //
    int pipe_fd;                   // or, when not -1, into this pipe (its non-blocking write end)
    const std::atomic<bool>* stop; // another thread's word to end it; may be null
    bool calls_progress; // the client's progress callback may be called (the caller's thread)

    CURLcode code;
    HttpStatusLine status; // of the last answer; code 0 when none came
    bool has_content_range;
    Result<HttpContentRange> content_range; // of the final answer, when it had one
    std::string location;                   // of the last redirect
    std::uint64_t body_bytes;
    bool ended_at_headers; // the final answer was not the wanted one
    bool over_capacity;
    bool stalled;
    bool stopped;     // by `stop` or the progress callback
    bool reader_gone; // the pipe's reader closed it
    std::chrono::steady_clock::time_point last_byte;
    char curl_words[CURL_ERROR_SIZE];
};

// A new handle with the options every request of `client` has; null with the
// words in *message when curl cannot make one.
CURL* http_request_handle(HttpClient& client, std::string* message);
// Sends `request` on `handle` and waits for its end. SIGPIPE is held off the
// calling thread meanwhile.
void http_request_run(HttpClient& client, CURL* handle, HttpRequest& request);
// ok when the request went through to the wanted answer, or ended at the
// headers of another one (the operation judges those); else the failure,
// with its words in *message.
Status http_request_failure(const HttpClient& client, const HttpRequest& request,
                            std::string* message);
