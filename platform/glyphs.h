// Glyphs: the code page 437 shape of every byte as a Unicode code point, for
// the terminal, the console streams and plain output, and the way back for
// the upper half. Tables, no state; anyone may call them.
#pragma once

#include <cstddef>
#include <cstdint>

// The Unicode code point of the glyph of `byte` (0x00 shows as a blank).
char32_t glyph_code_point(std::uint8_t byte);

// Writes the UTF-8 form of the glyph of `byte` into `out` and returns the
// number of bytes written (1 to 3; `out` needs room for 3).
std::size_t glyph_utf8(std::uint8_t byte, char* out);

// The byte of the upper half (0x80-0xFF) whose glyph is `code_point`, or 0
// when none is: the way back from Unicode, for typed characters and names.
std::uint8_t glyph_upper_byte(char32_t code_point);
