/*
 * Keeps one record of the running remote read and draws it as a line on standard error.
 * progress_begin starts the clock and stores where the counters come from, progress_tick redraws
 * when enough time has passed, and progress_end erases and forgets. `shown_length` links drawing
 * and erasing: it is the width to blank, and 0 means there is nothing to erase.
 */
#include "out/progress_line.h"

#include "out/digits.h"
#include "platform/os.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

struct ProgressLine {
    bool running;
    bool line_allowed;
    bool stdout_terminal; // plain output goes to the terminal too
    std::string shown;
    ProgressCounters counters;
    const void* context;
    std::chrono::steady_clock::time_point began;
    std::int64_t written_ms;  // when the line was last written
    std::size_t shown_length; // of the line on the terminal now; 0: none shows
};

static ProgressLine progress;

static std::int64_t elapsed_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 progress.began)
        .count();
}

void progress_begin(std::string_view shown, ProgressCounters counters, const void* context,
                    bool line_allowed)
{
    // A read still running is closed first, which also clears its line. Below, `shown` is copied,
    // but `context` is only pointed to and must stay valid until progress_end.
    progress_end();
    progress.running = true;
    progress.line_allowed = line_allowed && platform_stderr_columns() > 0;
    progress.stdout_terminal = progress.line_allowed && platform_stdout_is_terminal();
    progress.shown.assign(shown);
    progress.counters = counters;
    progress.context = context;
    progress.began = std::chrono::steady_clock::now();
    progress.written_ms = 0;
}

ProgressFigures progress_figures()
{
    if (!progress.running) {
        return ProgressFigures{};
    }
    const HttpCounters counters = progress.counters(progress.context);
    const std::int64_t elapsed = elapsed_ms();
    // In the first millisecond the rate is 0, which avoids dividing by zero; 3,000,000 bytes after
    // 1,500 ms give 2,000,000 a second.
    const std::uint64_t rate =
        elapsed > 0 ? counters.bytes * 1000 / static_cast<std::uint64_t>(elapsed) : 0;
    return ProgressFigures{counters.bytes, counters.requests, rate, elapsed};
}

// "12.4 MB": one decimal below 100 of a unit, none above; bytes as they are.
static std::string amount(std::uint64_t bytes)
{
    constexpr const char* units[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
    if (bytes < 1000) {
        return std::to_string(bytes) + " B";
    }
    // 12,400,000 bytes start as 12,400 kB and are divided once more to give 12.4 MB; 999,500 bytes
    // become 1.0 MB.
    double value = static_cast<double>(bytes) / 1000;
    std::size_t unit = 0;
    // Rounded to no decimal above 100, 999.5 would show as 1000.
    while (value >= 999.5 && unit + 1 < std::size(units)) {
        value /= 1000;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, value < 100 ? "%.1f %s" : "%.0f %s", value, units[unit]);
    return text;
}

std::string progress_grouped(std::uint64_t value)
{
    char text[digits_grouped_most];
    return std::string(text, digits_grouped_write(text, value));
}

std::string progress_text(const ProgressFigures& figures)
{
    return amount(figures.bytes) + " received, " + std::to_string(figures.requests) +
           (figures.requests == 1 ? " request, " : " requests, ") +
           amount(figures.bytes_per_second) + "/s";
}

std::string progress_line_text(std::string_view shown, const ProgressFigures& figures,
                               std::size_t columns)
{
    const std::string text = progress_text(figures);
    // The last column stays free: filling it can make a terminal wrap, and a carriage return would
    // then miss the line's start.
    const std::size_t room = columns > 0 ? columns - 1 : 0;
    constexpr std::string_view prefix = "zipshow: ";
    constexpr std::string_view cut = "...";
    std::string url;
    // One "?" for each byte outside printable ASCII keeps the byte count equal to the columns
    // used.
    for (const char byte : shown) {
        const auto code = static_cast<unsigned char>(byte);
        url += code >= 0x20 && code < 0x7F ? byte : '?';
    }
    // With 38 characters of figures this is 49, so 80 columns leave 30 for the URL. A longer one
    // keeps 27 characters, 13 before the dots and 14 after, which fills the 79 exactly. Cutting
    // needs room for at least 16 of them.
    const std::size_t around = prefix.size() + 2 + text.size();
    if (around + url.size() <= room) {
        return std::string(prefix) + url + ": " + text;
    }
    if (around + cut.size() + 16 <= room) {
        const std::size_t keep = room - around - cut.size();
        const std::size_t front = keep / 2;
        return std::string(prefix) + url.substr(0, front) + std::string(cut) +
               url.substr(url.size() - (keep - front)) + ": " + text;
    }
    return text.size() <= room ? text : text.substr(0, room);
}

void progress_erase()
{
    if (progress.shown_length == 0) {
        return;
    }
    std::string blank = "\r";
    blank.append(progress.shown_length, ' ');
    blank += '\r';
    platform_write_stderr(blank.data(), blank.size());
    progress.shown_length = 0;
}

void progress_before_output()
{
    if (progress.stdout_terminal) {
        progress_erase();
    }
}

void progress_tick()
{
    if (!progress.running || !progress.line_allowed) {
        return;
    }
    const std::int64_t now = elapsed_ms();
    // A line written at 500 ms is left alone at 560 and redrawn at 600. One that was erased has
    // length 0 and returns at the next tick without that wait.
    if (now < progress_after_ms ||
        (progress.shown_length > 0 && now - progress.written_ms < progress_every_ms)) {
        return;
    }
    const std::string text =
        progress_line_text(progress.shown, progress_figures(), platform_stderr_columns());
    std::string line = "\r" + text;
    // A shorter text must cover the old one: 37 characters over 40 get 3 blanks. The larger width
    // is kept, so a later erase blanks the whole stretch.
    if (text.size() < progress.shown_length) {
        line.append(progress.shown_length - text.size(), ' ');
    }
    platform_write_stderr(line.data(), line.size());
    progress.shown_length = std::max(text.size(), progress.shown_length);
    progress.written_ms = now;
}

void progress_end()
{
    progress_erase();
    progress.running = false;
    progress.counters = nullptr;
    progress.context = nullptr;
}
