/*
 * Puts the containers' part of a nested entry's path, which is UTF-8 already, before the entry's
 * own name, which is converted from its own encoding. In code page 437 the prefix takes cells
 * first and the name gets the rest; in UTF-8 the name's room is set aside first and the prefix is
 * cut to fit. The room asked for and the write make the same cut, so both need the same `most`.
 */
#include "out/entry_path.h"

#include <cstring>
#include <string_view>

static std::string_view shown_prefix(const EntryFacts& facts)
{
    // Needs a nested entry: the inline callers test `nesting` for null first.
    return facts.nesting->shown_prefix;
}

// Room for the own name as UTF-8.
static std::size_t name_room(const EntryFacts& facts)
{
    return name_utf8_room(facts.name.size(), entry_name_encoding(facts));
}

// As much of the containers' part as `room` holds, cut between characters.
static std::string_view prefix_within(std::string_view prefix, std::size_t room)
{
    if (prefix.size() <= room) {
        return prefix;
    }
    // prefix[room] is the first byte left out; while it is a continuation byte, the cut would
    // split a character. With a character in bytes 4 to 6 and room 6, the cut goes back to 4.
    while (room > 0 && (static_cast<std::uint8_t>(prefix[room]) & 0xC0) == 0x80) {
        --room;
    }
    return prefix.substr(0, room);
}

std::size_t entry_nested_path_to_cp437(const EntryFacts& facts, std::uint8_t* out,
                                       std::size_t width)
{
    const std::string_view prefix = shown_prefix(facts);
    const std::size_t written =
        name_to_cp437({reinterpret_cast<const std::uint8_t*>(prefix.data()), prefix.size()},
                      NameEncoding::utf8, out, width);
    return written +
           name_to_cp437(facts.name, entry_name_encoding(facts), out + written, width - written);
}

std::size_t entry_nested_path_room(const EntryFacts& facts, std::size_t most)
{
    const std::size_t own = name_room(facts);
    return own + prefix_within(shown_prefix(facts), most > own ? most - own : 0).size();
}

std::size_t entry_nested_path_to_utf8(const EntryFacts& facts, char* out, std::size_t most)
{
    const std::size_t own = name_room(facts);
    // The test keeps the subtraction from wrapping: when the name alone fills `most`, the prefix
    // is dropped whole.
    const std::string_view prefix = prefix_within(shown_prefix(facts), most > own ? most - own : 0);
    if (!prefix.empty()) {
        std::memcpy(out, prefix.data(), prefix.size());
    }
    std::size_t columns = 0;
    return prefix.size() + name_to_utf8(facts.name, entry_name_encoding(facts), out + prefix.size(),
                                        SIZE_MAX, &columns);
}
