// What the http client reads in text: status lines, Content-Range values,
// the words for a status, the URL as messages show it, and secrets hidden.
// The client's requests are tested against real servers in
// tests/program/test_http.py.
#include "platform/http_parse.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{

struct StatusCase {
    const char* line;
    int code; // 0: not a status line
    const char* reason;
};

TEST(HttpParse, StatusLines)
{
    const StatusCase cases[] = {
        {"HTTP/1.1 404 Not Found\r\n", 404, "Not Found"},
        {"HTTP/1.0 200 OK\r\n", 200, "OK"},
        {"HTTP/2 206 \r\n", 206, ""},
        {"HTTP/2 206\r\n", 206, ""},
        {"HTTP/1.1 418 I'm a teapot   \r\n", 418, "I'm a teapot"},
        {"HTTP/1.1 503  Slow  Down\r\n", 503, "Slow  Down"},
        {"HTTP/1.1 2000 OK\r\n", 0, ""},
        {"HTTP/1.1 20 OK\r\n", 0, ""},
        {"HTTP/1.1 099 Low\r\n", 0, ""},
        {"HTTP/1.1 4x4 Bad\r\n", 0, ""},
        {"HTTP/1.1\r\n", 0, ""},
        {"Content-Range: bytes 0-1/2\r\n", 0, ""},
        {"http/1.1 200 OK\r\n", 0, ""},
        {"\r\n", 0, ""},
    };
    for (const StatusCase& c : cases) {
        Result<HttpStatusLine> status = http_parse_status_line(c.line);
        EXPECT_EQ(status.ok(), c.code != 0) << c.line;
        if (status.ok() && c.code != 0) {
            EXPECT_EQ(status.value.code, c.code) << c.line;
            EXPECT_EQ(status.value.reason, c.reason) << c.line;
        }
    }
}

struct RangeCase {
    const char* value;
    bool readable;
    bool has_range;
    std::int64_t first, last, total;
};

TEST(HttpParse, ContentRanges)
{
    const RangeCase cases[] = {
        {"bytes 100-199/1000", true, true, 100, 199, 1000},
        {"  bytes 0-0/1 ", true, true, 0, 0, 1},
        {"Bytes 5-9/10", true, true, 5, 9, 10},
        {"bytes 100-199/*", true, true, 100, 199, -1},
        {"bytes */0", true, false, 0, 0, 0},
        {"bytes */4096", true, false, 0, 0, 4096},
        {"bytes 9223372036854775806-9223372036854775806/9223372036854775807", true, true,
         INT64_MAX - 1, INT64_MAX - 1, INT64_MAX},
        // Numbers past 2^63 - 1, ranges backwards or past the total, other units, junk.
        {"bytes 0-9223372036854775808/9223372036854775809", false, false, 0, 0, 0},
        {"bytes 200-100/1000", false, false, 0, 0, 0},
        {"bytes 0-999/999", false, false, 0, 0, 0},
        {"bytes 0-99/0", false, false, 0, 0, 0},
        {"bytes -5-9/10", false, false, 0, 0, 0},
        {"bytes 0-9/10x", false, false, 0, 0, 0},
        {"bytes 0-9", false, false, 0, 0, 0},
        {"bytes 0 - 9/10", false, false, 0, 0, 0},
        {"items 0-9/10", false, false, 0, 0, 0},
        {"bytes */*", false, false, 0, 0, 0},
        {"bytes=0-9/10", false, false, 0, 0, 0},
        {"", false, false, 0, 0, 0},
    };
    for (const RangeCase& c : cases) {
        Result<HttpContentRange> range = http_parse_content_range(c.value);
        EXPECT_EQ(range.ok(), c.readable) << c.value;
        if (!range.ok() || !c.readable)
            continue;
        EXPECT_EQ(range.value.has_range, c.has_range) << c.value;
        EXPECT_EQ(range.value.total, c.total) << c.value;
        if (c.has_range) {
            EXPECT_EQ(range.value.first, c.first) << c.value;
            EXPECT_EQ(range.value.last, c.last) << c.value;
        }
    }
}

TEST(HttpParse, StatusWordsKeepTheServersReasonOrGiveTheStandardOne)
{
    EXPECT_EQ(http_status_words(404, "Not Found"), "HTTP 404 Not Found");
    EXPECT_EQ(http_status_words(404, "Gone Fishing"), "HTTP 404 Gone Fishing");
    EXPECT_EQ(http_status_words(404, ""), "HTTP 404 Not Found");
    EXPECT_EQ(http_status_words(416, "  "), "HTTP 416 Range Not Satisfiable");
    EXPECT_EQ(http_status_words(599, ""), "HTTP 599");
    // Only printable ASCII, and not too much of it.
    EXPECT_EQ(http_status_words(500, "Fehler \xE4\x01\x1B[31m"), "HTTP 500 Fehler ???[31m");
    const std::string long_reason(200, 'x');
    EXPECT_EQ(http_status_words(500, long_reason), "HTTP 500 " + std::string(64, 'x'));
}

TEST(HttpParse, DisplayFormsLeaveOutUserAndPassword)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://user:pw@host/a.zip", "https://host/a.zip"},
        {"https://user@host:8443/a.zip", "https://host:8443/a.zip"},
        {"http://us%40er:p%3Aw@host", "http://host"},
        {"http://user:p@ss@host/a.zip?x=1", "http://host/a.zip?x=1"},
        {"http://user:pw@host?q=a@b", "http://host?q=a@b"},
        {"http://user:pw@host#top@x", "http://host#top@x"},
        {"https://host/dir@2/a.zip", "https://host/dir@2/a.zip"},
        {"https://host/a.zip", "https://host/a.zip"},
        {"HTTP://ME:PW@HOST/A.ZIP", "HTTP://HOST/A.ZIP"},
        {"user:pw@host/a.zip", "host/a.zip"},
        {"", ""},
    };
    for (const auto& [url, shown] : cases)
        EXPECT_EQ(http_display_form(url), shown) << url;
}

TEST(HttpParse, SecretsAreHiddenWhereverTheyStand)
{
    const std::vector<std::string> secrets = {"alice", "s3cret", ""};
    EXPECT_EQ(http_without_secrets("alice:s3cret@host said s3crets3cret", secrets),
              "***:***@host said ******");
    EXPECT_EQ(http_without_secrets("nothing here", secrets), "nothing here");
    // A secret that holds the words it is replaced by is not looked for again in them.
    EXPECT_EQ(http_without_secrets("a**b", {"*"}), "a******b");
}

TEST(HttpParse, RangeWords)
{
    EXPECT_EQ(http_range_words(100, 199), "100-199");
    EXPECT_EQ(http_range_words(0, INT64_MAX), "0-9223372036854775807");
}

} // namespace
