/*
 * Builds new texts from given ones and returns them by value, so the arguments stay as they were
 * and no state is kept between calls. Where the result is a run of bytes that already exists,
 * from_bytes copies it and adds the terminator; joined, padded and converted texts are put
 * together in a local Text instead. Upper case comes from a table filled at compile time, and
 * dates and times are laid out as eight fixed columns.
 */
#include "runtime/text_ops.h"

#include "platform/dos_time.h"
#include "runtime/exit.h"

#include <array>
#include <cstring>

// The joining and cutting operations never yield more than this.
constexpr std::uint16_t longest_result = 254;

// The caller vouches for `length`: at most 255, so that the terminator still fits at index 255.
// Length 0 gives the empty text. Bytes after the terminator stay unset, so texts can't be compared
// as whole structs.
static Text from_bytes(const char* bytes, std::uint16_t length)
{
    Text text;
    std::memcpy(text.chars, bytes, length);
    text.chars[length] = '\0';
    return text;
}

static bool is_blank(char c)
{
    return c == ' ' || c == '\t';
}

Text concat(const Text& left, const Text& right)
{
    std::uint16_t left_length = text_length(left);
    std::uint16_t right_length = text_length(right);
    // The sum is an int, so the two 16-bit lengths cannot wrap: 200 + 54 passes, 200 + 55 is
    // refused. The copy below has no bound of its own and relies on runtime_error not returning.
    if (left_length + right_length > longest_result) {
        runtime_error(error_text_too_long);
    }
    Text text = left;
    // This overwrites the terminator copied with `left`, so a new one must follow at the joined
    // length.
    std::memcpy(text.chars + left_length, right.chars, right_length);
    text.chars[left_length + right_length] = '\0';
    return text;
}

Text left_part(const Text& text, std::uint16_t count)
{
    std::uint16_t length = text_length(text);
    if (count > longest_result) {
        count = longest_result;
    }
    return from_bytes(text.chars, length < count ? length : count);
}

Text trim_leading(const Text& text)
{
    std::uint16_t length = text_length(text);
    std::uint16_t start = 0;
    // In a text of blanks only, `start` stops at `length` and the result is empty.
    while (start < length && is_blank(text.chars[start])) {
        ++start;
    }
    return from_bytes(text.chars + start, length - start);
}

Text trim_trailing(const Text& text)
{
    std::uint16_t length = text_length(text);
    // Testing the length first keeps the index from going below 0 once everything has been
    // trimmed.
    while (length > 0 && is_blank(text.chars[length - 1])) {
        --length;
    }
    return from_bytes(text.chars, length);
}

Text trim_both(const Text& text)
{
    return trim_leading(trim_trailing(text));
}

bool contains(const Text& haystack, const Text& needle)
{
    // The two functions take their arguments in opposite order: position_of wants the needle
    // first.
    return position_of(needle, haystack) != 0;
}

// Widths are indexes into a 256-byte text: past 255 is the index fault.
static void check_width(std::uint16_t width)
{
    if (width > text_capacity) {
        runtime_error(error_index_range);
    }
}

Text pad_left(const Text& text, std::uint16_t width)
{
    check_width(width);
    std::uint16_t length = text_length(text);
    // Past this test `width - length` cannot be negative; a text of exactly `width` goes on with 0
    // blanks.
    if (length > width) {
        return from_bytes(text.chars, width);
    }
    Text padded;
    std::uint16_t blanks = width - length;
    std::memset(padded.chars, ' ', blanks);
    std::memcpy(padded.chars + blanks, text.chars, length);
    padded.chars[width] = '\0';
    return padded;
}

Text pad_right(const Text& text, std::uint16_t width)
{
    check_width(width);
    std::uint16_t length = text_length(text);
    if (length >= width) {
        return from_bytes(text.chars, width);
    }
    Text padded = text;
    // The blanks start on the old terminator, hence the new one at `width`, which at 255 is the
    // last byte of the array.
    std::memset(padded.chars + length, ' ', width - length);
    padded.chars[width] = '\0';
    return padded;
}

Text number_to_text(std::uint32_t value)
{
    // Ten digits hold the largest 32-bit value, 4294967295.
    char digits[10];
    std::uint16_t count = 0;
    // Digits come out lowest first, 305 as 5, 0, 3, and the loop below turns them round. Testing
    // at the end makes 0 yield one digit.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    Text text;
    for (std::uint16_t i = 0; i < count; ++i) {
        text.chars[i] = digits[count - 1 - i];
    }
    text.chars[count] = '\0';
    return text;
}

// Code page 437 upper case: ASCII letters, and the accented lower-case
// letters to their capitals, or to the plain letter where the code page has
// no accented capital.
static constexpr std::array<std::uint8_t, 256> upper_case_table = [] {
    // Every byte first maps to itself, so those without an entry below pass through unchanged. No
    // byte but 0 maps to 0, which keeps the length of a converted text.
    std::array<std::uint8_t, 256> table{};
    for (int byte = 0; byte < 256; ++byte) {
        table[byte] = static_cast<std::uint8_t>(byte);
    }
    for (int byte = 'a'; byte <= 'z'; ++byte) {
        table[byte] = static_cast<std::uint8_t>(byte - 'a' + 'A');
    }
    constexpr std::uint8_t pairs[][2] = {
        {0x81, 0x9A}, {0x82, 0x90}, {0x83, 'A'},  {0x85, 'A'}, {0xA0, 'A'},
        {0x84, 0x8E}, {0x86, 0x8F}, {0x87, 0x80}, {0x88, 'E'}, {0x89, 'E'},
        {0x8A, 'E'},  {0x8B, 'I'},  {0x8C, 'I'},  {0x8D, 'I'}, {0xA1, 'I'},
        {0x91, 0x92}, {0x93, 'O'},  {0x95, 'O'},  {0xA2, 'O'}, {0x94, 0x99},
        {0x96, 'U'},  {0x97, 'U'},  {0xA3, 'U'},  {0x98, 'Y'}, {0xA4, 0xA5},
    };
    for (const auto& pair : pairs) {
        table[pair[0]] = pair[1];
    }
    return table;
}();

Text upper_case(const Text& text)
{
    Text upper = text;
    for (std::uint16_t i = 0; upper.chars[i] != '\0'; ++i) {
        // The cast to an unsigned byte matters where char is signed: 0x81 would otherwise be a
        // negative index.
        upper.chars[i] =
            static_cast<char>(upper_case_table[static_cast<std::uint8_t>(upper.chars[i])]);
    }
    return upper;
}

std::uint16_t position_of(const Text& needle, const Text& haystack)
{
    std::uint16_t needle_length = text_length(needle);
    std::uint16_t haystack_length = text_length(haystack);
    if (needle_length == 0 || haystack_length < needle_length) {
        return 0;
    }
    // The bound keeps the compared run inside the haystack. Looking for "b/c" in "a/b/c" matches
    // at offset 2 and returns 3, which leaves 0 free to mean absent.
    for (std::uint16_t start = 0; start + needle_length <= haystack_length; ++start) {
        if (std::memcmp(haystack.chars + start, needle.chars, needle_length) == 0) {
            return static_cast<std::uint16_t>(start + 1);
        }
    }
    return 0;
}

Text substring(const Text& text, std::int16_t start, std::uint16_t count)
{
    std::uint16_t length = text_length(text);
    if (start < 1 || start > length || count == 0) {
        return from_bytes(text.chars, 0);
    }
    // What is left from `start` to the end: for "ABCDE" with start 4 and count 10, 5 - 3 = 2,
    // giving "DE".
    std::uint16_t available = static_cast<std::uint16_t>(length - (start - 1));
    return from_bytes(text.chars + start - 1, available < count ? available : count);
}

// The DOS fields never exceed 99 (hours 31, minutes 63, seconds 62, month
// 15, day 31), so two digits hold each.

void write_dos_date(char* out, std::uint16_t date)
{
    // The decoder takes date and time together; the half not wanted is passed as 0 and its fields
    // are ignored.
    const DosTime at = dos_time_decode(date, 0);
    write_two_digits(out, at.month);
    out[2] = '/';
    write_two_digits(out + 3, at.day);
    out[5] = '/';
    // The 1980s and 1990s as 80-99; from 2000 on the last two digits.
    write_two_digits(out + 6, at.year % 100u);
}

void write_dos_time(char* out, std::uint16_t time)
{
    const DosTime at = dos_time_decode(0, time);
    write_two_digits(out, at.hour);
    out[2] = ':';
    write_two_digits(out + 3, at.minute);
    out[5] = ':';
    write_two_digits(out + 6, at.second);
}

Text format_dos_date(std::uint16_t date)
{
    // Exactly the eight characters written, with no terminator; from_bytes adds it.
    char out[8];
    write_dos_date(out, date);
    return from_bytes(out, 8);
}

Text format_dos_time(std::uint16_t time)
{
    char out[8];
    write_dos_time(out, time);
    return from_bytes(out, 8);
}
