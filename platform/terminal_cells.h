// Terminal cells: the record the text screen keeps its cells in and hands to
// the terminal (platform/terminal.h), with the code words of the cells that
// show more than code page 437. Types and constants only, no state; below
// every part of the terminal, so that each of them can keep the cells last
// shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The cells' size but in the long window, which takes the terminal's.
constexpr int terminal_rows = 25;
constexpr int terminal_columns = 80;
// The most cells there are; a larger terminal shows this much of them.
constexpr int terminal_max_rows = 256;
constexpr int terminal_max_columns = 512;

// Cells as the text screen keeps them: `height` rows of `width` cells, row
// after row, a character byte (code page 437) and an attribute byte per cell,
// as in a PC's text video memory; and beside each a code word, 0 when the
// byte's glyph is what the cell shows (see cell_code).
struct TerminalCells {
    int height;
    int width;
    std::uint8_t bytes[terminal_max_rows * terminal_max_columns * 2];
    std::uint32_t codes[terminal_max_rows * terminal_max_columns];
};

// A cell that shows a character beyond code page 437: the code point in the
// low 21 bits, the columns it takes (1 or 2) from bit 24. The second column
// of a wide character holds cell_wide_tail. The byte of such a cell is "?"
// (a blank under a tail), for whatever reads the bytes alone.
constexpr std::uint32_t cell_wide_tail = 3u << 24;

constexpr std::uint32_t cell_code(char32_t code_point, int columns)
{
    return static_cast<std::uint32_t>(code_point & 0x1FFFFF) | static_cast<std::uint32_t>(columns)
                                                                   << 24;
}

constexpr char32_t cell_code_point(std::uint32_t code)
{
    return code & 0x1FFFFF;
}

constexpr int cell_code_columns(std::uint32_t code)
{
    return static_cast<int>(code >> 24);
}

// Copies the size and the cells in use.
inline void terminal_copy_cells(TerminalCells& to, const TerminalCells& from)
{
    to.height = from.height;
    to.width = from.width;
    const std::size_t cells = static_cast<std::size_t>(from.height * from.width);
    std::memcpy(to.bytes, from.bytes, cells * 2);
    std::memcpy(to.codes, from.codes, cells * sizeof(std::uint32_t));
}
