// Glyphs: the code page 437 shape of every byte as a Unicode code point, for
// the terminal, the console streams and plain output. A table and its UTF-8
// form, no state; anyone may call them.
#pragma once

#include <cstddef>
#include <cstdint>

// The Unicode code point of the glyph of `byte` (0x00 shows as a blank).
char32_t glyph_code_point(std::uint8_t byte);

// Writes the UTF-8 form of the glyph of `byte` into `out` and returns the
// number of bytes written (1 to 3; `out` needs room for 3).
std::size_t glyph_utf8(std::uint8_t byte, char* out);
