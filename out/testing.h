// The plain forms and the messages as the tests, fuzz targets and benchmarks
// reach them beyond their public operations: what the messages hold, the
// verbose form's space saved, and the 38-character line as a Text. No
// program file includes it but messages.cpp and verbose_form.cpp, which
// define what it declares; what is inline here is built on public
// operations.
#pragma once

#include "out/entry_line.h"
#include "runtime/text.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The messages kept since messages_hold (messages.h), as written lines.
std::string_view messages_held();

// Back to the state at start-up: not holding, nothing kept.
void messages_reset();

// The space saved as "N%", rounded half to even, right-aligned in 4; "-"
// when the size is 0 or `known` is false. Returns the bytes written (room
// for 32).
std::size_t verbose_ratio(char* out, std::uint64_t compressed, std::uint64_t size, bool known);

// The size column of entry_line_tail alone: 9 characters.
inline Text size_column(std::uint64_t size)
{
    char tail[entry_tail_width];
    entry_line_tail(tail, size, true, 0, 0);
    Text column{};
    std::memcpy(column.chars, tail, entry_size_width);
    return column;
}

// Name column (the name's first 14 characters, blank-filled), size column, a
// blank, "MM/DD/YY", a blank and "HH:MM": always 38 characters.
inline Text entry_line(const Text& name, std::uint64_t uncompressed_size, std::uint16_t mod_date,
                       std::uint16_t mod_time)
{
    Text line{};
    std::size_t length = text_length(name);
    if (length > entry_name_width) {
        length = entry_name_width;
    }
    std::memcpy(line.chars, name.chars, length);
    entry_line_after_name(line.chars + length, length, uncompressed_size, true, mod_date, mod_time);
    return line;
}
