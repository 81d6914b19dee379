// The real terminal's painting: the cells become curses' screen, and curses
// sends what changed. Called by terminal.cpp as the window is entered and
// shown, by terminal_keys.cpp after a resize; it keeps the colour pairs and
// the size last painted in the shared record (terminal_state.h).
#pragma once

#include "platform/terminal_cells.h"

// Writes the cells into curses' screen, clipped to the terminal's size.
void terminal_paint(const TerminalCells& cells);
// Sends what changed, with the cursor where the record says.
void terminal_update();
// Paints everything anew from the cells last shown, the whole screen sent.
void terminal_repaint_all();
