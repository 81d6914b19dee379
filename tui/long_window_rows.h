// Long window rows: how the long window draws one entry's row, from the
// model as it draws it: the head of the long or the verbose line (the
// form's own formatter over the entry's facts), then the entry's whole path
// as the terminal shows names, scrolled across, with the marks of what is
// cut and of what a search found. Its one record: which head the rows take,
// set by the long window at its opening, and the row being composed. The
// long window hands the rest to the list viewer as its hooks.
#pragma once

#include "screen/list_viewer.h"

#include <cstdint>

// The head before the name: the long line's (size, date, time) or the
// verbose line's (every fact of the header).
enum class LongRowHead : std::uint8_t { long_lines, verbose };

// The head the rows take from now on.
void long_window_rows_use(LongRowHead head);

// `item` on screen row `row` of the list,
// scrolled across, its cut ends marked ("…", or ">" and "<" where the locale
// has no "…"), the search's match in the other colours; and the widest of
// the rows shown, in columns.
void long_window_draw_row(const ListShowing& showing, int row, std::uint32_t item,
                          bool highlighted);
std::int32_t long_window_widest(const ListShowing& showing);
