/*
 * Runs one HTTP request through libcurl and sorts its outcome into a status and a message.
 * http_request_handle makes a handle with the options that hold for the client; http_request_run
 * adds those of one request and performs it. While curl runs, it calls back into take_header,
 * take_body and watch, which share the request through a context and end the transfer by returning
 * a refusal. Before refusing, they usually set a flag in the request, and http_request_failure
 * reads these flags afterwards, because curl's own code does not tell the causes apart.
 */
#include "platform/http_request.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <utility>

constexpr long connect_seconds = 10;
constexpr long most_redirects = 5;
constexpr const char* protocols = "http,https";
// How long a full pipe is waited on before the stop word is looked at again.
constexpr int pipe_wait_milliseconds = 100;

// The caller owns the handle returned and must give it to easy_cleanup; on failure nothing is left
// to free.
CURL* http_request_handle(HttpClient& client, std::string* message)
{
    const HttpCurl& curl = *client.curl;
    CURL* handle = curl.easy_init();
    if (handle == nullptr) {
        *message = "curl could not make a request";
        return nullptr;
    }
    CURLcode set = CURLE_OK;
    // Keeps the first failure and skips the options after it, so one test at the end covers them
    // all. easy_setopt is variadic and converts nothing, so numbers must be passed as long.
    auto option = [&](CURLoption which, auto value) {
        if (set == CURLE_OK)
            set = curl.easy_setopt(handle, which, value);
    };
    option(CURLOPT_URL, client.url.c_str());
    option(CURLOPT_PROTOCOLS_STR, protocols);
    option(CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    option(CURLOPT_FOLLOWLOCATION, 1L);
    option(CURLOPT_MAXREDIRS, most_redirects);
    option(CURLOPT_SSL_VERIFYPEER, 1L);
    option(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!client.ca_file.empty())
        option(CURLOPT_CAINFO, client.ca_file.c_str());
    option(CURLOPT_CONNECTTIMEOUT, connect_seconds);
    option(CURLOPT_NETRC, static_cast<long>(CURL_NETRC_OPTIONAL));
    // A proxy's answer to CONNECT is not the server's: its headers are not
    // handed to take_header.
    option(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    option(CURLOPT_USERAGENT, "zipshow/" ZIPSHOW_VERSION);
    // No signals from curl (a stream's thread runs it too); SIGPIPE is held
    // off by the thread instead.
    option(CURLOPT_NOSIGNAL, 1L);
    // curl calls the progress function only with this at 0. Without it watch would not run, and
    // stalls and stop requests would go unnoticed while no data moves.
    option(CURLOPT_NOPROGRESS, 0L);
    if (set != CURLE_OK) {
        *message = std::string("curl refused an option: ") + curl.easy_strerror(set);
        curl.easy_cleanup(handle);
        return nullptr;
    }
    return handle;
}

static void note_byte(HttpRequest& request)
{
    request.last_byte = std::chrono::steady_clock::now();
}

// The end of one answer's headers: a redirect that curl follows goes on; the
// final answer is kept, and ends the request when it is not the wanted one.
static bool headers_ended(HttpClient& client, CURL* handle, HttpRequest& request)
{
    const int code = request.status.code;
    curl_header* header = nullptr;
    // An interim answer such as 100 is followed by another status line, so it is not judged.
    if (code >= 100 && code < 200)
        return true;
    // A 3xx without Location, such as 304, falls through and is judged as the final answer.
    if (code >= 300 && code < 400 &&
        client.curl->easy_header(handle, "Location", 0, CURLH_HEADER, -1, &header) == CURLHE_OK) {
        request.location = header->value;
        return true;
    }
    // The -1 asks for the header of the last request in a redirect chain, not one left from an
    // earlier hop.
    request.has_content_range = client.curl->easy_header(handle, "Content-Range", 0, CURLH_HEADER,
                                                         -1, &header) == CURLHE_OK;
    if (request.has_content_range)
        request.content_range = http_parse_content_range(header->value);
    // Stopping here saves downloading the body of, say, a 404 page.
    if (code != request.wanted_status) {
        request.ended_at_headers = true;
        return false;
    }
    return true;
}

struct HttpCallbackContext {
    HttpClient* client;
    CURL* handle;
    HttpRequest* request;
};

// curl hands over one whole header line per call, status lines included, so each new answer
// replaces the status of the one before.
static std::size_t take_header(char* bytes, std::size_t size, std::size_t count, void* context)
{
    HttpCallbackContext& at = *static_cast<HttpCallbackContext*>(context);
    const std::string_view line(bytes, size * count);
    note_byte(*at.request);
    Result<HttpStatusLine> status = http_parse_status_line(line);
    if (status.ok()) {
        at.request->status = status.value;
        at.request->status.reason =
            http_without_secrets(std::move(status.value.reason), at.client->secrets);
    } else if (line == "\r\n" || line == "\n") {
        // A count other than the one handed in makes curl abort the transfer.
        if (!headers_ended(*at.client, at.handle, *at.request))
            return 0;
    }
    return size * count;
}

// Writes all of `bytes` into the request's pipe, waiting while it is full;
// false when the reader has gone or the request is to stop.
static bool write_pipe(HttpRequest& request, const char* bytes, std::size_t count)
{
    while (count > 0) {
        const ssize_t written = write(request.pipe_fd, bytes, count);
        if (written > 0) {
            bytes += written;
            count -= static_cast<std::size_t>(written);
            continue;
        }
        // The broken pipe arrives as an errno only because without_sigpipe blocks the signal
        // around the transfer.
        if (written < 0 && errno == EPIPE) {
            request.reader_gone = true;
            return false;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        if (request.stop != nullptr && request.stop->load()) {
            request.stopped = true;
            return false;
        }
        // Returns when there is room, or after 100 ms, so a stop is seen soon even if the reader
        // takes nothing. This relies on a non-blocking pipe_fd: a blocking write would wait inside
        // write itself.
        pollfd wait{request.pipe_fd, POLLOUT, 0};
        poll(&wait, 1, pipe_wait_milliseconds);
    }
    return true;
}

static std::size_t take_body(char* bytes, std::size_t size, std::size_t count, void* context)
{
    HttpCallbackContext& at = *static_cast<HttpCallbackContext*>(context);
    HttpRequest& request = *at.request;
    const std::size_t length = size * count;
    note_byte(request);
    // Raised before the checks below, so after a refused block body_bytes is more than what was
    // stored.
    request.body_bytes += length;
    at.client->bytes.fetch_add(length);
    if (request.status.code != request.wanted_status) {
        request.ended_at_headers = true;
        return 0;
    }
    if (request.pipe_fd >= 0) {
        const bool written = write_pipe(request, bytes, length);
        // Time spent waiting for the reader is no stall of the server's.
        note_byte(request);
        return written ? length : 0;
    }
    // With a capacity of 100 and 60 bytes held, a block of 50 makes 110 and is refused whole,
    // before the copy could pass the buffer's end.
    if (request.body_bytes > request.capacity) {
        request.over_capacity = true;
        return 0;
    }
    // Subtracting length gives the bytes held before this block: 60 held and 30 new make 90, so
    // the copy starts at 60.
    std::memcpy(request.buffer + (request.body_bytes - length), bytes, length);
    return length;
}

// Whether the pipe's reader has closed its end.
static bool reader_closed(int fd)
{
    // poll reports POLLERR without being asked, so events can be 0; the zero timeout makes this a
    // look, not a wait.
    pollfd look{fd, 0, 0};
    return poll(&look, 1, 0) == 1 && (look.revents & POLLERR) != 0;
}

// curl calls this during the transfer, also while nothing arrives, and a nonzero return aborts it.
static int watch(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    HttpCallbackContext& at = *static_cast<HttpCallbackContext*>(context);
    HttpRequest& request = *at.request;
    const HttpClient& client = *at.client;
    const auto quiet = std::chrono::steady_clock::now() - request.last_byte;
    if (quiet >= std::chrono::seconds(client.stall_seconds)) {
        request.stalled = true;
        return 1;
    }
    // While the server sends nothing there is no write to fail with EPIPE, so the reader has to be
    // looked for here.
    if (request.pipe_fd >= 0 && reader_closed(request.pipe_fd)) {
        request.reader_gone = true;
        return 1;
    }
    bool go_on = request.stop == nullptr || !request.stop->load();
    if (go_on && request.calls_progress && client.progress != nullptr)
        go_on = client.progress(client.progress_context,
                                HttpCounters{client.requests.load(), client.bytes.load()});
    request.stopped = !go_on;
    return go_on ? 0 : 1;
}

// Holds SIGPIPE off the calling thread for `perform`, and takes away one
// that it raised (a write to a socket the server closed).
template <typename Perform> static CURLcode without_sigpipe(Perform perform)
{
    sigset_t pipe_only;
    sigset_t before;
    sigset_t pending;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_only, &before);
    sigpending(&pending);
    // A SIGPIPE already pending was not raised by perform and must stay for whoever expects it.
    const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
    const CURLcode code = perform();
    if (!was_pending) {
        const timespec none{};
        // This has to come before the mask is restored: a SIGPIPE still pending would then be
        // delivered, and by default that ends the process. The zero timeout returns at once when
        // none is pending.
        while (sigtimedwait(&pipe_only, nullptr, &none) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return code;
}

void http_request_run(HttpClient& client, CURL* handle, HttpRequest& request)
{
    const HttpCurl& curl = *client.curl;
    HttpCallbackContext context{&client, handle, &request};
    // Only the status, the error words and the time of the last byte are reset here. body_bytes is
    // added to and flags such as stalled are only ever set, so the request must come in with them
    // clear.
    request.status = HttpStatusLine{0, {}};
    request.curl_words[0] = '\0';
    note_byte(request);
    curl.easy_setopt(handle, CURLOPT_RANGE, request.range);
    curl.easy_setopt(handle, CURLOPT_HEADERFUNCTION, take_header);
    curl.easy_setopt(handle, CURLOPT_HEADERDATA, &context);
    curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, take_body);
    curl.easy_setopt(handle, CURLOPT_WRITEDATA, &context);
    curl.easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, watch);
    curl.easy_setopt(handle, CURLOPT_XFERINFODATA, &context);
    curl.easy_setopt(handle, CURLOPT_ERRORBUFFER, request.curl_words);
    client.requests.fetch_add(1);
    request.code = without_sigpipe([&] { return curl.easy_perform(handle); });
    long redirects = 0;
    // curl follows redirects inside one perform, so they are added afterwards: two redirects make
    // three requests.
    if (curl.easy_getinfo(handle, CURLINFO_REDIRECT_COUNT, &redirects) == CURLE_OK)
        client.requests.fetch_add(static_cast<std::uint64_t>(redirects));
    // The handle may outlive the request, so curl must not keep a pointer into its curl_words.
    curl.easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
}

// The words for a failure of curl's own: its error text where it gave one.
// They should not hold the URL's user or password (nor should a server's
// reason, which take_header keeps); should they, those are hidden.
static std::string curl_failure(const HttpClient& client, const HttpRequest& request)
{
    if (request.curl_words[0] != '\0')
        return http_without_secrets(request.curl_words, client.secrets);
    return client.curl->easy_strerror(request.code);
}

Status http_request_failure(const HttpClient& client, const HttpRequest& request,
                            std::string* message)
{
    const int code = request.status.code;
    // The flags are tested before curl's code, since a callback that ends the transfer leaves only
    // a general abort or write error there.
    if (request.stalled) {
        const std::uint32_t seconds = client.stall_seconds;
        *message =
            "no byte came for " + std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
        return status_http_stalled;
    }
    if (request.stopped || request.reader_gone) {
        *message = request.reader_gone ? "the stream was closed before its end"
                                       : "the request was stopped";
        return status_http_stopped;
    }
    // An empty location means that no redirect was involved; that case goes on to curl's own words
    // below.
    if (request.code == CURLE_UNSUPPORTED_PROTOCOL && !request.location.empty()) {
        *message = "a redirect to " + http_display_form(request.location) +
                   " was refused: only http and https are followed";
        return status_http_refused;
    }
    if (request.code == CURLE_TOO_MANY_REDIRECTS) {
        *message = "more than " + std::to_string(most_redirects) + " redirects";
        return status_http_refused;
    }
    if (request.ended_at_headers || (request.code == CURLE_OK && code != request.wanted_status)) {
        // Another 2xx than the wanted one is ok here, with none of its body stored: a 200 where
        // 206 was wanted, for example. A caller must therefore look at request.status before it
        // uses the buffer.
        if (code >= 200 && code < 300)
            return status_ok;
        *message = http_status_words(code, request.status.reason);
        return status_http_answer;
    }
    // ok does not mean that the body fitted: over_capacity stays set for the caller to test.
    if (request.code == CURLE_OK || request.over_capacity)
        return status_ok;
    if (request.code == CURLE_PARTIAL_FILE) {
        *message = "the body was cut short after " + std::to_string(request.body_bytes) + " bytes";
        return status_http_not_asked;
    }
    *message = curl_failure(client, request);
    return status_http_transfer;
}
