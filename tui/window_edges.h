// Window edges: what the windows say over the bottom edge of their frame.
// While the prompt is open it is all there is; otherwise a search's
// "wrapped" or "not found", or else the last message held for after the
// window with "(+N)" for the others, from the left; "filter: TEXT" and the
// counter ("N/M", or "reading… N entries" while the walk goes on) at the
// right. The window session sets the walk's progress; the windows draw, and
// take their colours here (none with NO_COLOR).
#pragma once

#include "screen/list_viewer.h"
#include "tui/window_layout.h"

#include <cstdint>
#include <string>

// Where a window's texts go on its bottom edge.
struct EdgePlace {
    Rect edge;                  // the edge between its corners, drawn anew first
    std::uint16_t first_column; // the first column the texts take
    std::uint16_t end_column;   // the column after the last they take
    bool counter;               // "N/M" once the walk has ended
};

// The colours the windows draw in: window_colours, window_colours_mono on a
// terminal without colours, or window_colours_plain with NO_COLOR.
const WindowColours& window_palette();

// The walk's progress for the edge: `reading` while it goes on, the entries
// walked so far and, from a stream, the bytes read (0 for a file).
void window_edges_progress(bool reading, std::uint64_t entries, std::uint64_t bytes);

// "reading… 1,204 entries, 38 MB" ("..." where the locale has no "…"), the
// bytes left out when there are none.
std::string window_edges_reading_text(std::uint64_t entries, std::uint64_t bytes);

// Draws the edge and its texts for `showing`, the texts in the title
// colours; while the prompt is open the cursor shows at its end, and is
// hidden otherwise.
void window_edges_draw(const EdgePlace& place, const ListShowing& showing);
