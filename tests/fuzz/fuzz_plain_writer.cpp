// Fuzzes plain output as the walk writes it: the input's last byte picks the
// Fuzzes plain output as the walk writes it: the input's last byte picks the
// form (short, long, verbose, JSON, or verbose through a member filter),
// recovery and the character set names are decoded from (none, CP932 through
// tables, GB18030 through tables and iconv, ISO-2022-JP through iconv), the
// rest is walked as an archive. Whatever the bytes, standard output must get
// valid UTF-8 with no control character but the line feeds, no format
// character and no default-ignorable code point (but U+FE0E and U+FE0F, which
// may follow a visible character), and but for JSON no U+FFFD (shown as
// "?"); every short line must end in
// the 24 characters of its size, date and time behind a name column of at
// least 14 bytes, and every JSON line must be one object. The same bytes,
// taken as a name, must give the same forms whether runs of ASCII are copied
// in blocks or not.
#include "cli/archive_walk.h"
#include "cli/forms.h"
#include "cli/testing.h"
#include "model/member_filter.h"
#include "names/name_charset.h"
#include "names/names.h"
#include "out/messages.h"
#include "out/plain_output.h"
#include "out/testing.h"
#include "support/sinks.h"
#include "zip/reader.h"
#include "zip/walk.h"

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

// The format characters (general category Cf) of Unicode 14.0, the
// default-ignorable code points of its DerivedCoreProperties.txt, and the
// line and paragraph separators.
constexpr char32_t invisible[][2] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},
    {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},
    {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},
    {0x2028, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0D},
    {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x13438}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0000, 0xE0FFF},
};

bool forbidden(char32_t c)
{
    if ((c < 0x20 && c != '\n') || (c >= 0x7F && c <= 0x9F)) {
        return true;
    }
    for (const auto& range : invisible) {
        if (c >= range[0] && c <= range[1]) {
            return true;
        }
    }
    return false;
}

void check_output(const std::string& output, bool json)
{
    for (std::size_t at = 0; at < output.size();) {
        char32_t code_point = 0;
        std::size_t length = decode(output, at, &code_point);
        if (length == 0 || forbidden(code_point) || (!json && code_point == 0xFFFD)) {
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

// The input as a name, in both encodings and at a few limits: the block
// copies and the character steps must agree byte for byte.
void check_name_paths(const std::uint8_t* data, std::size_t size, std::uint8_t mode)
{
    const std::span<const std::uint8_t> name(data, size);
    const std::size_t limits[] = {mode % 16u, 14, size, SIZE_MAX};
    for (const NameEncoding encoding : {NameEncoding::cp437, NameEncoding::utf8}) {
        // The room the names service asks for, which no form may pass.
        std::string blocks(name_utf8_room(size, encoding), '\0');
        std::string steps(name_utf8_room(size, encoding), '\0');
        for (const std::size_t limit : limits) {
            std::size_t blocks_used = 0;
            std::size_t steps_used = 0;
            const std::size_t blocks_length =
                name_to_utf8(name, encoding, blocks.data(), limit, &blocks_used);
            const std::size_t steps_length =
                name_to_utf8_stepwise(name, encoding, steps.data(), limit, &steps_used);
            if (blocks_length > blocks.size() || steps_length > steps.size() ||
                blocks_used != steps_used ||
                blocks.compare(0, blocks_length, steps, 0, steps_length) != 0) {
                std::abort();
            }
            const std::size_t width = limit < size ? limit : size;
            auto* cells = reinterpret_cast<std::uint8_t*>(blocks.data());
            auto* stepped = reinterpret_cast<std::uint8_t*>(steps.data());
            const std::size_t count = name_to_cp437(name, encoding, cells, width);
            if (count != name_to_cp437_stepwise(name, encoding, stepped, width) ||
                blocks.compare(0, count, steps, 0, count) != 0) {
                std::abort();
            }
        }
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

// The set of names for `mode`, chosen again only when it changes.
void choose_charset(std::uint8_t mode)
{
    static const char* const sets[] = {nullptr, "CP932", "GB18030", "ISO-2022-JP"};
    static const char* chosen = nullptr;
    const char* set = sets[(mode >> 4) & 3];
    if (set == chosen) {
        return;
    }
    name_charset_reset();
    if (set != nullptr && !name_charset_choose(set).ok()) {
        std::abort();
    }
    chosen = set;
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
    choose_charset(mode);
    const bool long_form = (mode & 1) != 0;
    const int form = (mode >> 2) & 3;
    OutputSink sink = sink_for_plain(long_form, false);
    if (form == 1) {
        sink = form_sink_for_plain(OutputForm::verbose, false, nullptr);
    } else if (form == 2) {
        sink = form_sink_for_plain(OutputForm::json, false, nullptr);
    } else if (form == 3) {
        sink = form_sink_for_plain(OutputForm::verbose, false, &filter);
    }
    walk_archive(reader, sink, WalkOptions{(mode & 2) != 0}, archive);
    form_run_ends(sink);
    plain_output_flush();
    const std::string output = read_all(STDOUT_FILENO);
    check_output(output, form == 2);
    if (!output.empty() && output.back() != '\n') {
        std::abort();
    }
    if (form == 2) {
        check_json_lines(output);
    } else if (form == 0 && !long_form) {
        check_short_lines(output);
    }
    // Enough for every way a run can start and end, and quick.
    check_name_paths(data, size - 1 < 4096 ? size - 1 : 4096, mode);
    return 0;
}
