// Plain output: the listing as UTF-8 lines on standard output, used when the
// window is not. The main flow is its only caller; it keeps one output buffer,
// so every line written must be followed by a plain_output_flush.
#pragma once

#include "runtime/text.h"

#include <cstdint>

// Room for a whole line: a byte becomes at most 3 bytes of UTF-8.
constexpr std::uint16_t plain_line_capacity = text_capacity * 3;

struct PlainLine {
    char bytes[plain_line_capacity];
    std::uint16_t length;
};

// The UTF-8 form of `text`: valid UTF-8 as it is, each control character
// (U+0000-U+001F, U+007F-U+009F) as "?", and every byte that is not part of
// valid UTF-8 as the UTF-8 of its code page 437 glyph.
PlainLine plain_line(const Text& text);

// Queues the UTF-8 form of `text` and a line feed for standard output.
void plain_output_write_line(const Text& text);

// Writes what is queued to standard output.
void plain_output_flush();
