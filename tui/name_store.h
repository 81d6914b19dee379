// Name store: the whole display name of each item of the window's list,
// beside its line and not in the string list, whose lines cut names (to 255
// characters, to 14 columns in the short form). A name the line holds whole
// (code page 437, short enough) is only noted; any other is copied, up to 64
// MiB of names in all; past that an item's name is what its line holds. The
// window session adds a name with each line; the windows read them to draw
// and to search. One store for the run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

constexpr std::size_t name_store_capacity = 64 * 1024 * 1024;

// What the store knows of an item's name.
struct StoredName {
    std::span<const std::uint8_t> bytes; // the whole name, when kept
    bool utf8;                           // the bytes are UTF-8, else code page 437
    bool kept;                           // false: the item's line holds the name
    std::uint16_t line_column;           // where the name starts in the item's line
    std::uint16_t line_length;           // how many characters of the line it takes at most
    bool padded; // blanks at the end of those are the line's, not the name's
};

// Empties the store (a new list starts).
void name_store_reset();

// Records the name of `item`, which must be the next one (1 more than the
// last recorded; any other is ignored). Its line holds it from `line_column`
// on, at most `line_room` characters of it (cut there, and with `padded`
// filled with blanks to that width). A code page 437 name that fits is whole
// in the line; any other is copied while the store has room.
void name_store_add(std::uint32_t item, std::span<const std::uint8_t> bytes, bool utf8,
                    std::uint16_t line_column, std::uint16_t line_room, bool padded);

// The name of `item`; an item never recorded is not kept and starts its
// line. The bytes stay valid until the next reset.
StoredName name_store_get(std::uint32_t item);

// Bytes of names copied, and items recorded.
std::size_t name_store_bytes();
std::uint32_t name_store_items();
