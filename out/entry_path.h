// Entry paths: an entry's whole path as the long, verbose and window lines
// show it, the names of the archives that hold it first (-R), each followed
// by "!/". No state; the sinks call it.
#pragma once

#include "names/names.h"
#include "zip/entry_facts.h"

#include <cstddef>
#include <cstdint>

// The forms below for a nested entry.
std::size_t entry_nested_path_to_cp437(const EntryFacts& facts, std::uint8_t* out,
                                       std::size_t width);
std::size_t entry_nested_path_room(const EntryFacts& facts, std::size_t most);
std::size_t entry_nested_path_to_utf8(const EntryFacts& facts, char* out, std::size_t most);

// The path into window cells, code page 437 (names.h), at most `width` of
// them; the cells written.
inline std::size_t entry_path_to_cp437(const EntryFacts& facts, std::uint8_t* out,
                                       std::size_t width)
{
    if (facts.nesting == nullptr && facts.name_printable) {
        const std::size_t count = facts.name.size() < width ? facts.name.size() : width;
        name_copy_printable(facts.name.data(), count, reinterpret_cast<char*>(out));
        return count;
    }
    if (facts.nesting == nullptr) {
        return name_to_cp437(facts.name, entry_name_encoding(facts), out, width);
    }
    return entry_nested_path_to_cp437(facts, out, width);
}

// The room entry_path_to_utf8 needs for `facts`, never past `most` (which
// holds the name alone): the containers' part is cut (between characters)
// to fit, which only names of tens of kilobytes need.
inline std::size_t entry_path_room(const EntryFacts& facts, std::size_t most)
{
    if (facts.nesting != nullptr) {
        return entry_nested_path_room(facts, most);
    }
    return facts.name_printable || facts.name_plain
               ? facts.name.size()
               : name_utf8_room(facts.name.size(), entry_name_encoding(facts));
}

// The path as UTF-8 into `out`, which has entry_path_room(facts, most) bytes;
// the bytes written.
inline std::size_t entry_path_to_utf8(const EntryFacts& facts, char* out, std::size_t most)
{
    if (facts.nesting == nullptr && (facts.name_printable || facts.name_plain)) {
        name_copy_printable(facts.name.data(), facts.name.size(), out);
        return facts.name.size();
    }
    if (facts.nesting == nullptr) {
        std::size_t columns = 0;
        return name_to_utf8(facts.name, entry_name_encoding(facts), out, SIZE_MAX, &columns);
    }
    return entry_nested_path_to_utf8(facts, out, most);
}
