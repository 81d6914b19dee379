// Glyphs: the code page 437 shape of every byte as a Unicode code point, for
// the terminal and for plain output. A table, nothing else.
#pragma once

#include <cstdint>

// The Unicode code point of the glyph of `byte` (0x00 shows as a blank).
char32_t glyph_code_point(std::uint8_t byte);
