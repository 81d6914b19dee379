// Entry paths: an entry's whole path as the long, verbose and window lines
// show it, the names of the archives that hold it first (-R), each followed
// by "!/". No state; the sinks call it.
#pragma once

#include "app/entry_facts.h"

#include <cstddef>
#include <cstdint>

// The path into window cells, code page 437 (names.h), at most `width` of
// them; the cells written.
std::size_t entry_path_to_cp437(const EntryFacts& facts, std::uint8_t* out, std::size_t width);

// The room entry_path_to_utf8 needs for `facts`, never past `most`: the
// containers' part is cut (between characters) to fit, which only names of
// tens of kilobytes need.
std::size_t entry_path_room(const EntryFacts& facts, std::size_t most);

// The path as UTF-8 into `out`, which has entry_path_room(facts, most) bytes;
// the bytes written.
std::size_t entry_path_to_utf8(const EntryFacts& facts, char* out, std::size_t most);
