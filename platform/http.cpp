// The client: its making and freeing, the tail and the ranges it reads, and
// what it tells (its message, its URL as shown, its counters).
#include "platform/http.h"

#include "platform/http_request.h"

#include <algorithm>
#include <cerrno>
#include <new>

// Opens a client on one http or https URL and reads byte ranges of it, checking the server's
// answer against what was asked before the bytes count as read. http_open must come first, and
// http_close frees what it made. Each read goes through ranged_request and http_request_run on the
// client's one curl handle, then has its status, Content-Range and body length checked. Reads
// share the handle, the message and file_size, so they must run one at a time. A size learned by
// one read bounds and checks the later ones.
constexpr std::uint32_t default_stall_seconds = 30;

// Only http and https, as curl's own parser reads the URL.
static Status check_scheme(HttpClient& client)
{
    const HttpCurl& curl = *client.curl;
    CURLU* parsed = curl.url();
    if (parsed == nullptr) {
        client.message = "curl could not read the URL";
        return Status{ENOMEM};
    }
    Status status = status_ok;
    char* scheme = nullptr;
    // Flags of 0 leave out curl's scheme guessing, so a URL without a scheme, such as
    // "example.com/a.zip", is refused here.
    const CURLUcode read = curl.url_set(parsed, CURLUPART_URL, client.url.c_str(), 0);
    if (read != CURLUE_OK) {
        client.message = std::string("not a URL that can be read: ") + curl.url_strerror(read);
        status = status_http_refused;
    } else if (curl.url_get(parsed, CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK ||
               (std::string_view(scheme) != "http" && std::string_view(scheme) != "https")) {
        client.message = "only http and https URLs can be read";
        status = status_http_refused;
    }
    // scheme stays null when curl gave none, so this runs on every path past the parse.
    curl.free(scheme);
    for (CURLUPart part : {CURLUPART_USER, CURLUPART_PASSWORD}) {
        // Each credential is kept both as written in the URL and percent-decoded ("p%40ss" and
        // "p@ss"), since either form may turn up in text.
        for (unsigned int decoded : {0u, static_cast<unsigned int>(CURLU_URLDECODE)}) {
            char* secret = nullptr;
            if (status.ok() && curl.url_get(parsed, part, &secret, decoded) == CURLUE_OK)
                client.secrets.emplace_back(secret);
            curl.free(secret);
        }
    }
    curl.url_cleanup(parsed);
    return status;
}

// *client is set before anything can fail, so that after an error the caller can still read
// http_message and must still call http_close. It is null only when the client itself could not be
// allocated. url must not be null; a null ca_file becomes an empty string and a stall_seconds of 0
// takes the default.
Status http_open(const char* url, const HttpOptions& options, HttpClient** client)
{
    HttpClient* made = new (std::nothrow) HttpClient{};
    *client = made;
    if (made == nullptr)
        return Status{ENOMEM};
    made->url = url;
    made->display = http_display_form(url);
    made->ca_file = options.ca_file != nullptr ? options.ca_file : "";
    made->stall_seconds =
        options.stall_seconds != 0 ? options.stall_seconds : default_stall_seconds;
    made->progress = options.progress;
    made->progress_context = options.progress_context;
    // -1 stands for a size not known yet; http_fetch_tail or http_read_range fills it in.
    made->file_size = -1;
    std::string why;
    made->curl = http_curl_load(&why);
    if (made->curl == nullptr) {
        made->message = "libcurl could not be loaded: " + why;
        return status_http_no_library;
    }
    const Status scheme = check_scheme(*made);
    if (!scheme.ok())
        return scheme;
    made->handle = http_request_handle(*made, &made->message);
    return made->handle != nullptr ? status_ok : status_http_transfer;
}

// Takes null and a client whose opening failed halfway. A handle exists only if curl was loaded,
// so client->curl can be used here, and it has to be used before the delete.
void http_close(HttpClient* client)
{
    if (client == nullptr)
        return;
    if (client->handle != nullptr)
        client->curl->easy_cleanup(client->handle);
    delete client;
}

// The text belongs to the client: the next read clears or rewrites it, so copy it to keep it
// longer.
const char* http_message(const HttpClient* client)
{
    return client->message.c_str();
}

const char* http_display_url(const HttpClient* client)
{
    return client->display.c_str();
}

// The two loads are separate, so during a request the pair may come from slightly different
// moments.
HttpCounters http_counters(const HttpClient* client)
{
    return HttpCounters{client->requests.load(), client->bytes.load()};
}

// The request keeps range.c_str(), not a copy: the caller's string must outlive the run, so a
// temporary must not be passed.
static HttpRequest ranged_request(const std::string& range, void* buffer, std::size_t count)
{
    HttpRequest request{};
    request.range = range.c_str();
    request.wanted_status = 206;
    request.buffer = static_cast<std::uint8_t*>(buffer);
    request.capacity = count;
    request.pipe_fd = -1;
    request.calls_progress = true;
    return request;
}

// The body of a ranged answer against the `count` bytes [first, last] it
// should hold.
static Status check_body(HttpClient& client, const HttpRequest& request, std::int64_t first,
                         std::int64_t last)
{
    // Both ends are inclusive: 100 to 199 is 100 bytes.
    const std::uint64_t count = static_cast<std::uint64_t>(last - first + 1);
    const std::string asked = http_range_words(first, last);
    if (request.over_capacity) {
        client.message =
            "the body was longer than the " + std::to_string(count) + " bytes of " + asked;
        return status_http_not_asked;
    }
    if (request.body_bytes < count) {
        client.message = "the body was short: " + std::to_string(request.body_bytes) + " of " +
                         std::to_string(count) + " bytes for " + asked;
        return status_http_not_asked;
    }
    return status_ok;
}

static Status sent_other_bytes(HttpClient& client, const HttpContentRange& sent, std::int64_t first,
                               std::int64_t last)
{
    client.message = "the server sent bytes " + http_range_words(sent.first, sent.last) + " for " +
                     http_range_words(first, last);
    return status_http_not_asked;
}

// The failure of a ranged request as curl and the status saw it; a cut
// body is told with the range it was for.
static Status ranged_failure(HttpClient& client, const HttpRequest& request, std::int64_t first,
                             std::int64_t last)
{
    const Status failed = http_request_failure(client, request, &client.message);
    // check_body replaces the message with one that names the range. It returns ok if the whole
    // range arrived despite the cut, and the caller then goes on to its other checks.
    if (failed == status_http_not_asked && request.code == CURLE_PARTIAL_FILE)
        return check_body(client, request, first, last);
    return failed;
}

Result<HttpTail> http_fetch_tail(HttpClient* client, void* buffer, std::size_t count)
{
    HttpClient& at = *client;
    at.message.clear();
    if (count == 0) {
        at.message = "a tail of no bytes was asked";
        return result_failed<HttpTail>(Status{EINVAL});
    }
    // Appended, not joined: GCC 12 -O3 warns, wrongly, on a literal joined in
    // front of a number's text (-Wrestrict).
    std::string range("-");
    // A suffix range: "-500" asks for the last 500 bytes, so no earlier request is needed to learn
    // the size.
    range += std::to_string(count);
    HttpRequest request = ranged_request(range, buffer, count);
    http_request_run(at, at.handle, request);
    const HttpContentRange& sent = request.content_range.value;
    const bool readable = request.has_content_range && request.content_range.ok();
    // An empty file has no bytes to give, and says so.
    if (request.status.code == 416 && readable && !sent.has_range && sent.total == 0 &&
        !request.stalled && !request.stopped) {
        at.file_size = 0;
        return result_ok(HttpTail{true, 0, 0});
    }
    const Status failed = http_request_failure(at, request, &at.message);
    // A cut body is let through for now: the file may be smaller than count, so the length to
    // expect is known only from Content-Range, and check_body judges it below.
    if (!failed.ok() && !(failed == status_http_not_asked && request.code == CURLE_PARTIAL_FILE))
        return result_failed<HttpTail>(failed);
    if (request.status.code != 200 && request.status.code != 206) {
        at.message = "the server answered " +
                     http_status_words(request.status.code, request.status.reason) +
                     " to a range request";
        return result_failed<HttpTail>(status_http_not_asked);
    }
    // Not an error: the answer does not tell which bytes of how large a file were sent, so the
    // result is ok with its first member false, and file_size is left alone.
    if (request.status.code == 200 || !readable || !sent.has_range || sent.total < 0)
        return result_ok(HttpTail{false, 0, 0});
    // A file shorter than count comes whole: with count 1000, a 300-byte file gives 0 to 299 and a
    // 5000-byte one 4000 to 4999.
    const std::int64_t wanted =
        std::min<std::int64_t>(static_cast<std::int64_t>(count), sent.total);
    const std::int64_t first = sent.total - wanted;
    const std::int64_t last = sent.total - 1;
    if (sent.first != first || sent.last != last)
        return result_failed<HttpTail>(sent_other_bytes(at, sent, first, last));
    const Status body = check_body(at, request, first, last);
    if (!body.ok())
        return result_failed<HttpTail>(body);
    // Set only once the range and the body have passed, as later reads are held to this size.
    at.file_size = sent.total;
    return result_ok(HttpTail{true, sent.total, static_cast<std::size_t>(wanted)});
}

// The body is written to buffer before the answer is checked, so after a failure its contents must
// not be used.
Status http_read_range(HttpClient* client, std::int64_t begin, std::size_t count, void* buffer)
{
    HttpClient& at = *client;
    at.message.clear();
    // Returns before last is worked out, which for no bytes would fall before begin.
    if (count == 0)
        return status_ok;
    // Inclusive, as HTTP ranges are: 50 bytes from 100 end at 149.
    const std::int64_t last = begin + static_cast<std::int64_t>(count) - 1;
    if (begin < 0) {
        at.message = "a range before the start of the file was asked";
        return Status{EINVAL};
    }
    // Told without a request, but only when the size is known; otherwise the Content-Range check
    // below catches it.
    if (at.file_size >= 0 && last >= at.file_size) {
        at.message = "bytes " + http_range_words(begin, last) + " are past the end of the " +
                     std::to_string(at.file_size) + "-byte file";
        return Status{EINVAL};
    }
    const std::string range = http_range_words(begin, last);
    HttpRequest request = ranged_request(range, buffer, count);
    http_request_run(at, at.handle, request);
    const Status failed = ranged_failure(at, request, begin, last);
    if (!failed.ok())
        return failed;
    if (request.status.code != 206) {
        at.message = "the server answered " +
                     http_status_words(request.status.code, request.status.reason) +
                     ", not 206 Partial Content, for bytes " + range;
        return status_http_not_asked;
    }
    const HttpContentRange& sent = request.content_range.value;
    if (!request.has_content_range || !request.content_range.ok() || !sent.has_range) {
        at.message = "the server sent no Content-Range that can be read for bytes " + range;
        return status_http_not_asked;
    }
    // Bytes of a file replaced between reads must not be mixed with those read before. A total the
    // server leaves unknown counts as a change too.
    if (at.file_size >= 0 && sent.total != at.file_size) {
        at.message = "the file's size changed from " + std::to_string(at.file_size) + " to " +
                     (sent.total >= 0 ? std::to_string(sent.total) : "unknown") + " bytes";
        return status_http_not_asked;
    }
    // A server may shorten a range that runs past the end: 100 to 149 of a 120-byte file comes
    // back as 100 to 119, and is refused here.
    if (sent.first != begin || sent.last != last)
        return sent_other_bytes(at, sent, begin, last);
    // The first good range teaches the size when no tail did; a total that is unknown leaves it
    // negative.
    if (at.file_size < 0)
        at.file_size = sent.total;
    return check_body(at, request, begin, last);
}
