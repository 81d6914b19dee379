// Directory search: the one search record of the program, stepping through
// the entries of one directory that match a pattern. The main flow is its
// only caller; one search at a time, a new find_first abandons the old one.
#pragma once

#include "runtime/text.h"

#include <cstdint>
#include <string_view>

// Entry attribute bits; the same bits form the mask of find_first.
constexpr std::uint8_t attribute_read_only = 0x01;
constexpr std::uint8_t attribute_hidden = 0x02;
constexpr std::uint8_t attribute_system = 0x04;
constexpr std::uint8_t attribute_volume = 0x08;
constexpr std::uint8_t attribute_directory = 0x10;
constexpr std::uint8_t attribute_archive = 0x20;

// Whether `name` matches the name part of a pattern: "*" matches any run of
// characters, the empty one included; every other character, "?" and "["
// included, matches itself, case counting.
bool find_name_matches(std::string_view pattern, std::string_view name);

// Starts a search for `pattern`: a literal directory part up to the last "/"
// (it must exist) and a name in which "*" matches any run of characters. A
// name without "*" finds the one entry of that name. Matches come in byte
// order of their names, never "." or "..". An entry is hidden when its name
// starts with "." and a directory when it is one, a symbolic link to one
// included; it is found only when `mask` has those bits. No entry is a system
// file or a volume label here. 1 when an entry matches (it becomes current),
// 0 when none does, the pattern or its name part is empty or the directory
// cannot be read.
std::uint16_t find_first(const Text& pattern, std::uint8_t mask);
// find_first for a pattern of any length the platform takes, longer than a
// Text can hold.
std::uint16_t find_first_path(std::string_view pattern, std::uint8_t mask);

// Makes the next match current: 1, or 0 when none is left (and after that;
// there is then no current entry).
std::uint16_t find_next();

// Copies the current entry's bare name into `*name`, a directory's with a
// trailing backslash; cut to fit a Text. Empty before any search.
void found_name(Text* name);

// The current entry's real name as the directory holds it (no backslash, not
// cut), valid until the next search call.
std::string_view found_real_name();
