#include "names/names.h"

#include "names/name_blocks.h"
#include "names/name_widths.h"
#include "platform/glyphs.h"

#include <algorithm>
#include <array>
#include <cstring>

// One well-formed UTF-8 sequence, or why there is none.
struct Utf8Step {
    std::uint8_t length; // 0: no well-formed sequence starts here
    bool cut_short;      // with length 0: the bytes end inside a sequence valid so far
    char32_t code_point;
};

// The ranges of the second byte shut out overlong forms, surrogates and code
// points past U+10FFFF.
static Utf8Step utf8_step(const std::uint8_t* bytes, std::size_t left)
{
    const std::uint8_t lead = bytes[0];
    if (lead < 0x80) {
        return {1, false, lead};
    }
    std::uint8_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    char32_t code_point = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return {0, false, 0};
    }
    const std::size_t present = std::min<std::size_t>(length, left);
    for (std::size_t i = 1; i < present; ++i) {
        if (bytes[i] < low || bytes[i] > high) {
            return {0, false, 0};
        }
        code_point = (code_point << 6) | (bytes[i] & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    if (present < length) {
        return {0, true, 0};
    }
    return {length, false, code_point};
}

bool name_utf8_valid(std::span<const std::uint8_t> bytes)
{
    std::size_t at = 0;
    while (at < bytes.size()) {
        const Utf8Step step = utf8_step(bytes.data() + at, bytes.size() - at);
        if (step.length == 0) {
            return false;
        }
        at += step.length;
    }
    return true;
}

static bool control_byte(std::uint8_t byte)
{
    return byte < 0x20 || byte == 0x7F;
}

static bool printable_ascii(std::uint8_t byte)
{
    return byte >= 0x20 && byte < 0x7F;
}

static bool control_code_point(char32_t code_point)
{
    return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

static bool in_ranges(std::span<const WidthRange> ranges, char32_t code_point)
{
    const auto after = std::upper_bound(
        ranges.begin(), ranges.end(), code_point,
        [](char32_t value, const WidthRange& range) { return value < range.first; });
    return after != ranges.begin() && code_point <= (after - 1)->last;
}

// None below the soft hyphen is shown as "?" but the controls, and none
// between it and the combining grapheme joiner.
static_assert(hidden_ranges[0].first == 0x0000 && hidden_ranges[0].last == 0x001F &&
              hidden_ranges[1].first == 0x007F && hidden_ranges[1].last == 0x009F &&
              hidden_ranges[2].first == 0x00AD && hidden_ranges[2].last == 0x00AD &&
              hidden_ranges[3].first == 0x034F);

static bool hidden_code_point(char32_t code_point)
{
    if (code_point < 0x00AD) {
        return control_code_point(code_point);
    }
    if (code_point < 0x034F) {
        return code_point == 0x00AD;
    }
    return in_ranges(hidden_ranges, code_point);
}

bool name_hidden_code_point(char32_t code_point)
{
    return hidden_code_point(code_point);
}

// The two variation selectors that choose text or emoji style for the
// character before them.
static bool style_selector(char32_t code_point)
{
    return code_point == 0xFE0E || code_point == 0xFE0F;
}

static std::size_t display_columns(char32_t code_point)
{
    // Nothing below the first combining mark is zero-width or wide.
    if (code_point < 0x0300) {
        return 1;
    }
    if (in_ranges(zero_width_ranges, code_point)) {
        return 0;
    }
    return in_ranges(wide_ranges, code_point) ? 2 : 1;
}

static std::uint8_t cp437_byte(char32_t code_point)
{
    if (code_point >= 0x20 && code_point <= 0x7E) {
        return static_cast<std::uint8_t>(code_point);
    }
    if (hidden_code_point(code_point)) {
        return '?';
    }
    const std::uint8_t byte = glyph_upper_byte(code_point);
    return byte != 0 ? byte : '?';
}

// Zero-width characters shown one after another on one base character; the
// rest of such a run shows as one "?".
constexpr std::uint8_t most_marks = 4;
constexpr char32_t zero_width_joiner = 0x200D;

// The pictographs that emoji sequences join: the blocks of symbols and
// pictographs, dingbats and arrows that the emoji tables draw on.
static bool emoji(char32_t code)
{
    return (code >= 0x1F000 && code <= 0x1FAFF) || (code >= 0x2600 && code <= 0x27BF) ||
           (code >= 0x2300 && code <= 0x23FF) || (code >= 0x2B00 && code <= 0x2BFF) ||
           (code >= 0x2194 && code <= 0x21AA) || code == 0x00A9 || code == 0x00AE ||
           code == 0x203C || code == 0x2049 || code == 0x2122 || code == 0x2139 || code == 0x3030 ||
           code == 0x303D || code == 0x3297 || code == 0x3299;
}

// How the character `code_point` of a decoded name shows. Inline in plain
// output's step, as it was before JSON came to call it too.
[[gnu::always_inline]] static inline NameChar shown_char(char32_t code_point, NameRun& run,
                                                         char32_t next)
{
    if (code_point < blocks_end) {
        const BlockShow block = block_shows[code_point >> block_bits];
        if (block != BlockShow::mixed) {
            run = {0, true, emoji(code_point)};
            return {NameShown::itself,
                    block == BlockShow::wide ? std::uint8_t{2} : std::uint8_t{1}};
        }
    }
    const bool kept_selector = style_selector(code_point) && run.after_visible;
    const bool joins_emoji = code_point == zero_width_joiner && run.after_emoji && emoji(next);
    if (joins_emoji) {
        run = {run.marks, false, false};
        return {NameShown::itself, 0};
    }
    if (hidden_code_point(code_point) && !kept_selector) {
        run = {0, false, false};
        return {NameShown::question_mark, 1};
    }
    const auto columns = static_cast<std::uint8_t>(display_columns(code_point));
    if (columns != 0) {
        run = {0, true, emoji(code_point)};
        return {NameShown::itself, columns};
    }
    run.after_visible = false;
    if (run.marks > most_marks) {
        return {NameShown::nothing, 0};
    }
    ++run.marks;
    return run.marks > most_marks ? NameChar{NameShown::question_mark, 1}
                                  : NameChar{NameShown::itself, 0};
}

NameChar name_shown_char(char32_t code_point, NameRun& run, char32_t next)
{
    return shown_char(code_point, run, next);
}

bool name_code_point_plain(char32_t code_point)
{
    return !hidden_code_point(code_point) && display_columns(code_point) != 0;
}

// Block tests on eight name bytes at a time, taken in memory order.
constexpr std::uint64_t each_byte_01 = 0x0101010101010101;
constexpr std::uint64_t each_byte_80 = 0x8080808080808080;

static std::uint64_t load_word(const std::uint8_t* bytes)
{
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// The top bit of each byte of `word` that is below 0x20, 0x7F or above, and
// perhaps of bytes above such a byte, where borrows and carries run: not 0
// exactly when the word holds one.
static std::uint64_t unprintable_bytes(std::uint64_t word)
{
    // The top bit of a byte below 0x20 is set by the subtraction, of 0x7F by
    // the addition, of the upper half by the byte itself.
    const std::uint64_t below_blank = word - 0x20 * each_byte_01;
    const std::uint64_t from_delete = word + each_byte_01;
    return (below_blank | from_delete | word) & each_byte_80;
}

// Copies the printable ASCII (0x20-0x7E) at the start of `bytes`, at most
// `limit` bytes, to `out` eight at a time and returns how many. The eight
// bytes that hold the run's end are taken one by one. Inline in every
// caller, the ASCII name's whole path.
[[gnu::always_inline]] static inline std::size_t copy_printable_run(const std::uint8_t* bytes,
                                                                    std::size_t limit, char* out)
{
    std::size_t at = 0;
    for (; at + 8 <= limit; at += 8) {
        const std::uint64_t word = load_word(bytes + at);
        if (unprintable_bytes(word) != 0) {
            break;
        }
        std::memcpy(out + at, &word, sizeof word);
    }
    if (at < limit && at + 8 > limit && limit >= 8) {
        // The last eight, overlapping bytes already copied.
        const std::uint64_t word = load_word(bytes + limit - 8);
        if (unprintable_bytes(word) == 0) {
            std::memcpy(out + limit - 8, &word, sizeof word);
            return limit;
        }
    }
    for (; at < limit && printable_ascii(bytes[at]); ++at) {
        out[at] = static_cast<char>(bytes[at]);
    }
    return at;
}

// The length of the run of bytes below 0x80 at the start of `bytes`.
static std::size_t ascii_run(const std::uint8_t* bytes, std::size_t count)
{
    std::size_t at = 0;
    while (at + 8 <= count && (load_word(bytes + at) & each_byte_80) == 0) {
        at += 8;
    }
    // The last eight, overlapping bytes already seen.
    if (at < count && at + 8 > count && count >= 8 &&
        (load_word(bytes + count - 8) & each_byte_80) == 0) {
        return count;
    }
    while (at < count && bytes[at] < 0x80) {
        ++at;
    }
    return at;
}

bool name_printable(std::span<const std::uint8_t> bytes)
{
    const std::uint8_t* at = bytes.data();
    const std::size_t count = bytes.size();
    if (count >= 8) {
        // The first and the last eight, overlapping when fewer than 16, and
        // the words between.
        std::uint64_t seen =
            unprintable_bytes(load_word(at)) | unprintable_bytes(load_word(at + count - 8));
        for (std::size_t k = 8; k + 8 < count; k += 8) {
            seen |= unprintable_bytes(load_word(at + k));
        }
        return seen == 0;
    }
    if (count >= 4) {
        std::uint32_t first;
        std::uint32_t last;
        std::memcpy(&first, at, sizeof first);
        std::memcpy(&last, at + count - 4, sizeof last);
        // Both halves of one word: the tests are bytewise.
        return unprintable_bytes(static_cast<std::uint64_t>(first) << 32 | last) == 0;
    }
    for (std::size_t k = 0; k < count; ++k) {
        if (!printable_ascii(at[k])) {
            return false;
        }
    }
    return true;
}

// name_encoding past the ASCII that `at` points after. The steps below are
// kept out of line (here and in to_cp437 and to_utf8), so that the ASCII
// path before them needs no frame of theirs.
[[gnu::noinline]] static NameEncoding encoding_after_ascii(std::span<const std::uint8_t> bytes,
                                                           std::size_t at, bool cut)
{
    while (at < bytes.size()) {
        const Utf8Step step = utf8_step(bytes.data() + at, bytes.size() - at);
        if (step.length == 0) {
            return cut && step.cut_short ? NameEncoding::utf8 : NameEncoding::cp437;
        }
        at += step.length;
        at += ascii_run(bytes.data() + at, bytes.size() - at);
    }
    return NameEncoding::utf8;
}

NameEncoding name_encoding(std::span<const std::uint8_t> bytes, bool cut)
{
    const std::size_t ascii = ascii_run(bytes.data(), bytes.size());
    if (ascii == bytes.size()) {
        return NameEncoding::cp437;
    }
    return encoding_after_ascii(bytes, ascii, cut);
}

// The window's form. With `blocks`, runs of printable ASCII are copied eight
// bytes at a time; without, every byte takes the step below, which the runs
// must match byte for byte.
template <bool blocks>
[[gnu::noinline]] static std::size_t to_cp437(std::span<const std::uint8_t> bytes,
                                              NameEncoding encoding, std::uint8_t* out,
                                              std::size_t width)
{
    std::size_t written = 0;
    std::size_t at = 0;
    while (at < bytes.size() && written < width) {
        const std::uint8_t byte = bytes[at];
        if (blocks && printable_ascii(byte)) {
            const std::size_t run =
                copy_printable_run(bytes.data() + at, std::min(bytes.size() - at, width - written),
                                   reinterpret_cast<char*>(out + written));
            written += run;
            at += run;
            continue;
        }
        if (encoding == NameEncoding::cp437 || byte < 0x80) {
            // A NUL would end the window's Text. Other control bytes of a
            // code page 437 name are cells of their own, painted as glyphs.
            const bool shown_as_glyph = encoding == NameEncoding::cp437 && byte != 0;
            out[written++] = control_byte(byte) && !shown_as_glyph ? '?' : byte;
            ++at;
            continue;
        }
        const Utf8Step step = utf8_step(bytes.data() + at, bytes.size() - at);
        if (step.length == 0) {
            // The tail of a cut name is dropped; any other stray byte (the
            // caller's encoding was wrong) shows as one "?".
            if (step.cut_short) {
                break;
            }
            out[written++] = '?';
            ++at;
            continue;
        }
        out[written++] = cp437_byte(step.code_point);
        at += step.length;
    }
    return written;
}

// How far plain output's form of a name has come: bytes written, columns
// taken, name bytes read.
struct Utf8Out {
    std::size_t written;
    std::size_t taken;
    std::size_t at;
};

// The character of a UTF-8 name at `done.at`, into `out` when it fits the
// `room` left of the columns. False when it does not, or when the name was
// cut inside it: the name ends before it.
static bool utf8_char_out(std::span<const std::uint8_t> bytes, char* out, std::size_t room,
                          NameRun& run, Utf8Out& done)
{
    const std::uint8_t byte = bytes[done.at];
    if (byte < 0x80) {
        if (room == 0) {
            return false;
        }
        const bool shown = !control_byte(byte);
        out[done.written++] = shown ? static_cast<char>(byte) : '?';
        run = {0, shown, false};
        ++done.taken;
        ++done.at;
        return true;
    }
    const Utf8Step step = utf8_step(bytes.data() + done.at, bytes.size() - done.at);
    if (step.length == 0 && step.cut_short) {
        return false;
    }
    // A stray byte, where the caller's encoding was wrong, is one "?".
    NameRun after = {0, false, false};
    NameChar shown = {NameShown::question_mark, 1};
    if (step.length != 0) {
        after = run;
        char32_t next = 0;
        const std::size_t following = done.at + step.length;
        if (step.code_point == zero_width_joiner && following < bytes.size()) {
            next = utf8_step(bytes.data() + following, bytes.size() - following).code_point;
        }
        shown = shown_char(step.code_point, after, next);
    }
    if (shown.columns > room) {
        return false;
    }
    run = after;
    if (shown.how == NameShown::question_mark) {
        out[done.written++] = '?';
    } else if (shown.how == NameShown::itself) {
        std::memcpy(out + done.written, bytes.data() + done.at, step.length);
        done.written += step.length;
    }
    done.taken += shown.columns;
    done.at += step.length == 0 ? 1 : step.length;
    return true;
}

// Plain output's form, from `done` on, after a character that leaves `run`;
// `blocks` as for to_cp437.
template <bool blocks>
[[gnu::noinline]] static std::size_t to_utf8(std::span<const std::uint8_t> bytes,
                                             NameEncoding encoding, char* out, std::size_t columns,
                                             std::size_t* used, Utf8Out done, NameRun run)
{
    while (done.at < bytes.size()) {
        const std::uint8_t byte = bytes[done.at];
        if (blocks && printable_ascii(byte)) {
            const std::size_t run_length = copy_printable_run(
                bytes.data() + done.at, std::min(bytes.size() - done.at, columns - done.taken),
                out + done.written);
            if (run_length != 0) {
                done.written += run_length;
                done.taken += run_length;
                done.at += run_length;
                run = {0, true, false};
                continue;
            }
        }
        if (encoding == NameEncoding::utf8) {
            if (!utf8_char_out(bytes, out, columns - done.taken, run, done)) {
                break;
            }
            continue;
        }
        if (done.taken == columns) {
            break;
        }
        if (byte < 0x80) {
            out[done.written++] = control_byte(byte) ? '?' : static_cast<char>(byte);
        } else {
            done.written += glyph_utf8(byte, out + done.written);
        }
        ++done.taken;
        ++done.at;
    }
    *used = done.taken;
    return done.written;
}

// Names of printable ASCII alone, nearly all of them, are copied and done
// with; any other begins with its printable run and goes on step by step.
std::size_t name_to_cp437(std::span<const std::uint8_t> bytes, NameEncoding encoding,
                          std::uint8_t* out, std::size_t width)
{
    const std::size_t limit = std::min(bytes.size(), width);
    const std::size_t run = copy_printable_run(bytes.data(), limit, reinterpret_cast<char*>(out));
    if (run == limit) {
        return run;
    }
    return run + to_cp437<true>(bytes.subspan(run), encoding, out + run, width - run);
}

std::size_t name_to_cp437_stepwise(std::span<const std::uint8_t> bytes, NameEncoding encoding,
                                   std::uint8_t* out, std::size_t width)
{
    return to_cp437<false>(bytes, encoding, out, width);
}

std::size_t name_to_utf8(std::span<const std::uint8_t> bytes, NameEncoding encoding, char* out,
                         std::size_t columns, std::size_t* used)
{
    const std::size_t run = copy_printable_run(bytes.data(), std::min(bytes.size(), columns), out);
    // At the column limit, zero-width characters may still follow.
    if (run == bytes.size()) {
        *used = run;
        return run;
    }
    return to_utf8<true>(bytes, encoding, out, columns, used, {run, run, run},
                         {0, run != 0, false});
}

std::size_t name_to_utf8_stepwise(std::span<const std::uint8_t> bytes, NameEncoding encoding,
                                  char* out, std::size_t columns, std::size_t* used)
{
    return to_utf8<false>(bytes, encoding, out, columns, used, {0, 0, 0}, {0, false, false});
}

static std::span<const std::uint8_t> bytes_of(std::string_view path)
{
    return {reinterpret_cast<const std::uint8_t*>(path.data()), path.size()};
}

std::string name_display_utf8(std::string_view path)
{
    const std::span<const std::uint8_t> bytes = bytes_of(path);
    std::string shown(3 * bytes.size() + 4, '\0');
    std::size_t used = 0;
    shown.resize(name_to_utf8(bytes, name_encoding(bytes, false), shown.data(), SIZE_MAX, &used));
    return shown;
}

std::string name_display_cp437(std::string_view path)
{
    const std::span<const std::uint8_t> bytes = bytes_of(path);
    std::string shown(bytes.size(), '\0');
    shown.resize(name_to_cp437(bytes, name_encoding(bytes, false),
                               reinterpret_cast<std::uint8_t*>(shown.data()), bytes.size()));
    // A control byte in a path is no glyph meant by whoever named the file.
    for (char& cell : shown) {
        if (control_byte(static_cast<std::uint8_t>(cell))) {
            cell = '?';
        }
    }
    return shown;
}
