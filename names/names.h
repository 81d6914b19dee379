// Names: how the bytes of an entry's name, or of a path, are read (UTF-8 or
// code page 437) and shown, as code page 437 cells for the window and as
// UTF-8 of counted columns for plain output and messages. No state; the walk,
// the sinks, plain output and the messages call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

enum class NameEncoding : std::uint8_t { cp437, utf8 };

// utf8 when `bytes` is valid UTF-8 (no overlong forms, no surrogates, nothing
// past U+10FFFF) and holds a byte of 0x80 or more; cp437 otherwise. When `cut`
// is true the name was cut short, and a sequence that is incomplete but valid
// so far at its very end still counts as UTF-8 (the converters drop it).
NameEncoding name_encoding(std::span<const std::uint8_t> bytes, bool cut);

// True when every byte is printable ASCII (0x20-0x7E): the name reads the
// same in either encoding, and both forms below give its bytes as they are.
bool name_printable(std::span<const std::uint8_t> bytes);

// Copies `count` bytes of a name that name_printable passed to `out`, eight
// at a time where it can: the forms' own copy of such a name, with no libc
// call for a few bytes. Writes nothing past `out + count`.
inline void name_copy_printable(const std::uint8_t* bytes, std::size_t count, char* out)
{
    if (count >= 8) {
        for (std::size_t at = 0; at + 8 < count; at += 8) {
            std::memcpy(out + at, bytes + at, 8);
        }
        std::memcpy(out + count - 8, bytes + count - 8, 8);
        return;
    }
    if (count >= 4) {
        std::memcpy(out, bytes, 4);
        std::memcpy(out + count - 4, bytes + count - 4, 4);
        return;
    }
    for (std::size_t at = 0; at < count; ++at) {
        out[at] = static_cast<char>(bytes[at]);
    }
}

// The one rule of what every form shows as "?" (the windows, plain output,
// -v, the check's findings, the messages) and JSON writes as a \u escape:
// the controls, the format characters, the default-ignorable code points, the
// line and paragraph separators, the noncharacters and U+FFFD, as the table
// hidden_ranges of names/name_widths.h holds them. The zero-width joiner is
// among them wherever it stands; private-use characters are not.
bool name_hidden_code_point(char32_t code_point);

// Whether `code_point` shows as itself, a column or more wide, wherever it
// stands: not hidden (above), not a zero-width character that joins or marks
// the one before it. A decoded name of such characters alone is shown as it
// is by every form that does not count its columns.
bool name_code_point_plain(char32_t code_point);

// What the characters before tell about the next one of a decoded name.
struct NameRun {
    std::uint8_t marks; // zero-width characters shown since the last one of a column or more
    bool after_visible; // the last character was shown as itself, a column or more wide
    bool after_emoji;   // the last one so shown was an emoji (style selectors aside)
};

enum class NameShown : std::uint8_t { itself, question_mark, nothing };

struct NameChar {
    NameShown how;
    std::uint8_t columns;
};

// How `code_point` shows after the characters that left `run` (a name starts
// from {}), which it updates; `next` is the code point after it (0 at the
// end), looked at only for a zero-width joiner. As "?" when
// name_hidden_code_point holds it, but for U+FE0E and U+FE0F right after a
// character shown as itself (they choose its text or emoji style) and a
// zero-width joiner between two emoji (it joins them into one); of more than
// 4 zero-width characters in a row the fifth as "?" and the rest as nothing.
// JSON escapes every character that this does not give as itself.
NameChar name_shown_char(char32_t code_point, NameRun& run, char32_t next);

// Writes the name to `out` as code page 437 bytes, one per character, at most
// `width` of them, and returns how many. A code page 437 name keeps its bytes,
// its control bytes (0x01-0x1F, 0x7F) among them: the windows paint them as
// their glyphs. NUL, which would end a Text, becomes "?". A UTF-8 character
// that code page 437 holds at 0x20-0x7E or 0x80-0xFF becomes that byte, any
// other "?", and so does every one that name_hidden_code_point holds.
// The encoding is the one name_encoding gave for the whole name; a name cut
// short of it drops an incomplete character at its end. Nothing past the
// bytes it returns is written.
std::size_t name_to_cp437(std::span<const std::uint8_t> bytes, NameEncoding encoding,
                          std::uint8_t* out, std::size_t width);

// Writes the name to `out` as UTF-8 of at most `columns` display columns
// (SIZE_MAX: no limit), returns the bytes written and stores the columns used
// in *used. `out` needs room for name_utf8_room bytes. A UTF-8 name is
// written as it is, with wide characters taking 2 columns and combining marks
// 0; a wide character that would pass `columns` is left out with the rest.
// Each character shows as name_shown_char says, a "?" taking 1 column. A code
// page 437 name is written as the UTF-8 of each byte's glyph, 1 column each,
// its control bytes as "?". Encoding, cut and what is written as for
// name_to_cp437.
std::size_t name_to_utf8(std::span<const std::uint8_t> bytes, NameEncoding encoding, char* out,
                         std::size_t columns, std::size_t* used);

// The room name_to_utf8 needs for a name of `size` bytes: a code page 437
// byte takes up to 3 bytes of UTF-8, a UTF-8 name never grows.
constexpr std::size_t name_utf8_room(std::size_t size, NameEncoding encoding)
{
    return (encoding == NameEncoding::cp437 ? 3 * size : size) + 4;
}

// The same two forms, built character by character where the ones above copy
// runs of printable ASCII eight bytes at a time: what those must match byte
// for byte. For the tests.
std::size_t name_to_cp437_stepwise(std::span<const std::uint8_t> bytes, NameEncoding encoding,
                                   std::uint8_t* out, std::size_t width);
std::size_t name_to_utf8_stepwise(std::span<const std::uint8_t> bytes, NameEncoding encoding,
                                  char* out, std::size_t columns, std::size_t* used);

// Whether `bytes` are valid UTF-8 throughout (ASCII alone is).
bool name_utf8_valid(std::span<const std::uint8_t> bytes);

// A path from the command line or the file system as UTF-8 for messages,
// archive headers and the window's title: name_to_utf8 without a column limit
// after name_encoding(path, false). No control byte, ESC among them, passes.
std::string name_display_utf8(std::string_view path);

// The same path as code page 437 bytes for the window's cells, as
// name_to_cp437 gives them, but with every control byte as "?".
std::string name_display_cp437(std::string_view path);
