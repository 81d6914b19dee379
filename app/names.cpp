/*
 * Decides how the bytes of a name are to be read and rewrites them for display. Detection, both
 * converters and the validity check all step through multi-byte text with the same decoder, so
 * they agree on what is well formed. The encoding is chosen first and then passed to a converter;
 * the two display functions chain those steps for a path. The search for a Unicode path is
 * separate: it hands back a view into the caller's extra field and copies nothing. The only table
 * defined here is built at compile time, so calls share no changing state.
 */
#include "app/names.h"

#include "app/extra_fields.h"
#include "app/name_widths.h"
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
    // Read without a check, so `left` must be at least 1; the callers' loop conditions see to
    // that.
    const std::uint8_t lead = bytes[0];
    if (lead < 0x80) {
        return {1, false, lead};
    }
    std::uint8_t length = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    char32_t code_point = 0;
    // C0 and C1 are missing because they could only start overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code_point = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code_point = lead & 0x0F;
        // For example, ED A0 80 would decode to U+D800, a surrogate, so ED allows a second byte
        // only up to 9F.
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code_point = lead & 0x07;
        // F4 90 80 80 would be U+110000, one past the last code point, hence the limit of 8F after
        // F4.
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return {0, false, 0};
    }
    // The bytes at hand are checked before the missing ones are considered: E2 82 at the end of
    // the input counts as cut short, but E2 28 is plainly malformed.
    const std::size_t present = std::min<std::size_t>(length, left);
    for (std::size_t i = 1; i < present; ++i) {
        if (bytes[i] < low || bytes[i] > high) {
            return {0, false, 0};
        }
        // Each following byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
        code_point = (code_point << 6) | (bytes[i] & 0x3F);
        // Only the second byte has a narrowed range; later ones may be anything from 80 to BF.
        low = 0x80;
        high = 0xBF;
    }
    if (present < length) {
        return {0, true, 0};
    }
    return {length, false, code_point};
}

// An empty span passes, and a sequence cut off at the end fails.
static bool utf8_valid(std::span<const std::uint8_t> bytes)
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

// For single bytes of either encoding. 0x80-0x9F are not included, since code page 437 has
// printable glyphs there.
static bool control_byte(std::uint8_t byte)
{
    return byte < 0x20 || byte == 0x7F;
}

// For decoded characters, where U+0080-U+009F are controls, unlike the bytes of the same value in
// code page 437.
static bool control_code_point(char32_t code_point)
{
    return code_point < 0x20 || (code_point >= 0x7F && code_point <= 0x9F);
}

// Characters that reorder or hide what follows them: zero-width spaces and
// joiners, the bidirectional marks, embeddings, overrides and isolates, the
// invisible operators, the byte order mark, the Arabic letter mark and the
// line and paragraph separators.
static bool invisible_code_point(char32_t code_point)
{
    return code_point == 0x061C || code_point == 0x2028 || code_point == 0x2029 ||
           (code_point >= 0x200B && code_point <= 0x200F) ||
           (code_point >= 0x202A && code_point <= 0x202E) ||
           (code_point >= 0x2060 && code_point <= 0x2064) ||
           (code_point >= 0x2066 && code_point <= 0x2069) || code_point == 0xFEFF;
}

// Needs ranges sorted by `first` and not overlapping, as only the last range starting at or before
// the code point is tested. With 10-20 and 30-40, the value 25 selects 10-20 and fails against 20.
static bool in_ranges(std::span<const WidthRange> ranges, char32_t code_point)
{
    const auto after = std::upper_bound(
        ranges.begin(), ranges.end(), code_point,
        [](char32_t value, const WidthRange& range) { return value < range.first; });
    return after != ranges.begin() && code_point <= (after - 1)->last;
}

static std::size_t display_columns(char32_t code_point)
{
    // Nothing below the first combining mark is zero-width or wide.
    if (code_point < 0x0300) {
        return 1;
    }
    // Asked before the wide ranges, so zero width wins if a code point is in both.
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
    if (control_code_point(code_point)) {
        return '?';
    }
    // A result of 0 is taken to mean that the code page has no such character.
    const std::uint8_t byte = glyph_upper_byte(code_point);
    return byte != 0 ? byte : '?';
}

// CRC-32 with the reflected polynomial 0xEDB88320, as ZIP stores it.
static constexpr std::array<std::uint32_t, 256> crc_table = [] {
    // Entry n is the effect of shifting the byte n through all eight bit steps, which lets
    // crc32_of take a whole byte at a time.
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < table.size(); ++n) {
        std::uint32_t crc = n;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) != 0 ? 0xEDB88320 ^ (crc >> 1) : crc >> 1;
        }
        table[n] = crc;
    }
    return table;
}();

static std::uint32_t crc32_of(std::span<const std::uint8_t> bytes)
{
    // Starts with all bits set and is inverted at the end; empty input therefore gives 0.
    std::uint32_t crc = 0xFFFFFFFF;
    for (const std::uint8_t byte : bytes) {
        crc = crc_table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    }
    return crc ^ 0xFFFFFFFF;
}

NameEncoding name_encoding(std::span<const std::uint8_t> bytes, bool cut)
{
    std::size_t at = 0;
    while (at < bytes.size() && bytes[at] < 0x80) {
        ++at;
    }
    // Empty and pure ASCII names end here. Both converters give the same output for them under
    // either encoding.
    if (at == bytes.size()) {
        return NameEncoding::cp437;
    }
    while (at < bytes.size()) {
        if (bytes[at] < 0x80) {
            ++at;
            continue;
        }
        const Utf8Step step = utf8_step(bytes.data() + at, bytes.size() - at);
        if (step.length == 0) {
            // One bad sequence makes the whole name code page 437. A name ending in a lone C3 is
            // UTF-8 if it was cut, code page 437 if not.
            return cut && step.cut_short ? NameEncoding::utf8 : NameEncoding::cp437;
        }
        at += step.length;
    }
    return NameEncoding::utf8;
}

// Each byte written uses up at least one input byte, so the output is never longer than the input,
// whatever `width` is.
std::size_t name_to_cp437(std::span<const std::uint8_t> bytes, NameEncoding encoding,
                          std::uint8_t* out, std::size_t width)
{
    std::size_t written = 0;
    std::size_t at = 0;
    if (encoding == NameEncoding::cp437) {
        for (; at < bytes.size() && written < width; ++at) {
            out[written++] = control_byte(bytes[at]) ? '?' : bytes[at];
        }
        return written;
    }
    while (at < bytes.size() && written < width) {
        if (bytes[at] < 0x80) {
            out[written++] = control_byte(bytes[at]) ? '?' : bytes[at];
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
        // Every code point takes a cell here, combining marks included, unlike the column count in
        // name_to_utf8.
        out[written++] = cp437_byte(step.code_point);
        at += step.length;
    }
    return written;
}

std::size_t name_to_utf8(std::span<const std::uint8_t> bytes, NameEncoding encoding, char* out,
                         std::size_t columns, std::size_t* used)
{
    std::size_t written = 0;
    std::size_t taken = 0;
    std::size_t at = 0;
    if (encoding == NameEncoding::cp437) {
        for (; at < bytes.size() && taken < columns; ++at, ++taken) {
            const std::uint8_t byte = bytes[at];
            if (byte < 0x80) {
                out[written++] = control_byte(byte) ? '?' : static_cast<char>(byte);
            } else {
                written += glyph_utf8(byte, out + written);
            }
        }
        *used = taken;
        return written;
    }
    // Full columns alone do not end this loop: a combining mark after the last character that fits
    // has width 0 and is still written with it.
    while (at < bytes.size()) {
        const std::uint8_t byte = bytes[at];
        if (byte < 0x80) {
            if (taken == columns) {
                break;
            }
            out[written++] = control_byte(byte) ? '?' : static_cast<char>(byte);
            ++taken;
            ++at;
            continue;
        }
        const Utf8Step step = utf8_step(bytes.data() + at, bytes.size() - at);
        if (step.length == 0 && step.cut_short) {
            break;
        }
        const bool replaced = step.length == 0 || control_code_point(step.code_point) ||
                              invisible_code_point(step.code_point);
        const std::size_t width = replaced ? 1 : display_columns(step.code_point);
        // `taken` never exceeds `columns`, so the subtraction cannot wrap, while a sum could when
        // `columns` is SIZE_MAX. With 9 of 10 columns taken, a wide character stops the loop and
        // *used stays 9.
        if (width > columns - taken) {
            break;
        }
        if (replaced) {
            out[written++] = '?';
        } else {
            std::memcpy(out + written, bytes.data() + at, step.length);
            written += step.length;
        }
        taken += width;
        // After a malformed sequence only one byte is skipped, so the next one is tried as a fresh
        // start.
        at += step.length == 0 ? 1 : step.length;
    }
    *used = taken;
    return written;
}

// The first record with the right id decides: if it fails a check, no later one is tried. *name is
// left alone unless the result is true.
bool name_unicode_path(std::span<const std::uint8_t> extra,
                       std::span<const std::uint8_t> header_name,
                       std::span<const std::uint8_t>* name)
{
    // The Unicode path record holds a version byte, the CRC-32 of the
    // header's name field, then the name in UTF-8.
    constexpr std::uint16_t unicode_path_id = 0x7075;
    constexpr std::size_t unicode_path_head = 5;
    std::size_t at = 0;
    ExtraRecord record;
    while (extra_field_next(extra, &at, &record)) {
        if (!record.whole) {
            return false;
        }
        if (record.id != unicode_path_id) {
            continue;
        }
        const std::span<const std::uint8_t> data = record.data;
        // The size test must come first, as it guards the reads of the version and the CRC. A CRC
        // mismatch means the record was made for a different header name.
        if (data.size() <= unicode_path_head || data[0] != 1 ||
            get_u32(data.data() + 1) != crc32_of(header_name)) {
            return false;
        }
        const std::span<const std::uint8_t> text = data.subspan(unicode_path_head);
        if (!utf8_valid(text)) {
            return false;
        }
        *name = text;
        return true;
    }
    return false;
}

static std::span<const std::uint8_t> bytes_of(std::string_view path)
{
    return {reinterpret_cast<const std::uint8_t*>(path.data()), path.size()};
}

std::string name_display_utf8(std::string_view path)
{
    const std::span<const std::uint8_t> bytes = bytes_of(path);
    // Sized for the worst case the converter asks for, then trimmed to the bytes written.
    std::string shown(3 * bytes.size() + 4, '\0');
    std::size_t used = 0;
    shown.resize(name_to_utf8(bytes, name_encoding(bytes, false), shown.data(), SIZE_MAX, &used));
    return shown;
}

std::string name_display_cp437(std::string_view path)
{
    // The input size serves as both room and width, so nothing is cut off.
    const std::span<const std::uint8_t> bytes = bytes_of(path);
    std::string shown(bytes.size(), '\0');
    shown.resize(name_to_cp437(bytes, name_encoding(bytes, false),
                               reinterpret_cast<std::uint8_t*>(shown.data()), bytes.size()));
    return shown;
}
