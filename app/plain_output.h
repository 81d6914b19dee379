// Plain output: the listing as UTF-8 lines on standard output, used when the
// window is not. It keeps the one output buffer of the listing: the walk
// writes each line into it as soon as the line is built, and a message or a
// read that may wait flushes it first. The main flow flushes it at the end.
#pragma once

#include "runtime/text.h"

#include <cstddef>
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

// Room for the largest line: its head and a 65,535-byte name as UTF-8.
constexpr std::size_t plain_output_capacity = 256 * 1024;

// Room for `count` bytes (at most plain_output_capacity) at the end of the
// buffer, flushing first when they would not fit; plain_output_commit then
// keeps the bytes written there.
char* plain_output_reserve(std::size_t count);
void plain_output_commit(std::size_t count);

// Writes what is queued to standard output. After a failed write nothing
// more is written; a reader that has gone away ends the program quietly.
void plain_output_flush();

// The errno value of the first failed write, 0 while none failed.
int plain_output_error();
