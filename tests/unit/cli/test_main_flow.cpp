#include "cli/main_flow.h"
#include "runtime/memory.h"
#include "screen/text_screen.h"
#include "support/temp_dir.h"
#include "support/test_terminal.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// One stored entry named `name` holding `data`, then a central directory
// header: the smallest archive the walk lists.
std::string one_entry_archive(const std::string& name, const std::string& data)
{
    auto put = [](std::string& bytes, std::uint32_t value, int width) {
        for (int i = 0; i < width; ++i) {
            bytes += static_cast<char>(value >> (8 * i) & 0xFF);
        }
    };
    std::string bytes;
    put(bytes, 0x04034B50, 4);
    put(bytes, 20, 2);
    put(bytes, 0, 2);
    put(bytes, 0, 2);
    put(bytes, 13 << 11 | 45 << 5, 2);               // 13:45
    put(bytes, (1995 - 1980) << 9 | 7 << 5 | 14, 2); // 1995-07-14
    put(bytes, 0, 4);
    put(bytes, static_cast<std::uint32_t>(data.size()), 4);
    put(bytes, static_cast<std::uint32_t>(data.size()), 4);
    put(bytes, static_cast<std::uint32_t>(name.size()), 2);
    put(bytes, 0, 2);
    bytes += name + data;
    // A central directory header, and the end record that counts it.
    const std::size_t directory = bytes.size();
    put(bytes, 0x02014B50, 4);
    bytes += std::string(42, '\0');
    put(bytes, 0x06054B50, 4);
    put(bytes, 0, 4);
    put(bytes, 1, 2);
    put(bytes, 1, 2);
    put(bytes, 46, 4);
    put(bytes, static_cast<std::uint32_t>(directory), 4);
    put(bytes, 0, 2);
    return bytes;
}

// Runs the whole main flow with standard output on a pseudo-terminal, so
// that it shows the window and closes it at once (the test terminal's keys
// run out as Esc). Ends the process: 0 when the top row the terminal showed
// carries `title` in brackets and the list's first row is `first_row`, 1
// otherwise with the rows on standard error.
[[noreturn]] void run_on_terminal(const std::vector<std::string>& specifications,
                                  const std::string& title, const std::string& first_row,
                                  int want_status)
{
    setup_memory(memory_program_units);
    screen_reset();
    init_screen();
    test_terminal_reset();
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::exit(2);
    }
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    if (slave < 0 || dup2(slave, 1) < 0) {
        std::exit(2);
    }
    const int status = main_flow(specifications, FlowOptions{});
    const std::string top = test_terminal_shown_row(0);
    const std::string row = test_terminal_shown_row(2);
    const std::string want_top = "\u2554\u2550\u2550[" + title + "]\u2550";
    const std::string want_row = "\u2551" + first_row + "\u2551";
    const bool good = status == want_status && top.compare(0, want_top.size(), want_top) == 0 &&
                      row.compare(0, want_row.size(), want_row) == 0;
    if (!good) {
        std::fprintf(stderr, "status %d\ntop row: %s\nlist row: %s\n", status, top.c_str(),
                     row.c_str());
    }
    std::exit(good ? 0 : 1);
}

} // namespace

TEST(MainFlowTitle, LastNameFoundOverAllArgumentsCutTo15)
{
    const std::string dir = temp_dir_make("main_flow");
    ASSERT_FALSE(dir.empty());
    std::ofstream(dir + "/a.zip", std::ios::binary) << one_entry_archive("ALPHA.TXT", "12");
    std::ofstream(dir + "/b-archive-with-a-long-name.zip", std::ios::binary)
        << one_entry_archive("BETA.TXT", "345");
    std::filesystem::create_directory(dir + "/zdir");
    const std::string alpha = "ALPHA.TXT             2 07/14/95 13:45";
    const std::string beta = "BETA.TXT              3 07/14/95 13:45";
    struct Case {
        std::vector<std::string> specifications;
        std::string title;
        std::string first_row;
        int status = 0;
    };
    const Case cases[] = {
        // The bare name, never the directory part of the argument.
        {{dir + "/a.zip"}, "a.zip", alpha},
        {{dir + "/b-arch*", dir + "/a.zip"}, "a.zip", beta},
        {{dir + "/a.zip", dir + "/b-arch*"}, "b-archive-with-", alpha},
        // A specification that matches nothing leaves the title alone.
        // It is reported, and the status says so.
        {{dir + "/b-arch*", dir + "/missing*"}, "b-archive-with-", beta, 2},
        // A directory is found last in byte order, with its backslash.
        {{dir + "/*"}, "zdir\\", alpha},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EXIT(run_on_terminal(c.specifications, c.title, c.first_row, c.status),
                    testing::ExitedWithCode(0), "");
    }
    temp_dir_remove(dir);
}
