// The progress line's texts: the figures in units of 1,000, the counts of
// the notes with their thousands apart, and the line that always fits the
// terminal's width, its URL cut short in the middle first.
#include "out/progress_line.h"

#include <gtest/gtest.h>
#include <string>

namespace
{

// The table sits on the edges between units: 999 stays in bytes and 1,000 becomes 1.0 kB. A tenth
// is shown below 100 of a unit, hence 99.9 kB but 100 kB/s. 999,999,999 rounds up into the next
// unit as 1.0 GB/s, and a single request loses its plural.
TEST(ProgressLine, FiguresComeInUnitsOfAThousand)
{
    struct Case {
        std::uint64_t bytes;
        std::uint64_t requests;
        std::uint64_t rate;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, 0, "0 B received, 0 requests, 0 B/s"},
        {999, 1, 999, "999 B received, 1 request, 999 B/s"},
        {1000, 2, 1049, "1.0 kB received, 2 requests, 1.0 kB/s"},
        {99'949, 3, 100'000, "99.9 kB received, 3 requests, 100 kB/s"},
        {12'345'678, 9, 999'999'999, "12.3 MB received, 9 requests, 1.0 GB/s"},
        {5'000'000'000'000, 10, 1'500'000'000, "5.0 TB received, 10 requests, 1.5 GB/s"},
    };
    for (const Case& test : cases) {
        EXPECT_EQ(progress_text(ProgressFigures{test.bytes, test.requests, test.rate, 0}),
                  test.text);
    }
    EXPECT_EQ(progress_grouped(0), "0");
    EXPECT_EQ(progress_grouped(999), "999");
    EXPECT_EQ(progress_grouped(1000), "1,000");
    EXPECT_EQ(progress_grouped(65'536), "65,536");
    // The largest 64-bit value, with the most groups a count can have.
    EXPECT_EQ(progress_grouped(18'446'744'073'709'551'615u), "18,446,744,073,709,551,615");
}

TEST(ProgressLine, TheLineFitsTheTerminalItsUrlCutInTheMiddle)
{
    const ProgressFigures figures{1'500'000, 2, 750'000, 2000};
    const std::string figures_text = "1.5 MB received, 2 requests, 750 kB/s";
    const std::string url = "http://example.org/some/long/path/to/the/archive.zip";
    EXPECT_EQ(progress_line_text(url, figures, 200), "zipshow: " + url + ": " + figures_text);
    // The line stays shorter than the width, so one column is left free; at width 1 it must be
    // empty.
    for (std::size_t columns = 1; columns <= 120; ++columns) {
        const std::string line = progress_line_text(url, figures, columns);
        EXPECT_LT(line.size(), columns) << columns;
    }
    // Of 79 usable columns the fixed text takes 48, leaving 31 for the URL: 14 from its start,
    // three dots and 14 from its end.
    const std::string cut = progress_line_text(url, figures, 80);
    EXPECT_EQ(cut, "zipshow: http://example...he/archive.zip: " + figures_text);
    // Only one column would be left for the URL here, so the figures stand alone.
    EXPECT_EQ(progress_line_text(url, figures, 50), figures_text);
    EXPECT_EQ(progress_line_text("http://a/b\x1b[2J\x7f.zip", figures, 200),
              "zipshow: http://a/b?[2J?.zip: " + figures_text);
}

} // namespace
