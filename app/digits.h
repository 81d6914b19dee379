// Digits: whole numbers as decimal and hexadecimal text, written into the
// caller's buffer with no allocation, for the verbose and JSON lines. Inline,
// no state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The most digits of a 64-bit number, and of one with a minus sign.
constexpr std::size_t digits_most = 20;
constexpr std::size_t signed_digits_most = 21;

// The decimal digits of `value` at `out`; returns their count.
inline std::size_t digits_write(char* out, std::uint64_t value)
{
    char reversed[digits_most];
    std::size_t count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] = reversed[count - 1 - i];
    }
    return count;
}

// `text` of `length` bytes right-aligned in `width` (or as it is when it is
// wider); returns the bytes written.
inline std::size_t digits_right_aligned(char* out, std::size_t width, const char* text,
                                        std::size_t length)
{
    const std::size_t pad = length < width ? width - length : 0;
    std::memset(out, ' ', pad);
    std::memcpy(out + pad, text, length);
    return pad + length;
}

// `value` in decimal, right-aligned in `width`; "?" there when not known.
inline std::size_t digits_column(char* out, std::size_t width, std::uint64_t value, bool known)
{
    char text[digits_most];
    const std::size_t length = known ? digits_write(text, value) : 1;
    if (!known) {
        text[0] = '?';
    }
    return digits_right_aligned(out, width, text, length);
}

// Two decimal digits of `value` (below 100).
inline void digits_two(char* out, unsigned value)
{
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
}

// `value` as 8 lower-case hexadecimal digits.
inline void digits_hex8(char* out, std::uint32_t value)
{
    constexpr char hex[] = "0123456789abcdef";
    for (int i = 7; i >= 0; --i) {
        out[i] = hex[value & 0xF];
        value >>= 4;
    }
}
