#include "app/entry_line.h"

#include "app/text_ops.h"

// The largest size written as a plain number, and the largest number that
// leaves room for its unit letter in the column.
constexpr std::uint64_t largest_plain_size = 999'999'999;
constexpr std::uint64_t largest_unit_count = 99'999'999;
constexpr char unit_letters[] = {'K', 'M', 'G', 'T', 'P', 'E'};

Text size_column(std::uint64_t size)
{
    if (size <= largest_plain_size) {
        return pad_left(number_to_text(static_cast<std::uint32_t>(size)), entry_size_width);
    }
    std::uint64_t count = size / 1024;
    std::uint16_t unit = 0;
    while (count > largest_unit_count) {
        count /= 1024;
        ++unit;
    }
    const char letter[2] = {unit_letters[unit], '\0'};
    Text number = concat(number_to_text(static_cast<std::uint32_t>(count)), text_from(letter));
    return pad_left(number, entry_size_width);
}

Text entry_line(const Text& name, std::uint64_t uncompressed_size, std::uint16_t mod_date,
                std::uint16_t mod_time)
{
    const Text blank = text_from(" ");
    Text line = pad_right(name, entry_name_width);
    line = concat(line, size_column(uncompressed_size));
    line = concat(line, blank);
    line = concat(line, format_dos_date(mod_date));
    line = concat(line, blank);
    line = concat(line, left_part(format_dos_time(mod_time), 5));
    return line;
}
