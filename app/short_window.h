// Short window: the framed list of 38-character entry lines, titled with the
// name of the last archive found, over the top left of the screen. The main
// flow shows it once on a terminal; it puts the screen and the colours back
// when it closes.
#pragma once

#include "runtime/string_list.h"
#include "runtime/text.h"

// Saves the screen under the window, draws the frame, blanks its first inner
// row and writes "[" `title` "]" over the top edge; the colours are left set
// for the list. The saved region stays on the stack.
void short_window_draw(const Text& title);

// The whole window: short_window_draw, the list viewer over `list` until it
// closes, then the default colours and the saved screen put back.
void short_window_show(StringList* list, const Text& title);
