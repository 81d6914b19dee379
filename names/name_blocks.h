// Blocks of 64 code points that show alike, for the names service's way
// through the tables of names/name_widths.h: in a block that no range of
// zero-width characters or of those shown as "?" reaches, and that is all wide
// or all not, every character shows as itself in the same columns, and no
// table need be searched. Worked out when the program is compiled. Included
// by names/names.cpp only.
#pragma once

#include "names/name_widths.h"

#include <array>
#include <cstdint>
#include <span>

enum class BlockShow : std::uint8_t {
    mixed,  // look each character up
    narrow, // every character as itself, 1 column
    wide,   // every character as itself, 2 columns
};

constexpr unsigned block_bits = 6;
constexpr char32_t block_size = char32_t{1} << block_bits;
// The first three planes: all the CJK ideographs.
constexpr char32_t blocks_end = 0x40000;
constexpr std::size_t block_count = blocks_end >> block_bits;

// How many code points of each block `ranges` holds, added to `counts`.
constexpr void count_in_blocks(std::span<const WidthRange> ranges,
                               std::array<std::uint8_t, block_count>& counts)
{
    for (const WidthRange& range : ranges) {
        for (char32_t code_point = range.first; code_point <= range.last && code_point < blocks_end;
             code_point = (code_point | (block_size - 1)) + 1) {
            const char32_t block_last = code_point | (block_size - 1);
            const char32_t last = range.last < block_last ? range.last : block_last;
            counts[code_point >> block_bits] += static_cast<std::uint8_t>(last - code_point + 1);
        }
    }
}

inline constexpr std::array<BlockShow, block_count> block_shows = [] {
    std::array<std::uint8_t, block_count> set_apart{};
    count_in_blocks(zero_width_ranges, set_apart);
    count_in_blocks(hidden_ranges, set_apart);
    std::array<std::uint8_t, block_count> wide{};
    count_in_blocks(wide_ranges, wide);
    std::array<BlockShow, block_count> shows{};
    for (std::size_t block = 0; block < block_count; ++block) {
        if (set_apart[block] != 0) {
            shows[block] = BlockShow::mixed;
        } else if (wide[block] == 0) {
            shows[block] = BlockShow::narrow;
        } else {
            shows[block] = wide[block] == block_size ? BlockShow::wide : BlockShow::mixed;
        }
    }
    return shows;
}();
