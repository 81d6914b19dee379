/*
 * Draws frames and blank boxes, scrolls rectangles by one row, and keeps a stack of saved screen
 * rectangles in arena blocks. All coordinates are inclusive, and drawing goes cell by cell through
 * the text screen before one closing call shows the result. A save pushes a record and a restore
 * pops the newest, so overlapping windows have to be restored in the reverse order of saving.
 */
#include "screen/regions.h"

#include "runtime/exit.h"
#include "runtime/memory.h"
#include "screen/colours.h"
#include "screen/text_screen.h"

#include <cstddef>
#include <cstring>

// The cells start right behind height, at the offset region_cells adds; a field or padding after
// height would make the two overlap or drift apart.
static_assert(offsetof(SavedRegion, height) + sizeof(std::uint16_t) == saved_region_fields_bytes);

// The memory service's handle of a block is the block's own arena offset,
// which the 16-bit `handle` field cannot hold; the field holds 0 and the
// block is given back by the record's offset. No block starts at offset 0
// (a header unit stands in front of every block), so 0 links to nothing.
constexpr std::uint16_t handle_kept_elsewhere = 0;
constexpr std::uint32_t no_region = 0;

// The records form a chain through their link fields, newest first; depth counts the records on
// it.
struct RegionStack {
    std::uint32_t most_recent; // arena offset of the top record, or no_region
    std::uint16_t depth;
};

static RegionStack regions = {no_region, 0};

struct LineSet {
    std::uint8_t top_left;
    std::uint8_t top_right;
    std::uint8_t vertical;
    std::uint8_t horizontal;
    std::uint8_t bottom_left;
    std::uint8_t bottom_right;
};

static constexpr LineSet double_lines = {0xC9, 0xBB, 0xBA, 0xCD, 0xC8, 0xBC};
static constexpr LineSet single_lines = {0xDA, 0xBF, 0xB3, 0xC4, 0xC0, 0xD9};

constexpr std::uint8_t blank = 0x20;

static void put(int row, int column, std::uint8_t character)
{
    screen_put(row, column, character, colour_set().standard);
}

static void blank_row(int row, int left, int right)
{
    for (int column = left; column <= right; ++column) {
        put(row, column, blank);
    }
}

static void copy_row(int to_row, int from_row, int left, int right)
{
    for (int column = left; column <= right; ++column) {
        screen_copy_cell(to_row, column, from_row, column);
    }
}

// The corner comes as right, bottom before left, top. With clear equal to 1 the whole rectangle is
// blanked, edges included, and no line is drawn, so a cleared frame takes two calls.
void draw_box(std::uint16_t style, std::uint16_t clear, std::uint16_t right, std::uint16_t bottom,
              std::uint16_t left, std::uint16_t top)
{
    if (clear == 1) {
        for (int row = top; row <= bottom; ++row) {
            blank_row(row, left, right);
        }
        screen_sync();
        return;
    }
    const LineSet& lines = style == 1 ? double_lines : single_lines;
    // A single row or column becomes a plain line, since corners would overwrite each other. A
    // single cell lands here and gets the horizontal glyph.
    if (top == bottom) {
        for (int column = left; column <= right; ++column) {
            put(top, column, lines.horizontal);
        }
    } else if (left == right) {
        for (int row = top; row <= bottom; ++row) {
            put(row, left, lines.vertical);
        }
    } else {
        put(top, left, lines.top_left);
        put(top, right, lines.top_right);
        put(bottom, left, lines.bottom_left);
        put(bottom, right, lines.bottom_right);
        for (int column = left + 1; column < right; ++column) {
            put(top, column, lines.horizontal);
            put(bottom, column, lines.horizontal);
        }
        for (int row = top + 1; row < bottom; ++row) {
            put(row, left, lines.vertical);
            put(row, right, lines.vertical);
        }
    }
    screen_sync();
}

// Only the low byte of direction counts: 1 moves the rows up, any other value moves them down.
void scroll_region(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right,
                   std::uint16_t direction)
{
    if ((direction & 0xFF) == 1) {
        // Each row is read before it is overwritten: for rows 5 to 8, 6 goes to 5, 7 to 6, 8 to 7,
        // then 8 is blanked. The opposite order would repeat one row throughout, so scrolling down
        // runs from the bottom.
        for (int row = top; row < bottom; ++row) {
            copy_row(row, row + 1, left, right);
        }
        blank_row(bottom, left, right);
    } else {
        for (int row = bottom; row > top; --row) {
            copy_row(row, row - 1, left, right);
        }
        blank_row(top, left, right);
    }
    screen_sync();
}

std::uint16_t saved_region_units(std::uint16_t width, std::uint16_t height)
{
    // Two bytes per cell, so 80 by 25 needs 4000 besides the fields. Starting with 2u keeps the
    // product unsigned; the next line rounds up to whole units.
    std::uint32_t bytes = saved_region_fields_bytes + 2u * width * height;
    return static_cast<std::uint16_t>((bytes + memory_unit_bytes - 1) / memory_unit_bytes);
}

static std::uint8_t* region_cells(SavedRegion* region)
{
    return reinterpret_cast<std::uint8_t*>(region) + saved_region_fields_bytes;
}

void save_region(std::uint16_t top, std::uint16_t left, std::uint16_t bottom, std::uint16_t right)
{
    std::uint16_t width = static_cast<std::uint16_t>(right - left + 1);
    std::uint16_t height = static_cast<std::uint16_t>(bottom - top + 1);
    MemoryBlock block = obtain_block(saved_region_units(width, height));
    SavedRegion* region = reinterpret_cast<SavedRegion*>(block.address);
    region->handle = handle_kept_elsewhere;
    region->top = top;
    region->left = left;
    region->width = width;
    region->height = height;
    std::uint8_t* cell = region_cells(region);
    // Row by row, character then attribute: restore_region reads the cells back in this same
    // order.
    for (int row = top; row <= bottom; ++row) {
        for (int column = left; column <= right; ++column) {
            *cell++ = screen_char(row, column);
            *cell++ = screen_attribute(row, column);
        }
    }
    region->link = regions.most_recent;
    regions.most_recent = memory_offset_of(region);
    ++regions.depth;
    screen_sync();
}

void restore_region()
{
    if (regions.most_recent == no_region) {
        runtime_error(error_nothing_saved);
    }
    std::uint32_t offset = regions.most_recent;
    SavedRegion* region = reinterpret_cast<SavedRegion*>(memory_address_of(offset));
    // A region saved at a larger size of the screen comes back clipped to
    // the cells there are now.
    const std::uint8_t* cell = region_cells(region);
    for (int row = region->top; row < region->top + region->height; ++row) {
        for (int column = region->left; column < region->left + region->width; ++column) {
            if (row < screen_row_count() && column < screen_column_count()) {
                screen_put(row, column, cell[0], cell[1]);
            }
            // Advances for clipped cells too, or every later cell would land in the wrong place.
            cell += 2;
        }
    }
    // The link is read before the block holding it is released.
    regions.most_recent = region->link;
    --regions.depth;
    release_block(offset);
    if (regions.most_recent == no_region) {
        screen_leave_terminal();
    } else {
        screen_sync();
    }
}

std::uint16_t saved_region_depth()
{
    return regions.depth;
}
