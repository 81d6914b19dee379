// Messages: the program's diagnostics, each a whole line "zipshow: ..." on
// standard error. In plain output a message is written at once, after the
// listing's buffered lines, so that a merged 2>&1 keeps the order of events;
// while the window is in use they are held back and written once it has
// closed, and the window shows the last one on its frame meanwhile. The main
// flow writes them, with those of the walk from the values it hands on; the
// window session holds and releases; the window's edge reads what is held.
#pragma once

#include "zip/diagnostic.h"

#include <cstddef>
#include <string_view>

// While held, messages are kept instead of written.
void messages_hold();
// Writes the messages kept since messages_hold, and stops holding.
void messages_release();

// "zipshow: " `text`.
void message_write(std::string_view text);
// "zipshow: PATH: " `text`, the path shown safely (no control characters).
void message_about(std::string_view path, std::string_view text);

// What the walk of the archive `path` found to say: "zipshow: PATH: TEXT",
// or "zipshow: PATH!/INNER: TEXT" below it. The hint that -r searches past a
// record is given once a run.
void message_diagnostic(std::string_view path, const Diagnostic& diagnostic);

// How many are kept, and the last of them as the window shows it: its text
// after "zipshow: ", without the line end ("" when none is kept).
std::size_t messages_held_count();
std::string_view messages_last_held();
