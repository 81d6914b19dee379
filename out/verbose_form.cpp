#include "out/verbose_form.h"

#include "names/names.h"
#include "out/archive_comment.h"
#include "out/digits.h"
#include "out/entry_details.h"
#include "out/entry_path.h"
#include "out/plain_output.h"
#include "out/testing.h"
#include "zip/walk_end.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

constexpr std::size_t size_width = 12;
constexpr std::size_t ratio_width = 4;
constexpr std::size_t method_width = 7;
constexpr std::size_t crc_width = 8;

// `value` rounded to a whole number, half to even, as the default rounding
// mode does, without a call into the maths library. Past 2^52 every double
// is a whole number already.
static std::int64_t round_half_even(double value)
{
    const auto whole = static_cast<std::int64_t>(value); // toward zero
    const double part = value - static_cast<double>(whole);
    if (part > 0.5 || (part == 0.5 && (whole & 1) != 0)) {
        return whole + 1;
    }
    if (part < -0.5 || (part == -0.5 && (whole & 1) != 0)) {
        return whole - 1;
    }
    return whole;
}

std::size_t verbose_ratio(char* out, std::uint64_t compressed, std::uint64_t size, bool known)
{
    char text[32];
    std::size_t length = 0;
    if (!known || size == 0) {
        std::memcpy(out, "   -", ratio_width);
        return ratio_width;
    }
    // In doubles, as 100 * (1 - compressed / size) reads.
    const double saved =
        100.0 * (1.0 - static_cast<double>(compressed) / static_cast<double>(size));
    if (saved > -1e18) {
        // Through an integer, so that -0 is written as 0.
        const std::int64_t whole = round_half_even(saved);
        // 0% to 100%, nearly every line: the four characters at once.
        if (whole >= 0 && whole <= 100) {
            std::memcpy(out, "  0%", ratio_width);
            if (whole == 100) {
                std::memcpy(out, "100%", ratio_width);
            } else if (whole >= 10) {
                write_two_digits(out + 1, static_cast<unsigned>(whole));
            } else {
                out[2] = static_cast<char>('0' + whole);
            }
            return ratio_width;
        }
        if (whole < 0) {
            text[length++] = '-';
        }
        length +=
            digits_write(text + length, static_cast<std::uint64_t>(whole < 0 ? -whole : whole));
    } else {
        // Data that grew a billion billion times: past what an integer
        // holds, and past 2^53, where every double is whole.
        length = static_cast<std::size_t>(std::snprintf(text, sizeof text - 1, "%.0f", saved));
    }
    text[length++] = '%';
    return digits_right_aligned(out, ratio_width, text, length);
}

// Each named method's column, its name blank-filled to 8 (one past the
// column, which the blank after it writes over): one copy of a word a line.
using MethodColumn = std::array<char, 8>;
constexpr auto method_columns = [] {
    std::array<MethodColumn, std::size(method_table)> columns{};
    for (std::size_t k = 0; k < columns.size(); ++k) {
        columns[k].fill(' ');
        const std::string_view name = method_table[k].verbose;
        for (std::size_t at = 0; at < name.size() && at < method_width; ++at) {
            columns[k][at] = name[at];
        }
    }
    return columns;
}();
static_assert(method_width < sizeof(MethodColumn));

// The method left-aligned in 7: its name, "Defl:" and the level letter, or
// "Unk:" and its number in at least 3 digits.
static std::size_t method_column(char* out, const EntryFacts& facts)
{
    const MethodInfo* names = method_info(facts.method);
    std::size_t length = 0;
    if (names == nullptr || names->verbose.empty()) {
        std::memcpy(out, "Unk:", 4);
        length = 4;
        if (facts.method < 100) {
            out[length++] = '0';
        }
        if (facts.method < 10) {
            out[length++] = '0';
        }
        length += digits_write(out + length, facts.method);
    } else {
        std::memcpy(out, method_columns[static_cast<std::size_t>(names - method_table)].data(),
                    sizeof(MethodColumn));
        if (facts.method == method_deflated) {
            out[names->verbose.size()] = deflate_level_letter(facts.flags);
        }
        return method_width;
    }
    if (length < method_width) {
        std::memset(out + length, ' ', method_width - length);
        length = method_width;
    }
    return length;
}

std::size_t verbose_line_head(char* out, const EntryFacts& facts)
{
    char* at = out;
    at += digits_column(at, size_width, facts.uncompressed_size, facts.uncompressed_known);
    *at++ = ' ';
    at += digits_column(at, size_width, facts.compressed_size, facts.compressed_known);
    *at++ = ' ';
    const std::uint64_t data = entry_data_compressed(facts);
    const bool sizes_known = facts.compressed_known && facts.uncompressed_known;
    if (sizes_known && data == facts.uncompressed_size && data != 0) {
        // Stored: nothing saved, with no division.
        std::memcpy(at, "  0%", ratio_width);
        at += ratio_width;
    } else {
        at += verbose_ratio(at, data, facts.uncompressed_size, sizes_known);
    }
    *at++ = ' ';
    at += method_column(at, facts);
    *at++ = ' ';
    at += entry_shown_stamp_write(at, facts, ' ', true);
    *at++ = ' ';
    if (entry_crc_known(facts)) {
        digits_hex8(at, entry_crc(facts));
        at += crc_width;
    } else {
        std::memcpy(at, "       ?", crc_width);
        at += crc_width;
    }
    *at++ = ' ';
    *at++ = entry_encrypted(facts) ? 'E' : '-';
    *at++ = entry_has_descriptor(facts) ? 'D' : '-';
    *at++ = entry_utf8_marked(facts) ? 'U' : '-';
    *at++ = entry_zip64(facts) ? 'Z' : '-';
    *at++ = ' ';
    return static_cast<std::size_t>(at - out);
}

// The totals line: sizes, the space saved and "N entries", then " in N
// archives" when `archives` is not 0. Returns its length (room for 160).
static std::size_t verbose_totals_line(char* out, const ListedTotals& totals,
                                       std::uint64_t archives)
{
    char* at = out;
    at += digits_column(at, size_width, totals.size, true);
    *at++ = ' ';
    at += digits_column(at, size_width, totals.compressed, true);
    *at++ = ' ';
    at += verbose_ratio(at, totals.data, totals.size, true);
    *at++ = ' ';
    at += digits_write(at, totals.entries);
    std::memcpy(at, " entries", 8);
    at += 8;
    if (archives != 0) {
        std::memcpy(at, " in ", 4);
        at += 4;
        at += digits_write(at, archives);
        std::memcpy(at, " archives", 9);
        at += 9;
    }
    return static_cast<std::size_t>(at - out);
}

static void write_totals(const ListedTotals& totals, std::uint64_t archives)
{
    constexpr std::size_t totals_capacity = 160;
    char* out = plain_output_reserve(totals_capacity);
    const std::size_t length = verbose_totals_line(out, totals, archives);
    out[length] = '\n';
    plain_output_commit(length + 1);
}

void sink_archive_begins(PlainVerboseSink& sink, std::string_view path)
{
    sink.archive = ListedTotals{};
    ++sink.archives;
    if (sink.headings) {
        plain_output_heading(path, &sink.heading_written);
    }
}

// The head, then the whole path.
void sink_entry(PlainVerboseSink& sink, const EntryFacts& facts)
{
    constexpr std::size_t most = plain_output_capacity - verbose_head_capacity - 1;
    char* out = plain_output_reserve(verbose_head_capacity + entry_path_room(facts, most) + 1);
    std::size_t length = verbose_line_head(out, facts);
    length += entry_path_to_utf8(facts, out + length, most);
    out[length] = '\n';
    plain_output_commit(length + 1);
    listed_totals_count(sink.archive, facts);
}

// After the totals, the archive's comment where the walk read one.
void sink_archive_ends(PlainVerboseSink& sink, const WalkResult& result)
{
    write_totals(sink.archive, 0);
    listed_totals_add(sink.all, sink.archive);
    std::span<const std::uint8_t> comment;
    if (walk_end_comment(result, &comment) && !comment.empty()) {
        const std::string line = archive_comment_line(archive_comment_read(comment));
        char* out = plain_output_reserve(line.size() + 1);
        std::memcpy(out, line.data(), line.size());
        out[line.size()] = '\n';
        plain_output_commit(line.size() + 1);
    }
}

bool sink_before_wait(PlainVerboseSink&)
{
    plain_output_flush();
    return true;
}

void sink_run_ends(PlainVerboseSink& sink)
{
    if (sink.archives < 2) {
        return;
    }
    plain_output_write_line("");
    write_totals(sink.all, sink.archives);
}
