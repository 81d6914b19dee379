// Long window: the entry list's long lines in a window as large as the
// terminal, titled with the path of the archive whose line is highlighted.
// The main flow calls it once on a terminal; while it is shown it lays the
// text screen out at the terminal's size, and it puts the screen back after.
#pragma once

#include "runtime/string_list.h"

#include <cstdint>
#include <span>
#include <string>

// One archive's place in the list: its first item number (1-based) and its
// path as code page 437 bytes (already made safe for display by the caller).
struct ArchiveMark {
    std::uint32_t first_item;
    std::string title;
};

// Shows `list` (items are long lines, code page 437, up to 255 characters)
// in a window that fills the terminal until Enter or Esc, then puts the
// screen and the colours back. `marks` is sorted by first_item; the title
// shows the path of the archive whose line is highlighted (the last mark at
// or before it), the bottom edge the highlighted item's number and the count
// as "N/M". A resize lays the window out again at the new size with the same
// item highlighted and on screen.
void long_window_show(StringList* list, std::span<const ArchiveMark> marks);
