// Fuzzes plain output as the walk writes it: the input's last byte picks the
// form (short, long, verbose, JSON, or verbose through a member filter),
// recovery, the character set names are decoded from (none, CP932 through
// tables, GB18030 through tables and iconv, ISO-2022-JP through iconv) and
// whether the archives inside are listed too (-R, on a small budget, their
// entries under their whole paths); the rest is walked as an archive. Whatever the bytes, standard
// output must be valid UTF-8 with nothing but the line feeds that the names service would not show
// as itself (support/fuzz_checks.h), every short line must end in the 24 characters of its size,
// date and time behind a name column of at least 14 bytes, every JSON line must be one object read
// strictly, and the messages held must be safe lines too. The same bytes, taken as a name, must
// give the same forms whether runs of ASCII are copied in blocks or not, and each of them (plain,
// window, JSON) safe to show. The archive and standard output are memory files.
#include "cli/archive_walk.h"
#include "cli/forms.h"
#include "cli/testing.h"
#include "model/member_filter.h"
#include "names/name_charset.h"
#include "names/names.h"
#include "out/json_form.h"
#include "out/messages.h"
#include "out/plain_output.h"
#include "out/testing.h"
#include "support/fuzz_checks.h"
#include "support/sinks.h"
#include "zip/reader.h"
#include "zip/walk.h"
#include "zip/walk_nested.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unistd.h>

namespace
{

// " 1234567 MM/DD/YY HH:MM": the size column is digits, a unit letter, "?"
// and blanks; the date and time are digits where digits belong.
FUZZ_CHECK bool short_tail(std::string_view tail)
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

FUZZ_CHECK void check_short_lines(const std::string& output)
{
    fuzz_expect(fuzz_each_line(output,
                               [](std::string_view line) {
                                   return line.size() >= 38 &&
                                          short_tail(line.substr(line.size() - 24));
                               }),
                "a short line lacks its size, date and time");
}

// The input as a name, in both encodings and at a few limits: the block
// copies and the character steps must agree byte for byte.
FUZZ_CHECK void check_name_paths(const std::uint8_t* data, std::size_t size, std::uint8_t mode)
{
    static WindowCells shown;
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
            fuzz_expect(blocks_length <= blocks.size() && steps_length <= steps.size() &&
                            blocks_used == steps_used &&
                            blocks.compare(0, blocks_length, steps, 0, steps_length) == 0,
                        "the block and the stepwise plain forms of a name differ");
            // The whole forms are shown safely; the cut ones are their starts.
            const bool whole = limit == SIZE_MAX;
            fuzz_expect(!whole ||
                            (fuzz_shown_safely(std::string_view(blocks).substr(0, blocks_length)) &&
                             blocks.find('\n') >= blocks_length),
                        "the plain form of a name shows a hidden character");
            const std::size_t width = limit < size ? limit : size;
            auto* cells = reinterpret_cast<std::uint8_t*>(blocks.data());
            auto* stepped = reinterpret_cast<std::uint8_t*>(steps.data());
            const std::size_t count = name_to_cp437(name, encoding, cells, width);
            fuzz_expect(count == name_to_cp437_stepwise(name, encoding, stepped, width) &&
                            blocks.compare(0, count, steps, 0, count) == 0,
                        "the block and the stepwise window forms of a name differ");
            if (whole) {
                window_cells_clear(shown);
                window_byte_cells(shown, std::string_view(blocks).substr(0, count), nullptr);
                fuzz_expect(fuzz_cells_printable(shown.cells),
                            "the window form of a name paints a hidden cell");
            }
        }
        const std::string json =
            "{\"type\":\"name\",\"name\":" +
            json_string_of_name(DecodedName{name, encoding == NameEncoding::utf8}) + "}";
        fuzz_expect(fuzz_json_object_line(json), "the JSON form of a name is no safe string");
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
    fuzz_expect(set == nullptr || name_charset_choose(set).ok(),
                "a character set could not be chosen");
    chosen = set;
}

Reader reader;
NestedListing nested;
// Inflated bytes the nested walk of one input may read.
constexpr std::uint64_t nested_budget = 1 << 20;
const std::string filter_globs[] = {"*[a-m]*"};
const MemberFilter filter = member_filter_make(filter_globs, {});

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FuzzMemoryFile archive = fuzz_memory_file("zipshow-fuzz-plain");
    static const int listing = [] {
        const FuzzMemoryFile out = fuzz_memory_file("zipshow-fuzz-listing");
        fuzz_expect(dup2(out.fd, STDOUT_FILENO) >= 0, "standard output could not be replaced");
        return STDOUT_FILENO;
    }();
    if (size == 0) {
        return 0;
    }
    // The mode comes last, so that a seed archive is still an archive.
    const std::uint8_t mode = data[size - 1];
    fuzz_memory_file_set(archive.fd, data, size - 1);
    fuzz_memory_file_set(listing, nullptr, 0);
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
    const bool nested_too = (mode & 0x40) != 0;
    if (nested_too) {
        nested_prepare(nested, nested_budget);
    }
    walk_archive(reader, sink, WalkOptions{(mode & 2) != 0}, archive.path.c_str(),
                 nested_too ? &nested : nullptr);
    form_run_ends(sink);
    plain_output_flush();
    const std::string output = fuzz_memory_file_read(listing);
    fuzz_expect(fuzz_shown_safely(output), "plain output shows a hidden character");
    fuzz_expect(output.empty() || output.back() == '\n', "plain output ends inside a line");
    if (form == 2) {
        fuzz_expect(fuzz_each_line(output, fuzz_json_object_line), "a JSON line is no object");
    } else if (form == 0 && !long_form) {
        check_short_lines(output);
    }
    fuzz_check_messages(messages_held());
    // Enough for every way a run can start and end, and quick.
    check_name_paths(data, size - 1 < 4096 ? size - 1 : 4096, mode);
    return 0;
}
