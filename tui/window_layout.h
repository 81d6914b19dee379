// Window layout: the named rectangles and the colours of the two windows, in
// one place for the windows and their tests. The short window's are fixed;
// the long window's follow the size it is laid out at. Constants only.
#pragma once

#include "screen/regions.h"

#include <cstdint>
#include <string_view>

// Colour specifications: the frame and its rows ("bg+/b", the current row
// "n/bg"), the title and the counter on the edges, the default colours put
// back when a window closes, and a search's match on a row and on the
// current row.
struct WindowColours {
    std::string_view frame;
    std::string_view title;
    std::string_view closed;
    std::string_view mark;
};

// A match takes the other row's colours.
constexpr WindowColours window_colours{"bg+/b,n/bg", "n/bg,n/bg", "", "n/bg,bg+/b"};

// On a terminal without colours a background shows as reverse video and
// blue as underline: a match is underlined and never in reverse video, which
// is the current row's.
constexpr WindowColours window_colours_mono{"bg+/b,n/bg", "n/bg,n/bg", "", "b/n,b/n"};

// With NO_COLOR: white on black is the terminal's default colours, black on
// white its reverse video, which only the current row takes; a match is
// underlined, as without colours.
constexpr WindowColours window_colours_plain{"w/n,n/w", "w/n,w/n", "", "b/n,b/n"};

// The short window: the screen under it is saved, the frame's first inner
// row is blanked, the list takes the rows below it, and the title "[name]"
// goes over the top edge from its column on. The bottom edge carries the
// prompt and what the window has to say, from the title's column to two edge
// characters before the corner, and is a plain edge when there is nothing.
struct ShortWindowLayout {
    Rect saved;
    Rect frame;
    Rect blank_row;
    Rect list;
    std::uint16_t title_row;
    std::uint16_t title_column;
    Rect bottom_edge;
    std::uint16_t edge_end_column; // the column after the last the edge's texts take
};

constexpr ShortWindowLayout short_window{
    {0, 0, 24, 41}, {0, 0, 22, 39}, {1, 1, 1, 38}, {2, 1, 21, 38}, 0, 3, {22, 1, 22, 38}, 37,
};

// The long window at `rows` x `columns` (the whole screen, saved whole): a
// frame on the edges, the first inner row blank, the list below it; the title
// over the top edge and the counter "N/M" on the bottom one, each drawn anew
// over its edge (corners aside). The counter ends with two edge characters
// between it and the corner, as the title starts with two after the other.
struct LongWindowLayout {
    Rect saved;
    Rect frame;
    Rect blank_row;
    Rect list;
    Rect title_edge;
    Rect count_edge;
    std::uint16_t title_column;
    std::uint16_t count_end_column; // the column after the counter's last
};

constexpr LongWindowLayout long_window_layout(int rows, int columns)
{
    const std::uint16_t bottom = static_cast<std::uint16_t>(rows - 1);
    const std::uint16_t right = static_cast<std::uint16_t>(columns - 1);
    return LongWindowLayout{
        {0, 0, bottom, right},
        {0, 0, bottom, right},
        {1, 1, 1, static_cast<std::uint16_t>(right - 1)},
        {2, 1, static_cast<std::uint16_t>(bottom - 1), static_cast<std::uint16_t>(right - 1)},
        {0, 1, 0, static_cast<std::uint16_t>(right - 1)},
        {bottom, 1, bottom, static_cast<std::uint16_t>(right - 1)},
        3,
        static_cast<std::uint16_t>(right - 2),
    };
}
