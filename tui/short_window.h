// Short window: the framed list of 38-character entry lines, titled with the
// name of the last archive found, over the top left of the screen. Its rows,
// colours and frame are the classic ones; the search, the filter and the
// keys' box come on keys those leave free, and the bottom edge of the frame says
// what the window has to (the prompt, messages, the walk's progress). The
// window session opens it while the walk runs and closes it after; it puts
// the screen and the colours back when it closes.
#pragma once

#include "runtime/string_list.h"
#include "runtime/text.h"
#include "screen/list_viewer.h"

// Saves the screen under the window, draws the frame, blanks its first inner
// row and writes "[" `title` "]" over the top edge; the colours are left set
// for the list. The saved region stays on the stack.
void short_window_draw(const Text& title);

// short_window_draw, and the list's rectangle.
Rect short_window_open(const Text& title);

// What the window adds to the list viewer: its bottom edge, the search, the
// filter and the keys' box.
ListHooks short_window_hooks();

// The default colours, and the saved screen put back.
void short_window_close();

// The whole window: opening, the list viewer over `list` until it closes,
// and closing.
void short_window_show(StringList* list, const Text& title);
