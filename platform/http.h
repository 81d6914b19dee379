// HTTP and HTTPS for remote archives: a client per URL, over libcurl, which
// is loaded (dlopen) by the first http_open, so that a run without a URL never
// pays for it. A client is changed only through these operations and those
// of its streams (platform/http_stream.h), by one thread at a time; its
// counters may be read from any thread.
#pragma once

#include "platform/http_types.h"

#include <cstddef>
#include <cstdint>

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
