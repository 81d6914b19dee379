// Entry line: the 38-character line of one archive entry, built from the
// entry's name, size, date and time with the text operations. The archive
// walk calls it; it keeps no state.
#pragma once

#include "runtime/text.h"

#include <cstdint>

constexpr std::uint16_t entry_name_width = 14;
constexpr std::uint16_t entry_size_width = 9;
constexpr std::uint16_t entry_line_width = 38;

// The size right-aligned in 9 characters: the decimal number up to
// 999,999,999, above that whole 1024-byte units rounded down with "K", then
// "M", "G", "T", "P", "E" while the number would have more than 8 digits.
Text size_column(std::uint64_t size);

// Name column (first 14 characters, blank-filled), size column, a blank,
// "MM/DD/YY", a blank and "HH:MM": always 38 characters.
Text entry_line(const Text& name, std::uint64_t uncompressed_size, std::uint16_t mod_date,
                std::uint16_t mod_time);
