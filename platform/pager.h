// Pager: the program that shows members' data when standard output is a
// terminal, as git runs its own: $ZIPSHOW_PAGER, else $PAGER, else less,
// run by /bin/sh with the data on its standard input. The environment goes
// to it as the user set it: LESS is never given an R, so that a member's
// escape sequences never reach the terminal raw. While it runs, SIGINT and
// SIGQUIT are ignored here (Ctrl-C belongs to the pager) and so is SIGPIPE
// (it may quit before the data ends); platform_pager_finish puts them back.
// The caller gives the terminal back before it starts one (a window leaves
// its mode first) and owns the record until finish, one pager at a time.
#pragma once

#include "platform/status.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct PlatformPager;

// The command that would be run: $ZIPSHOW_PAGER, else $PAGER, else "less"
// (an empty variable counts as unset).
std::string platform_pager_command();

// Starts the pager, reading from a pipe this end writes.
Result<PlatformPager*> platform_pager_start();

// Writes `bytes` to the pager; false once it has gone (quit before the end
// of the data), after which nothing more is written.
bool platform_pager_write(PlatformPager* pager, std::span<const std::uint8_t> bytes);

// Ends the pager's input and waits for it to end, then puts the signals
// back and frees the record: the pager's exit status (128+N after signal N).
int platform_pager_finish(PlatformPager* pager);
