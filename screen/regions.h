// Screen regions: frames and lines, clearing, one-row scrolling and the one
// stack of saved rectangles, whose blocks come from the memory service. The
// windows save and restore and draw their frames; the viewer clears and
// scrolls.
// Every written cell takes the standard colour; none of these moves the cursor.
#pragma once

#include <cstdint>

// One saved rectangle at the start of its block; the cells follow the fields
// at byte 14 (saved_region_fields_bytes), a character and an attribute byte
// each, row by row.
struct SavedRegion {
    std::uint32_t link;   // arena offset of the region saved before, 0 for none
    std::uint16_t handle; // 0: the block's handle is the record's own offset
    std::uint16_t top;
    std::uint16_t left;
    std::uint16_t width;
    std::uint16_t height;
};

constexpr std::uint16_t saved_region_fields_bytes = 14;

// A rectangle of cells, rows and columns inclusive and 0-based. The windows
// name theirs (frame, list, saved region) and hand them to the forms below.
struct Rect {
    std::uint16_t top;
    std::uint16_t left;
    std::uint16_t bottom;
    std::uint16_t right;
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

constexpr std::uint16_t rect_height(const Rect& rect)
{
    return static_cast<std::uint16_t>(rect.bottom - rect.top + 1);
}

constexpr std::uint16_t rect_width(const Rect& rect)
{
    return static_cast<std::uint16_t>(rect.right - rect.left + 1);
}

// draw_box's style and clear arguments, and scroll_region's direction.
constexpr std::uint16_t box_single = 0;
constexpr std::uint16_t box_double = 1;
constexpr std::uint16_t box_lines = 0;
constexpr std::uint16_t box_clear = 1;
constexpr std::uint16_t scroll_up = 1;
constexpr std::uint16_t scroll_down = 0;

// Style 1 is the double-line set, every other the single-line set. Clear 1
// blanks the rectangle; otherwise a box, or a line when the rectangle is one
// row high or one column wide.
void draw_box(std::uint16_t style, std::uint16_t clear, std::uint16_t right, std::uint16_t bottom,
              std::uint16_t left, std::uint16_t top);
// By one row: up when the low byte of `direction` is 1, down otherwise; the
// row that comes free is blank.
void scroll_region(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                   std::uint16_t direction);
// Pushes a copy of the rectangle's cells in a block of the memory service
// (run-time error 273 when none is left).
void save_region(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right);

// The same three on a named rectangle.
inline void draw_box(std::uint16_t style, std::uint16_t clear, const Rect& rect)
{
    draw_box(style, clear, rect.right, rect.bottom, rect.left, rect.top);
}

inline void scroll_region(const Rect& rect, std::uint16_t direction)
{
    scroll_region(rect.top, rect.left, rect.bottom, rect.right, direction);
}

inline void save_region(const Rect& rect)
{
    save_region(rect.top, rect.left, rect.bottom, rect.right);
}

// Puts the most recently saved rectangle back (what lies outside the screen's
// present size is left out) and gives its block back. A region keeps each
// cell's byte and attribute: a cell that showed a character beyond code
// page 437 comes back as its byte. When
// the stack becomes empty the terminal's alternate screen is left. Run-time
// error 278 when nothing is saved.
void restore_region();

// Units of the block that save_region takes for a rectangle of this size.
std::uint16_t saved_region_units(std::uint16_t width, std::uint16_t height);
// Number of regions on the stack.
std::uint16_t saved_region_depth();
