// Long window: the model's entries in long or verbose lines in a window as
// large as the terminal, titled with the path of the archive whose line is
// highlighted. Its rows show each entry's head and whole path as the
// terminal shows names, formatted from the model as they are drawn, scroll
// across, mark what is cut and what a search found. The window session
// opens it while the walk runs and closes it after; while it is shown it
// lays the text screen out at the terminal's size, and it puts the screen
// back after.
#pragma once

#include "runtime/string_list.h"
#include "screen/list_viewer.h"
#include "tui/long_window_rows.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// One archive's place in the list: the number of its first entry in the
// model (1-based, so in the order of the walk whatever order the rows take)
// and its path as code page 437 bytes (already made safe for display by the
// caller).
struct ArchiveMark {
    std::uint32_t first_item;
    std::string title;
};

// Lays the window out at the terminal's size, saves the screen and draws the
// frame; the list's rectangle. Its rows take `head`. `marks` (sorted by
// first_item, and read anew at every drawing, so that it may grow) gives the
// title: the path of the archive whose entry is highlighted (the last mark
// at or before it).
Rect long_window_open(const std::vector<ArchiveMark>* marks, LongRowHead head);

// What the window adds to the list viewer: its layout on a resize, its title
// and bottom edge, its rows and their count (the model's entries), the
// search, scrolling across and the keys' box.
ListHooks long_window_hooks();

// Puts the screen and the colours back as they were before the opening.
void long_window_close();

// Shows the model's entries in the window until Enter or Esc, then closes
// it: opening, the key loop and closing in one, with the counter "N/M" on
// the bottom edge. A resize lays the window out again at the new size with
// the same item highlighted and on screen. `list` is the run's string list,
// which holds no line of the long window: the viewer's showing names it.
void long_window_show(StringList* list, std::span<const ArchiveMark> marks,
                      LongRowHead head = LongRowHead::long_lines);
