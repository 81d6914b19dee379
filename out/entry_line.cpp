#include "out/entry_line.h"

#include "out/digits.h"
#include "runtime/text_ops.h"

#include <cstring>

// Every field here is a few bytes wide: they are written with stores of a
// known size and pairs of digits, never with a call.

// The largest size written as a plain number, and the largest number that
// leaves room for its unit letter in the column.
constexpr std::uint32_t largest_plain_size = 999'999'999;
constexpr std::uint64_t largest_unit_count = 99'999'999;
constexpr char unit_letters[] = {'K', 'M', 'G', 'T', 'P', 'E'};
constexpr char blanks[] = "                ";
static_assert(sizeof blanks - 1 >= long_size_width && sizeof blanks - 1 >= entry_name_width);

// The size column's 9 characters at `out`.
static void size_field(char* out, std::uint64_t size, bool size_known)
{
    std::memcpy(out, blanks, entry_size_width);
    char* end = out + entry_size_width;
    if (!size_known) {
        end[-1] = '?';
        return;
    }
    if (size <= largest_plain_size) {
        digits_before(end, static_cast<std::uint32_t>(size));
        return;
    }
    std::uint64_t count = size / 1024;
    std::uint16_t unit = 0;
    while (count > largest_unit_count) {
        count /= 1024;
        ++unit;
    }
    end[-1] = unit_letters[unit];
    digits_before(end - 1, static_cast<std::uint32_t>(count));
}

// entry_line_tail's work, for the two operations that write a tail.
static inline void write_tail(char* out, std::uint64_t size, bool size_known,
                              std::uint16_t mod_date, std::uint16_t mod_time)
{
    size_field(out, size, size_known);
    // " MM/DD/YY HH:MM". The year field counts from 1980; from 2000 on the
    // last two digits of the year show.
    out[9] = ' ';
    write_two_digits(out + 10, (mod_date >> 5) & 0x0Fu);
    out[12] = '/';
    write_two_digits(out + 13, mod_date & 0x1Fu);
    out[15] = '/';
    write_two_digits(out + 16, 80u + (mod_date >> 9));
    out[18] = ' ';
    write_two_digits(out + 19, mod_time >> 11);
    out[21] = ':';
    write_two_digits(out + 22, (mod_time >> 5) & 0x3Fu);
}

void entry_line_tail(char* out, std::uint64_t size, bool size_known, std::uint16_t mod_date,
                     std::uint16_t mod_time)
{
    write_tail(out, size, size_known, mod_date, mod_time);
}

std::size_t entry_line_after_name(char* out, std::size_t name_columns, std::uint64_t size,
                                  bool size_known, std::uint16_t mod_date, std::uint16_t mod_time)
{
    // Blanks over the whole rest of the name column, the tail over those
    // past the name's end.
    std::memcpy(out, blanks, entry_name_width);
    const std::size_t fill = entry_name_width - name_columns;
    write_tail(out + fill, size, size_known, mod_date, mod_time);
    return fill + entry_tail_width;
}

std::size_t long_line_head(char* out, std::uint64_t size, bool size_known, std::uint16_t mod_date,
                           std::uint16_t mod_time)
{
    std::size_t width = long_size_width;
    if (size_known && size >= 1'000'000'000'000) {
        width = digits_count(size);
    } else {
        std::memcpy(out, blanks, long_size_width);
    }
    if (size_known) {
        digits_before(out + width, size);
    } else {
        out[width - 1] = '?';
    }
    // " YYYY-MM-DD HH:MM  ".
    char* at = out + width;
    const unsigned year = 1980u + (mod_date >> 9);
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
