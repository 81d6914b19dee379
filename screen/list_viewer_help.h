// The list viewer's keys' box: drawn over a showing's list from a table of
// the keys, showing the lines of what the window has. Called by the viewer's
// keys (list_viewer_keys.h); no state of its own, the showing's flag says
// whether the box stands.
#pragma once

#include "screen/list_viewer.h"

// The keys' box over the list: drawn by the viewer on F1, from a table of
// the keys with the names the usage text gives them.
void list_viewer_draw_help(const ListShowing& showing, const ListHooks& hooks);
