// Fuzzes plain output as the walk writes it: the input's last byte picks the
// form (short, long, verbose, JSON, or verbose through a member filter) and
// recovery, the rest is walked as an archive. Whatever the bytes, standard
// output must get valid UTF-8 with no control character but the line feeds
// and no invisible formatting character; every short line must end in the
// 24 characters of its size, date and time behind a name column of at least
// 14 bytes, and every JSON line must be one object.
#include "app/member_filter.h"
#include "app/messages.h"
#include "app/output_choice.h"
#include "app/plain_output.h"
#include "app/reader.h"
#include "app/sinks.h"
#include "app/walk.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace
{

// One code point from valid UTF-8 at `at`; 0 length when it is not valid.
std::size_t decode(const std::string& text, std::size_t at, char32_t* code_point)
{
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[at + k]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = lead < 0x80                    ? 1
                         : lead >= 0xC2 && lead <= 0xDF ? 2
                         : lead >= 0xE0 && lead <= 0xEF ? 3
                         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                        : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    char32_t value = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) {
            return 0;
        }
        value = value << 6 | (byte(k) & 0x3F);
    }
    constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return 0;
    }
    *code_point = value;
    return length;
}

bool forbidden(char32_t c)
{
    return (c < 0x20 && c != '\n') || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

void check_output(const std::string& output)
{
    for (std::size_t at = 0; at < output.size();) {
        char32_t code_point = 0;
        std::size_t length = decode(output, at, &code_point);
        if (length == 0 || forbidden(code_point)) {
            std::abort();
        }
        at += length;
    }
}

std::string read_all(int fd)
{
    std::string output;
    char chunk[65536];
    ssize_t got;
    off_t at = 0;
    while ((got = pread(fd, chunk, sizeof chunk, at)) > 0) {
        output.append(chunk, static_cast<std::size_t>(got));
        at += got;
    }
    return output;
}

// " 1234567 MM/DD/YY HH:MM": the size column is digits, a unit letter, "?"
// and blanks; the date and time are digits where digits belong.
bool short_tail(std::string_view tail)
{
    for (std::size_t k = 0; k < 9; ++k) {
        if (std::string_view(" 0123456789KMGTPE?").find(tail[k]) == std::string_view::npos) {
            return false;
        }
    }
    const std::string_view shape = " 00/00/00 00:00";
    for (std::size_t k = 0; k < shape.size(); ++k) {
        const char c = tail[9 + k];
        if (shape[k] == '0' ? c < '0' || c > '9' : c != shape[k]) {
            return false;
        }
    }
    return true;
}

void check_short_lines(const std::string& output)
{
    for (std::size_t at = 0; at < output.size();) {
        const std::size_t end = output.find('\n', at);
        const std::string_view line(output.data() + at, end - at);
        if (line.size() < 38 || !short_tail(line.substr(line.size() - 24))) {
            std::abort();
        }
        at = end + 1;
    }
}

// Each line "{...}" with every string closed: quotes outside strings and
// backslashes inside them balance.
void check_json_lines(const std::string& output)
{
    for (std::size_t at = 0; at < output.size();) {
        const std::size_t end = output.find('\n', at);
        const std::string_view line(output.data() + at, end - at);
        if (line.size() < 2 || line.front() != '{' || line.back() != '}') {
            std::abort();
        }
        bool in_string = false;
        for (std::size_t k = 0; k < line.size(); ++k) {
            if (in_string && line[k] == '\\') {
                ++k;
            } else if (line[k] == '"') {
                in_string = !in_string;
            }
        }
        if (in_string) {
            std::abort();
        }
        at = end + 1;
    }
}

Reader reader;
const std::string filter_globs[] = {"*[a-m]*"};
const MemberFilter filter = member_filter_make(filter_globs, {});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static char archive[] = "/tmp/zipshow-fuzz-plain-XXXXXX";
    static char listing[] = "/tmp/zipshow-fuzz-listing-XXXXXX";
    static int archive_fd = -1;
    static int listing_fd = -1;
    if (archive_fd < 0) {
        archive_fd = mkstemp(archive);
        listing_fd = mkstemp(listing);
        if (archive_fd < 0 || listing_fd < 0 || dup2(listing_fd, STDOUT_FILENO) < 0) {
            std::abort();
        }
    }
    if (size == 0) {
        return 0;
    }
    // The mode comes last, so that a seed archive is still an archive.
    const std::uint8_t mode = data[size - 1];
    if (ftruncate(archive_fd, 0) != 0 ||
        pwrite(archive_fd, data, size - 1, 0) != static_cast<ssize_t>(size - 1) ||
        ftruncate(STDOUT_FILENO, 0) != 0 || lseek(STDOUT_FILENO, 0, SEEK_SET) != 0) {
        std::abort();
    }
    messages_reset();
    messages_hold();
    const bool long_form = (mode & 1) != 0;
    const int form = (mode >> 2) & 3;
    OutputSink sink = sink_for_plain(long_form, false);
    if (form == 1) {
        sink = output_sink_for_plain(OutputForm::verbose, false, nullptr);
    } else if (form == 2) {
        sink = output_sink_for_plain(OutputForm::json, false, nullptr);
    } else if (form == 3) {
        sink = output_sink_for_plain(OutputForm::verbose, false, &filter);
    }
    walk_archive(reader, sink, WalkOptions{(mode & 2) != 0}, archive);
    output_run_ends(sink);
    plain_output_flush();
    const std::string output = read_all(STDOUT_FILENO);
    check_output(output);
    if (!output.empty() && output.back() != '\n') {
        std::abort();
    }
    if (form == 2) {
        check_json_lines(output);
    } else if (form == 0 && !long_form) {
        check_short_lines(output);
    }
    return 0;
}
