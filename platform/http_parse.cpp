/*
 * Turns the text of HTTP answers into checked values, and turns statuses, byte ranges and URLs
 * into words fit for messages. Both parsers trim their input first and refuse it at the first part
 * that is out of place. The Content-Range parser eats its string_view from the front through take
 * and take_number, where -1 marks a number that is missing or too large. The wording functions do
 * not fail: they shorten, replace or leave out what should not be shown.
 */
#include "platform/http_parse.h"

#include <cerrno>
#include <cstddef>

struct HttpReason {
    int code;
    const char* words;
};

// The reasons of RFC 9110 (and 429 of RFC 6585), for answers that carry none.
constexpr HttpReason standard_reasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Content Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Content"},
    {426, "Upgrade Required"},
    {429, "Too Many Requests"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
};

constexpr std::size_t most_reason_characters = 64;

static bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

static std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

Result<HttpStatusLine> http_parse_status_line(std::string_view line)
{
    line = trimmed(line);
    // "HTTP/" then a version without spaces, one space, three digits.
    if (line.substr(0, 5) != "HTTP/")
        return result_failed<HttpStatusLine>(Status{EINVAL});
    const std::size_t space = line.find(' ');
    // Three characters must follow the space, hence + 4: "HTTP/2 200" has its space at 6 and just
    // the 10 characters needed. This also keeps code[0] to code[2] inside the line.
    if (space == std::string_view::npos || line.size() < space + 4)
        return result_failed<HttpStatusLine>(Status{EINVAL});
    std::string_view code = line.substr(space + 1, 3);
    // Refusing a leading 0 keeps the code within 100 to 999.
    if (!is_digit(code[0]) || !is_digit(code[1]) || !is_digit(code[2]) || code[0] == '0')
        return result_failed<HttpStatusLine>(Status{EINVAL});
    std::string_view rest = line.substr(space + 4);
    // A fourth digit, as in "HTTP/1.1 2000", leaves "0" in rest and fails here; an empty rest is a
    // line without a reason.
    if (!rest.empty() && rest.front() != ' ')
        return result_failed<HttpStatusLine>(Status{EINVAL});
    HttpStatusLine status;
    status.code = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
    status.reason = std::string(trimmed(rest));
    return result_ok(status);
}

// The digits at the start of `text`, taken off it; -1 when there are none or
// they exceed 2^63 - 1.
static std::int64_t take_number(std::string_view* text)
{
    constexpr std::int64_t most = INT64_MAX;
    std::int64_t value = 0;
    std::size_t used = 0;
    while (used < text->size() && is_digit((*text)[used])) {
        const int digit = (*text)[used] - '0';
        // Tested before multiplying, so value cannot overflow: 922337203685477580 still takes a 7,
        // which gives 2^63 - 1, but for an 8 the quotient falls to 922337203685477579 and the
        // number is refused.
        if (value > (most - digit) / 10)
            return -1;
        value = value * 10 + digit;
        ++used;
    }
    if (used == 0)
        return -1;
    text->remove_prefix(used);
    return value;
}

static bool take(std::string_view* text, char c)
{
    if (text->empty() || text->front() != c)
        return false;
    text->remove_prefix(1);
    return true;
}

// Ignores ASCII case, so "Bytes 0-9/10" is read too. The space belongs to the match, which is why
// the caller then removes six characters.
static bool starts_with_bytes(std::string_view text)
{
    constexpr std::string_view unit = "bytes ";
    if (text.size() < unit.size())
        return false;
    for (std::size_t k = 0; k < unit.size(); ++k) {
        char c = text[k];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != unit[k])
            return false;
    }
    return true;
}

Result<HttpContentRange> http_parse_content_range(std::string_view value)
{
    const Result<HttpContentRange> unreadable = result_failed<HttpContentRange>(Status{EINVAL});
    value = trimmed(value);
    if (!starts_with_bytes(value))
        return unreadable;
    value.remove_prefix(6);
    HttpContentRange range{false, 0, 0, -1};
    if (take(&value, '*')) {
        if (!take(&value, '/') || (range.total = take_number(&value)) < 0 || !value.empty())
            return unreadable;
        return result_ok(range);
    }
    range.has_range = true;
    // The operands run left to right, each taking its piece: "100-199/1000" gives first 100, last
    // 199, and leaves "1000". An unreadable last is -1 and so below first, which lets one
    // comparison refuse it together with a reversed range.
    if ((range.first = take_number(&value)) < 0 || !take(&value, '-') ||
        (range.last = take_number(&value)) < range.first || !take(&value, '/'))
        return unreadable;
    // Since last is at least 0, this refuses both an unreadable total (-1) and one that puts last
    // outside the file: "0-9/10" passes, "0-10/10" does not. After "*" the total stays -1.
    if (!take(&value, '*') && ((range.total = take_number(&value)) <= range.last))
        return unreadable;
    if (!value.empty())
        return unreadable;
    return result_ok(range);
}

const char* http_standard_reason(int code)
{
    for (const HttpReason& reason : standard_reasons) {
        if (reason.code == code)
            return reason.words;
    }
    return nullptr;
}

std::string http_status_words(int code, std::string_view reason)
{
    std::string words = "HTTP " + std::to_string(code);
    std::string shown;
    for (char c : trimmed(reason).substr(0, most_reason_characters))
        shown += c >= ' ' && c <= '~' ? c : '?';
    const char* standard = http_standard_reason(code);
    if (shown.empty() && standard != nullptr)
        shown = standard;
    if (!shown.empty())
        words += " " + shown;
    return words;
}

std::string http_without_secrets(std::string text, const std::vector<std::string>& secrets)
{
    constexpr std::string_view hidden = "***";
    for (const std::string& secret : secrets) {
        // An empty string is found at every position, so the loop below would insert stars without
        // end.
        if (secret.empty())
            continue;
        // The search goes on behind the inserted stars; otherwise a secret of "*" would be found
        // again in its own replacement forever.
        for (std::size_t at = text.find(secret); at != std::string::npos;
             at = text.find(secret, at + hidden.size()))
            text.replace(at, secret.size(), hidden);
    }
    return text;
}

std::string http_range_words(std::int64_t first, std::int64_t last)
{
    return std::to_string(first) + "-" + std::to_string(last);
}

// The authority is what comes after "scheme://" up to the path, query or
// fragment; its user and password end at its last "@" (an "@" of theirs
// should be escaped, but is cut off too when it is not).
std::string http_display_form(std::string_view url)
{
    const std::size_t scheme_end = url.find("://");
    const std::size_t start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
    std::size_t end = url.find_first_of("/?#", start);
    if (end == std::string_view::npos)
        end = url.size();
    const std::size_t at = url.substr(start, end - start).rfind('@');
    if (at == std::string_view::npos)
        return std::string(url);
    return std::string(url.substr(0, start)) + std::string(url.substr(start + at + 1));
}
