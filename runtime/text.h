// Text: the program's one string type, a NUL-terminated run of at most 255
// bytes (code page 437 values, one byte per character). Every service passes
// texts by value; nothing here allocates.
#pragma once

#include <cstdint>
#include <string_view>

constexpr std::uint16_t text_capacity = 255;

struct Text {
    char chars[text_capacity + 1];
};

// Number of characters before the terminator.
std::uint16_t text_length(const Text& text);

// A text holding the first 255 bytes of `bytes` (stopping at a NUL).
Text text_from(std::string_view bytes);

// A view of the characters of `text`, valid while `text` lives.
std::string_view text_view(const Text& text);
