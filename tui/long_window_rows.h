// Long window rows: how the long window draws one entry's row, from its
// line's head and its whole name (from the name store), scrolled across,
// with the marks of what is cut and of what a search found. No state of its
// own; the long window hands them to the list viewer as its hooks.
#pragma once

#include "screen/list_viewer.h"

#include <cstdint>

// `item` on screen row `row` of the list,
// scrolled across, its cut ends marked ("…", or ">" and "<" where the locale
// has no "…"), the search's match in the other colours; and the widest of
// the rows shown, in columns.
void long_window_draw_row(const ListShowing& showing, int row, std::uint32_t item,
                          bool highlighted);
std::int32_t long_window_widest(const ListShowing& showing);
