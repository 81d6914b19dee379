// Names: how the bytes of an entry's name, or of a path, are read (UTF-8 or
// code page 437) and shown, as code page 437 cells for the window and as
// UTF-8 of counted columns for plain output and messages. No state; the walk,
// the sinks, plain output and the messages call it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

enum class NameEncoding : std::uint8_t { cp437, utf8 };

// utf8 when `bytes` is valid UTF-8 (no overlong forms, no surrogates, nothing
// past U+10FFFF) and holds a byte of 0x80 or more; cp437 otherwise. When `cut`
// is true the name was cut short, and a sequence that is incomplete but valid
// so far at its very end still counts as UTF-8 (the converters drop it).
NameEncoding name_encoding(std::span<const std::uint8_t> bytes, bool cut);

// Writes the name to `out` as code page 437 bytes, one per character, at most
// `width` of them, and returns how many. A UTF-8 character that code page 437
// holds at 0x20-0x7E or 0x80-0xFF becomes that byte, any other "?"; a code
// page 437 name keeps its bytes. Control characters (U+0000-U+001F, U+007F,
// U+0080-U+009F; bytes 0x00-0x1F and 0x7F) become "?" and the name goes on.
std::size_t name_to_cp437(std::span<const std::uint8_t> bytes, NameEncoding encoding,
                          std::uint8_t* out, std::size_t width);

// Writes the name to `out` as UTF-8 of at most `columns` display columns
// (SIZE_MAX: no limit), returns the bytes written and stores the columns used
// in *used. `out` needs room for 3 * bytes.size() + 4 bytes. A UTF-8 name is
// written as it is, with wide characters taking 2 columns and combining marks
// 0; a wide character that would pass `columns` is left out with the rest.
// Control characters and the invisible formatting characters (U+200B-U+200F,
// U+202A-U+202E, U+2060-U+2064, U+2066-U+2069, U+FEFF) become "?", 1 column.
// A code page 437 name is written as the UTF-8 of each byte's glyph, 1 column
// each, its control bytes as "?".
std::size_t name_to_utf8(std::span<const std::uint8_t> bytes, NameEncoding encoding, char* out,
                         std::size_t columns, std::size_t* used);

// Finds the Unicode path record (id 0x7075) among the records of an extra
// field. True when it is there, whole, of version 1, with the CRC-32 of
// `header_name` (the whole name field as stored) and a non-empty valid UTF-8
// text; *name then points at that text inside `extra`. False otherwise, and
// for a truncated or malformed record on the way to it.
bool name_unicode_path(std::span<const std::uint8_t> extra,
                       std::span<const std::uint8_t> header_name,
                       std::span<const std::uint8_t>* name);

// A path from the command line or the file system as UTF-8 for messages,
// archive headers and the window's title: name_to_utf8 without a column limit
// after name_encoding(path, false). No control byte, ESC among them, passes.
std::string name_display_utf8(std::string_view path);

// The same path as code page 437 bytes for the window's cells, as
// name_to_cp437 gives them.
std::string name_display_cp437(std::string_view path);
