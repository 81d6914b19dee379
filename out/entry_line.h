// Entry line: what follows the name in the 38-character line of one archive
// entry (its size and the DOS date and time), and the long form's line head
// (its size and the time the long forms show). The sinks call it; it keeps
// no state.
#pragma once

#include "zip/entry_facts.h"

#include <cstddef>
#include <cstdint>

constexpr std::uint16_t entry_name_width = 14;
constexpr std::uint16_t entry_size_width = 9;
constexpr std::uint16_t entry_line_width = 38;
// What follows the name column: size, blank, date, blank, time.
constexpr std::uint16_t entry_tail_width = entry_line_width - entry_name_width;
// The long head's size column, and the most the head can take: 20 digits,
// then " YYYY-MM-DD HH:MM  ".
constexpr std::uint16_t long_size_width = 12;
constexpr std::uint16_t long_head_capacity = 20 + 19;

// The 24 characters after the name column, written to `out`: the size
// right-aligned in 9 characters ("?" when it is not known), a blank,
// "MM/DD/YY", a blank and "HH:MM". The size is the decimal number up to
// 999,999,999, above that whole 1024-byte units rounded down with "K", then
// "M", "G", "T", "P", "E" while the number would have more than 8 digits.
void entry_line_tail(char* out, std::uint64_t size, bool size_known, std::uint16_t mod_date,
                     std::uint16_t mod_time);

// What follows a name of `name_columns` (at most 14) columns in a line being
// built at `out`: blanks to the end of the name column, then the tail as
// entry_line_tail writes it. Returns the bytes written; `out` needs room for
// entry_line_width bytes.
std::size_t entry_line_after_name(char* out, std::size_t name_columns, std::uint64_t size,
                                  bool size_known, std::uint16_t mod_date, std::uint16_t mod_time);

// The long form's head of an entry, written to `out` (long_head_capacity
// bytes): its exact size right-aligned in 12 characters (wider when it needs
// more, "?" when not known), a blank, the date of the time the long forms
// show (entry_details.h: an extra field's in the local zone, else the DOS
// one) as YYYY-MM-DD, a blank, HH:MM and two blanks. Returns its length.
std::size_t long_line_head_of(char* out, const EntryFacts& facts);
