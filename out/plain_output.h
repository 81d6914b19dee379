// Plain output: the listing as UTF-8 lines on standard output, used when the
// window is not. It keeps the one output buffer of the listing: the plain
// sinks write each line into it as soon as the line is built, and a message,
// or a sink before a read that may wait, flushes it first. The main flow
// flushes it at the end.
#pragma once

#include "platform/status.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Queues `bytes` as names and paths are shown (names.h: UTF-8, or code page
// 437 glyphs; controls and invisible characters as "?") and a line feed.
// Longer texts than plain_output_capacity / 3 are cut.
void plain_output_write_line(std::string_view bytes);

// The heading of an archive in a listing of several: "PATH:", with a blank
// line before every one but the first. *written says whether one came yet.
void plain_output_heading(std::string_view path, bool* written);

// Room for the largest line: its head and a 65,535-byte name as UTF-8.
constexpr std::size_t plain_output_capacity = 256 * 1024;

// Room for `count` bytes (at most plain_output_capacity) at the end of the
// buffer, flushing first when they would not fit; plain_output_commit then
// keeps the bytes written there.
char* plain_output_reserve(std::size_t count);
void plain_output_commit(std::size_t count);

// Writes what is queued to standard output. After a failed write nothing
// more is written; a reader that has gone away ends the program quietly.
void plain_output_flush();

// Why the first failed write failed; ok while none failed.
Status plain_output_status();
