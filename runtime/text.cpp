/*
 * Converts between Text and views, stopping at 255 bytes or a NUL.
 */
#include "runtime/text.h"

#include <cstring>

std::uint16_t text_length(const Text& text)
{
    // The bound makes an unterminated array count as 255.
    return static_cast<std::uint16_t>(strnlen(text.chars, text_capacity));
}

Text text_from(std::string_view bytes)
{
    Text text{};
    std::size_t length = 0;
    while (length < bytes.size() && length < text_capacity && bytes[length] != '\0') {
        text.chars[length] = bytes[length];
        ++length;
    }
    // For 300 bytes without a NUL, length is 255, the last index.
    text.chars[length] = '\0';
    return text;
}

std::string_view text_view(const Text& text)
{
    return std::string_view(text.chars, text_length(text));
}
