#include "out/test_progress.h"

#include "platform/os.h"

#include <cstdio>
#include <string>

struct TestProgress {
    bool shown; // a line stands on the terminal now
};

static TestProgress progress;

// The most of a name the line shows, so that it fits an 80-column terminal.
constexpr std::size_t name_most = 36;

bool test_progress_wanted()
{
    return platform_stderr_is_terminal();
}

static std::string megabytes(std::uint64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
    return text;
}

void test_progress_show(std::uint64_t done, std::uint64_t total, double seconds,
                        std::string_view name)
{
    std::string line = "\rzipshow: tested " + megabytes(done);
    if (total > 0) {
        line += " of " + megabytes(total);
    }
    if (seconds > 0) {
        line += ", " + megabytes(static_cast<std::uint64_t>(static_cast<double>(done) / seconds)) +
                "/s";
    }
    if (!name.empty()) {
        line += ": ";
        // Cut at a character's start, never inside a UTF-8 sequence.
        std::size_t cut = name.size() < name_most ? name.size() : name_most;
        while (cut < name.size() && cut > 0 &&
               (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        line += name.substr(0, cut);
    }
    line += "\x1b[K";
    platform_write_stderr(line.data(), line.size());
    progress.shown = true;
}

void test_progress_erase()
{
    if (!progress.shown) {
        return;
    }
    constexpr std::string_view erase = "\r\x1b[K";
    platform_write_stderr(erase.data(), erase.size());
    progress.shown = false;
}
