// Fuzzes what the HTTP client reads from a server and a user: a status line
// and a Content-Range value (the input, split at its first NUL), and the URL
// shown in messages (the whole input). What they give must hold together:
// a status of 100-999 (its reason may hold any byte); a range with
// first <= last < total, which reads back the same when written anew; words
// for a status that are printable ASCII and short; a display form that is
// the URL less a user and password, with no "@" left before its path.
#include "platform/http_parse.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

static void check(bool holds)
{
    if (!holds)
        std::abort();
}

static void check_status_line(std::string_view line)
{
    Result<HttpStatusLine> status = http_parse_status_line(line);
    if (!status.ok())
        return;
    check(status.value.code >= 100 && status.value.code <= 999);
    const std::string words = http_status_words(status.value.code, status.value.reason);
    check(words.size() <= 9 + 64 + 1);
    for (char c : words)
        check(c >= ' ' && c <= '~');
}

static void check_content_range(std::string_view value)
{
    Result<HttpContentRange> range = http_parse_content_range(value);
    if (!range.ok())
        return;
    const HttpContentRange& read = range.value;
    check(read.total >= -1);
    std::string written = "bytes ";
    if (read.has_range) {
        check(read.first >= 0 && read.first <= read.last);
        check(read.total == -1 || read.last < read.total);
        written += http_range_words(read.first, read.last) + "/";
    } else {
        check(read.total >= 0);
        written += "*/";
    }
    written += read.total >= 0 ? std::to_string(read.total) : "*";
    Result<HttpContentRange> again = http_parse_content_range(written);
    check(again.ok() && again.value.has_range == read.has_range &&
          again.value.total == read.total &&
          (!read.has_range || (again.value.first == read.first && again.value.last == read.last)));
}

static void check_display_form(std::string_view url)
{
    const std::string shown = http_display_form(url);
    check(shown.size() <= url.size());
    const std::size_t scheme_end = shown.find("://");
    const std::size_t start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
    const std::size_t path = shown.find_first_of("/?#", start);
    check(shown.substr(start, path == std::string::npos ? std::string::npos : path - start)
              .find('@') == std::string::npos);
    // What is kept is the URL's own start and end.
    check(url.substr(url.size() - (shown.size() - start)) == shown.substr(start));
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    check_status_line(input.substr(0, split));
    if (split != std::string_view::npos)
        check_content_range(input.substr(split + 1));
    check_display_form(input);
    return 0;
}
