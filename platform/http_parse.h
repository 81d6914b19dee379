// What the http client reads in text: an answer's status line and
// Content-Range, the words for a status, and the display form of a URL.
// Pure functions over their arguments; no state.
#pragma once

#include "platform/status.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct HttpStatusLine {
    int code;           // 100-999
    std::string reason; // as sent, without the line's end; may be empty (HTTP/2 sends none)
};
// "HTTP/1.1 404 Not Found\r\n": fails (EINVAL) for any other line.
Result<HttpStatusLine> http_parse_status_line(std::string_view line);

// A Content-Range value: "bytes FIRST-LAST/TOTAL", "bytes FIRST-LAST/*" or
// "bytes */TOTAL" (no range: the answer of an unsatisfiable one).
struct HttpContentRange {
    bool has_range;
    std::int64_t first; // when has_range; first <= last
    std::int64_t last;
    std::int64_t total; // -1 for "*"; above last when both are known
};
// Fails (EINVAL) for anything else, numbers past 2^63 - 1 among it.
Result<HttpContentRange> http_parse_content_range(std::string_view value);

// "HTTP 404 Not Found": the reason as sent, printable ASCII only (any other
// byte as "?", at most 64 characters), or the standard one when none was
// sent; "HTTP 599" when there is neither.
std::string http_status_words(int code, std::string_view reason);
// The standard reason for a status, null for one without.
const char* http_standard_reason(int code);

// `text` with every occurrence of each non-empty secret (a user name, a
// password) in its place as "***".
std::string http_without_secrets(std::string text, const std::vector<std::string>& secrets);

// The URL as messages show it: without the user and password before its
// host (all up to the last "@" of the part between "//" and the path).
std::string http_display_form(std::string_view url);

// "100-199": the words for the bytes [first, last].
std::string http_range_words(std::int64_t first, std::int64_t last);
