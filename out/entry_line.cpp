#include "out/entry_line.h"

#include "out/digits.h"
#include "out/entry_details.h"
#include "platform/dos_time.h"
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
    // " MM/DD/YY HH:MM": from 2000 on the last two digits of the year show.
    const DosTime at = dos_time_decode(mod_date, mod_time);
    out[9] = ' ';
    write_two_digits(out + 10, at.month);
    out[12] = '/';
    write_two_digits(out + 13, at.day);
    out[15] = '/';
    write_two_digits(out + 16, at.year);
    out[18] = ' ';
    write_two_digits(out + 19, at.hour);
    out[21] = ':';
    write_two_digits(out + 22, at.minute);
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

// long_line_head_of's work, for a CalendarTime or a header's DosTime.
template <typename Time>
static inline std::size_t write_head(char* out, std::uint64_t size, bool size_known, const Time& at)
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
    char* head = out + width;
    head[0] = ' ';
    entry_stamp_write(head + 1, at, ' ', false);
    head[17] = ' ';
    head[18] = ' ';
    return width + 19;
}

// The head of an entry whose extra field gives its time: apart, so that the
// head of one with the DOS time alone keeps its few registers.
[[gnu::noinline]] static std::size_t head_of_extra_time(char* out, const EntryFacts& facts)
{
    CalendarTime at;
    if (entry_extra_time(facts, &at)) {
        return write_head(out, facts.uncompressed_size, facts.uncompressed_known, at);
    }
    return write_head(out, facts.uncompressed_size, facts.uncompressed_known,
                      dos_time_decode(facts.mod_date, facts.mod_time));
}

std::size_t long_line_head_of(char* out, const EntryFacts& facts)
{
    if (facts.mtime_source != TimeSource::dos) {
        return head_of_extra_time(out, facts);
    }
    return write_head(out, facts.uncompressed_size, facts.uncompressed_known,
                      dos_time_decode(facts.mod_date, facts.mod_time));
}
