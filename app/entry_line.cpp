/*
 * Builds the fixed-width and long forms of an entry's line straight into character buffers.
 * Numbers are written backwards from the end of a scratch buffer, then copied right-aligned into
 * their column. The 38-character line is a 14-character name followed by a 24-character tail,
 * which other callers can also write on its own.
 */
#include "app/entry_line.h"

#include "runtime/text_ops.h"

#include <cstring>

// The largest size written as a plain number, and the largest number that
// leaves room for its unit letter in the column.
constexpr std::uint64_t largest_plain_size = 999'999'999;
constexpr std::uint64_t largest_unit_count = 99'999'999;
constexpr char unit_letters[] = {'K', 'M', 'G', 'T', 'P', 'E'};

// The decimal digits of `value` at the end of `out` (20 bytes); their count.
static std::size_t digits_backwards(std::uint64_t value, char* out_end)
{
    std::size_t count = 0;
    do {
        *--out_end = static_cast<char>('0' + value % 10);
        value /= 10;
        ++count;
    } while (value != 0);
    return count;
}

// `text` of `length` characters right-aligned in `width` at `out`.
static void right_aligned(char* out, std::size_t width, const char* text, std::size_t length)
{
    // Needs length <= width: the unsigned subtraction would wrap otherwise. Size fields stay
    // within 9 characters, and the long line widens its column first.
    std::memset(out, ' ', width - length);
    std::memcpy(out + width - length, text, length);
}

// The size column's 9 characters at `out`.
static void size_field(char* out, std::uint64_t size, bool size_known)
{
    // Up to 20 digits end just before `end`; the 21st place is for the unit letter.
    char digits[21];
    char* end = digits + 20;
    if (!size_known) {
        right_aligned(out, entry_size_width, "?", 1);
        return;
    }
    if (size <= largest_plain_size) {
        std::size_t count = digits_backwards(size, end);
        right_aligned(out, entry_size_width, end - count, count);
        return;
    }
    std::uint64_t count = size / 1024;
    std::uint16_t unit = 0;
    // 1,000,000,000 gives 976562 and "K". The largest 64-bit size stops at 16777215 and "T", so
    // the index stays inside unit_letters.
    while (count > largest_unit_count) {
        count /= 1024;
        ++unit;
    }
    *end = unit_letters[unit];
    // The letter at `end` counts in the length but not in the distance back to the first digit.
    std::size_t length = digits_backwards(count, end) + 1;
    right_aligned(out, entry_size_width, end - (length - 1), length);
}

Text size_column(std::uint64_t size)
{
    Text column{};
    size_field(column.chars, size, true);
    return column;
}

void entry_line_tail(char* out, std::uint64_t size, bool size_known, std::uint16_t mod_date,
                     std::uint16_t mod_time)
{
    size_field(out, size, size_known);
    out[9] = ' ';
    write_dos_date(out + 10, mod_date);
    out[18] = ' ';
    // "HH:MM" of the 8 characters "HH:MM:SS".
    char time[8];
    write_dos_time(time, mod_time);
    std::memcpy(out + 19, time, 5);
}

Text entry_line(const Text& name, std::uint64_t uncompressed_size, std::uint16_t mod_date,
                std::uint16_t mod_time)
{
    Text line{};
    std::size_t length = text_length(name);
    // This cut also keeps the padding length below from wrapping.
    if (length > entry_name_width) {
        length = entry_name_width;
    }
    std::memcpy(line.chars, name.chars, length);
    std::memset(line.chars + length, ' ', entry_name_width - length);
    entry_line_tail(line.chars + entry_name_width, uncompressed_size, true, mod_date, mod_time);
    return line;
}

std::size_t long_line_head(char* out, std::uint64_t size, bool size_known, std::uint16_t mod_date,
                           std::uint16_t mod_time)
{
    char digits[21];
    char* end = digits + 20;
    std::size_t count = 1;
    if (size_known) {
        count = digits_backwards(size, end);
    } else {
        end[-1] = '?';
    }
    // A size wider than the column pushes the rest of the line right instead of losing digits, so
    // callers must go on from the returned length.
    std::size_t width = count > long_size_width ? count : long_size_width;
    right_aligned(out, width, end - count, count);
    char* at = out + width;
    // The date packs years since 1980 in the top 7 bits, then 4 bits of month and 5 of day: 0x5921
    // gives 2024-09-01.
    unsigned year = 1980u + (mod_date >> 9);
    at[0] = ' ';
    write_two_digits(at + 1, year / 100);
    write_two_digits(at + 3, year % 100);
    at[5] = '-';
    write_two_digits(at + 6, (mod_date >> 5) & 0x0Fu);
    at[8] = '-';
    write_two_digits(at + 9, mod_date & 0x1Fu);
    at[11] = ' ';
    write_two_digits(at + 12, mod_time >> 11);
    at[14] = ':';
    write_two_digits(at + 15, (mod_time >> 5) & 0x3Fu);
    at[17] = ' ';
    at[18] = ' ';
    return width + 19;
}
