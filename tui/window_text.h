// Window text: what the windows write, as their cells and as the code points
// the search looks in. Names (from the model), typed text and messages
// become code page 437 bytes, and where the terminal's locale is UTF-8,
// characters with their widths for what code page 437 lacks; elsewhere
// those are "?". Controls and invisible characters are "?" as names.h makes
// them. No state but a scratch for the paths of nested entries; the windows
// and their edges call it.
#pragma once

#include "model/model.h"
#include "runtime/string_list.h"
#include "screen/text_screen.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The code points of a name as the windows show it: a code page 437 name's
// glyphs, a UTF-8 name's characters (names.h's display forms of both).
void window_name_code_points(std::span<const std::uint8_t> bytes, bool utf8, std::u32string& out);

// An item's name as the search looks in it (a ListNameOf): the short
// window's, the entry's own name from the model (none past the model's
// entries); the long window's, its whole path as window_item_path_bytes
// gives it.
void window_item_name(StringList* list, std::uint32_t item, std::u32string& out);
void window_item_path(StringList* list, std::uint32_t item, std::u32string& out);

// How many entries the model holds (a ListCountOf, for the long window).
std::uint32_t window_item_count(StringList* list);

// The whole path of model entry `item` as the long lines show it: its own
// name or, in a nested archive (-R), the UTF-8 of its containers' path and
// its name, written into `scratch`, which the bytes then point into.
ModelName window_item_path_bytes(std::uint32_t item, std::string& scratch);

// Cells of a run of text, and for each code point of it the index of its
// first cell (one more entry at the end: the number of cells).
struct WindowCells {
    std::vector<ScreenCell> cells;
    std::vector<std::uint32_t> starts;
};

void window_cells_clear(WindowCells& out);

// Appends the cells of `code_points`: a character that code page 437 holds
// as its byte; any other, in a UTF-8 locale, as itself over the columns
// names.h gives it (none for a mark that goes with the character before),
// elsewhere as "?".
void window_cells_append(WindowCells& out, std::u32string_view code_points);

// Appends the cells of a name, one start per code point as
// window_name_code_points gives them; `code_points` receives those.
void window_name_cells(WindowCells& out, std::span<const std::uint8_t> bytes, bool utf8,
                       std::u32string& code_points);

// Appends code page 437 bytes as cells, one code point (the glyph) each.
void window_byte_cells(WindowCells& out, std::string_view bytes, std::u32string* code_points);

// The code points of UTF-8 text; a byte that starts no whole sequence gives
// U+FFFD.
std::u32string window_utf8_code_points(std::string_view text);

// The UTF-8 of code points.
std::string window_utf8_of(std::u32string_view code_points);
