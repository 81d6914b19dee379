// Long window: the entry list's long lines in a window as large as the
// terminal, titled with the path of the archive whose line is highlighted.
// Its rows show each line's head and the entry's whole name (from the name
// store) as the terminal shows names, scroll across, mark what is cut and
// what a search found. The window session opens it while the walk runs and
// closes it after; while it is shown it lays the text screen out at the
// terminal's size, and it puts the screen back after.
#pragma once

#include "runtime/string_list.h"
#include "screen/list_viewer.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One archive's place in the list: its first item number (1-based) and its
// path as code page 437 bytes (already made safe for display by the caller).
struct ArchiveMark {
    std::uint32_t first_item;
    std::string title;
};

// Lays the window out at the terminal's size, saves the screen and draws the
// frame; the list's rectangle. `marks` (sorted by first_item, and read anew
// at every drawing, so that it may grow) gives the title: the path of the
// archive whose line is highlighted (the last mark at or before it).
Rect long_window_open(const std::vector<ArchiveMark>* marks);

// What the window adds to the list viewer: its layout on a resize, its title
// and bottom edge, its rows, the search, scrolling across and the keys' box.
ListHooks long_window_hooks();

// Puts the screen and the colours back as they were before the opening.
void long_window_close();

// Shows `list` (items are long lines, code page 437, up to 255 characters)
// in the window until Enter or Esc, then closes it: opening, the key loop
// and closing in one, with the counter "N/M" on the bottom edge. A resize
// lays the window out again at the new size with the same item highlighted
// and on screen.
void long_window_show(StringList* list, std::span<const ArchiveMark> marks);
