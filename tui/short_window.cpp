/*
 * Shows a string list in a framed box at fixed places taken from the layout, drawn over a saved
 * part of the screen. Opening saves that part and hands back the rectangle the list viewer fills;
 * the hooks let the viewer redraw the bottom edge. Each opening needs one close after it, which
 * puts the saved part back.
 */
#include "tui/short_window.h"

#include "runtime/text_ops.h"
#include "screen/colours.h"
#include "screen/list_viewer_keys.h"
#include "screen/regions.h"
#include "screen/text_screen.h"
#include "tui/window_edges.h"
#include "tui/window_layout.h"
#include "tui/window_text.h"

#include <string>

void short_window_draw(const Text& title)
{
    // Comes before any drawing, or closing would put the frame back instead of what it covered.
    save_region(short_window.saved);
    set_colours(text_from(window_palette().frame));
    draw_box(box_double, box_lines, short_window.frame);
    set_cursor(short_window.blank_row.left, short_window.blank_row.top);
    write_field(text_from(std::string(rect_width(short_window.blank_row), ' ')));
    set_colours(text_from(window_palette().title));
    set_cursor(short_window.title_column, short_window.title_row);
    write_field(concat(concat(text_from("["), title), text_from("]")));
    set_colours(text_from(window_palette().frame));
}

Rect short_window_open(const Text& title)
{
    short_window_draw(title);
    return short_window.list;
}

static void draw_around(const ListShowing& showing)
{
    // With the counter off, the right end shows only a filter and the walk's progress, never
    // "N/M".
    window_edges_draw(EdgePlace{short_window.bottom_edge, short_window.title_column,
                                short_window.edge_end_column, false},
                      showing);
}

ListHooks short_window_hooks()
{
    return ListHooks{nullptr, draw_around, nullptr, window_item_name, nullptr, true};
}

void short_window_close()
{
    set_colours(text_from(window_palette().closed));
    restore_region();
}

void short_window_show(StringList* list, const Text& title)
{
    // The viewer starts on the first item; what it is left on is not used.
    const ListHooks hooks = short_window_hooks();
    screen_begin_batch();
    // The frame is drawn while the arguments are evaluated, so before the viewer opens over it.
    ListShowing showing = list_viewer_open(list, short_window_open(title), 0, hooks);
    screen_end_batch();
    list_viewer_run(showing, hooks, false);
    short_window_close();
}
