// Text operations: plain functions over Text values, no state. The entry
// line, the main flow and the colour parser build their texts with these.
// The joining and cutting operations yield at most 254 characters.
#pragma once

#include "runtime/text.h"

#include <cstdint>
#include <cstring>

// left followed by right; run-time error 303 when they add up to 255 or more.
Text concat(const Text& left, const Text& right);
// The first `count` characters (count limited to 254).
Text left_part(const Text& text, std::uint16_t count);
// Without leading blanks and tabs.
Text trim_leading(const Text& text);
// Without trailing blanks and tabs.
Text trim_trailing(const Text& text);
// trim_trailing, then trim_leading.
Text trim_both(const Text& text);
// True when `needle` occurs in `haystack`; false when either is empty.
bool contains(const Text& haystack, const Text& needle);
// Right-aligned in `width` (longer texts keep their first `width`
// characters); run-time error 292 for a width above 255.
Text pad_left(const Text& text, std::uint16_t width);
// Left-aligned in `width`, filled with blanks; run-time error 292 above 255.
Text pad_right(const Text& text, std::uint16_t width);
// Decimal digits, no leading zeros.
Text number_to_text(std::uint32_t value);
// Each byte mapped by the code page 437 upper-case table.
Text upper_case(const Text& text);
// 1-based position of `needle` in `haystack`; 0 when absent or either is empty.
std::uint16_t position_of(const Text& needle, const Text& haystack);
// At most `count` characters from 1-based `start`; "" for start < 1 or past
// the end, or count 0.
Text substring(const Text& text, std::int16_t start, std::uint16_t count);
// A packed DOS date as "MM/DD/YY"; years from 2000 on show their last two digits.
Text format_dos_date(std::uint16_t date);
// A packed DOS time as "HH:MM:SS".
Text format_dos_time(std::uint16_t time);
// "00" to "99", two characters each, so that a pair of digits costs one
// load and one store.
inline constexpr char digit_pairs[] = "00010203040506070809"
                                      "10111213141516171819"
                                      "20212223242526272829"
                                      "30313233343536373839"
                                      "40414243444546474849"
                                      "50515253545556575859"
                                      "60616263646566676869"
                                      "70717273747576777879"
                                      "80818283848586878889"
                                      "90919293949596979899";
// Two decimal digits of `value` (its last two) at `out`.
inline void write_two_digits(char* out, unsigned value)
{
    std::memcpy(out, digit_pairs + 2 * (value % 100), 2);
}
// The same 8 characters written to `out`, for lines built in place.
void write_dos_date(char* out, std::uint16_t date);
void write_dos_time(char* out, std::uint16_t time);
