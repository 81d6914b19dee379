// Digits: whole numbers as decimal and hexadecimal text, written into the
// caller's buffer with no allocation, for the verbose and JSON lines. Inline,
// no state.
#pragma once

#include "runtime/text_ops.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The most digits of a 64-bit number, and of one with a minus sign.
constexpr std::size_t digits_most = 20;
constexpr std::size_t signed_digits_most = 21;

// How many decimal digits `value` has: from its bit length, which gives
// the count or one more, and one power of ten to tell which.
inline std::size_t digits_count(std::uint64_t value)
{
    static constexpr std::uint64_t powers[20] = {1,
                                                 10,
                                                 100,
                                                 1000,
                                                 10000,
                                                 100000,
                                                 1000000,
                                                 10000000,
                                                 100000000,
                                                 1000000000,
                                                 10000000000,
                                                 100000000000,
                                                 1000000000000,
                                                 10000000000000,
                                                 100000000000000,
                                                 1000000000000000,
                                                 10000000000000000,
                                                 100000000000000000,
                                                 1000000000000000000,
                                                 10000000000000000000u};
    // 1233 / 4096 is just above log10(2); with value | 1, 0 counts as 1 digit
    // and no power of ten (all even past 1) is passed over.
    if (value < 100) {
        return value < 10 ? 1 : 2;
    }
    const std::uint64_t odd = value | 1;
    const std::size_t bits = 64 - static_cast<std::size_t>(__builtin_clzll(odd));
    const std::size_t below = (bits * 1233) >> 12;
    return below + (odd >= powers[below] ? 1 : 0);
}

// The decimal digits of `value` ending just before `end`, written from the
// right two at a time; returns where they start. A 32-bit `value` keeps the
// divisions 32 bits wide.
template <typename Unsigned> inline char* digits_before(char* end, Unsigned value)
{
    while (value >= 100) {
        end -= 2;
        write_two_digits(end, static_cast<unsigned>(value % 100));
        value /= 100;
    }
    if (value >= 10) {
        end -= 2;
        write_two_digits(end, static_cast<unsigned>(value));
    } else {
        *--end = static_cast<char>('0' + value);
    }
    return end;
}

// The decimal digits of `value` at `out`; returns their count.
inline std::size_t digits_write(char* out, std::uint64_t value)
{
    const std::size_t count = digits_count(value);
    digits_before(out + count, value);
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

// `value` in decimal, right-aligned in `width` (wider when it needs more);
// "?" there when not known. The digits go straight to their place from the
// right over blanks: this is on every line of the verbose form, where
// `width` is known when compiled and the blanks are a few stores.
inline std::size_t digits_column(char* out, std::size_t width, std::uint64_t value, bool known)
{
    const std::size_t count = known ? digits_count(value) : 1;
    if (count > width) {
        return digits_write(out, value);
    }
    std::memset(out, ' ', width);
    if (known) {
        digits_before(out + width, value);
    } else {
        out[width - 1] = '?';
    }
    return width;
}

// The most a 64-bit number takes with a comma between each group of three.
constexpr std::size_t digits_grouped_most = 26;

// The decimal digits of `value` at `out` (room for digits_grouped_most),
// with a comma between each group of three; returns their count.
inline std::size_t digits_grouped_write(char* out, std::uint64_t value)
{
    char digits[digits_most];
    const std::size_t count = digits_write(digits, value);
    std::size_t written = 0;
    for (std::size_t k = 0; k < count; ++k) {
        if (k > 0 && (count - k) % 3 == 0) {
            out[written++] = ',';
        }
        out[written++] = digits[k];
    }
    return written;
}

// `value` as 8 lower-case hexadecimal digits.
inline void digits_hex8(char* out, std::uint32_t value)
{
    constexpr char hex[] = "0123456789abcdef";
    for (int i = 7; i >= 0; i -= 2) {
        out[i] = hex[value & 0xF];
        out[i - 1] = hex[(value >> 4) & 0xF];
        value >>= 8;
    }
}
