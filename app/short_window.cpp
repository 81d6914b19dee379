/*
 * Draws a titled frame over a saved part of the screen and runs the list viewer inside it; the
 * save made while drawing is undone only by the show function, so drawing alone leaves a restore
 * owed.
 */
#include "app/short_window.h"

#include "app/window_layout.h"
#include "runtime/text_ops.h"
#include "screen/colours.h"
#include "screen/list_viewer.h"
#include "screen/regions.h"
#include "screen/text_screen.h"

#include <string>

void short_window_draw(const Text& title)
{
    // Must precede all drawing, or the saved copy would contain the window itself.
    save_region(short_window.saved);
    set_colours(text_from(window_colours.frame));
    draw_box(box_double, box_lines, short_window.frame);
    set_cursor(short_window.blank_row.left, short_window.blank_row.top);
    write_field(text_from(std::string(rect_width(short_window.blank_row), ' ')));
    set_colours(text_from(window_colours.title));
    set_cursor(short_window.title_column, short_window.title_row);
    // Written after the box, whose top edge it overlays.
    write_field(concat(concat(text_from("["), title), text_from("]")));
    set_colours(text_from(window_colours.frame));
}

void short_window_show(StringList* list, const Text& title)
{
    // The viewer starts on the first item; what it is left on is not used.
    std::int32_t choice = 0;
    short_window_draw(title);
    pick_from_list(list, short_window.list, &choice, 0, 0);
    set_colours(text_from(window_colours.closed));
    restore_region();
}
