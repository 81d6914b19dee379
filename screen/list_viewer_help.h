// The list viewer's keys' box: drawn over a showing's list from a table of
// every key, with the lines of what the window has, on as many pages as the
// list's rectangle needs. Called by the viewer's keys (list_viewer_keys.h);
// no state of its own: the showing says whether the box stands and which
// page it shows.
#pragma once

#include "screen/list_viewer.h"

#include <cstdint>

// The box over the list, page showing.help_page (from 0) of it, centred in
// the list's rectangle; the keys carry the names the man page gives them.
void list_viewer_draw_help(const ListShowing& showing, const ListHooks& hooks);

// How many pages the box takes in the showing's rectangle: 1 where every
// line fits.
std::int32_t list_viewer_help_pages(const ListShowing& showing, const ListHooks& hooks);
