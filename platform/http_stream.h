// A URL's whole body read as a stream, for servers that serve no ranges: a
// thread of its own GETs the URL and writes the body into a pipe, whose read
// end `fd` the caller reads and closes. The stream's thread record is its
// own; the client (platform/http.h) gets its message when it is finished.
#pragma once

#include "platform/http_types.h"

// The pipe ends (the reader sees its end) when the body is whole or the
// transfer failed; http_stream_finish tells which. The client must outlive
// the stream and may make other requests meanwhile.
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
