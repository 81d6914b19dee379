// The real terminal's shared record: what its parts know of the terminal and
// of the window mode. terminal.cpp opens, enters, leaves and closes it;
// terminal_signals.cpp notes a signal in it; terminal_keys.cpp reads keys
// from its tty; terminal_paint.cpp keeps the colour pairs and the cells last
// shown. Defined in terminal_state.cpp; included by those files only (the
// tests link none of them). Only terminal.cpp and terminal_signals.cpp
// include term.h, whose capability macros (lines, columns, key_up...) would
// clash with names elsewhere.
#pragma once

#include "platform/terminal_cells.h"
#include "platform/terminal_curses.h"

#include <csignal>
#include <cstdint>
#include <cstdio>

// Without more bytes within this time an Esc is the key itself.
constexpr int terminal_escape_delay_ms = 25;

// Alternate scroll mode, while the window is shown on an alternate screen:
// the terminal sends the mouse wheel as Up and Down keys. Mouse reporting
// stays off, so that clicks, selection and pasting stay the terminal's.
constexpr const char* terminal_wheel_as_keys_on = "\033[?1007h";
constexpr const char* terminal_wheel_as_keys_off = "\033[?1007l";

struct Terminal {
    std::uint16_t probed;           // terminfo read once
    std::uint16_t known_type;       // TERM names an entry that can place the cursor
    std::uint16_t colours;          // the terminal has colours
    std::uint16_t opened;           // terminal_open succeeded
    std::uint16_t closed;           // terminal_close ran
    std::uint16_t started;          // newterm done
    std::uint16_t entered;          // window mode (alternate screen) on
    std::uint16_t utf8;             // the locale's characters are UTF-8
    std::uint16_t no_colour;        // NO_COLOR set and not empty
    std::uint16_t bright_by_colour; // 16 colours: bright is colours 8-15
    std::uint16_t alternate_screen; // the terminal has one (smcup and rmcup)
    std::uint16_t default_colours;  // pair 0 is the terminal's own (use_default_colors)
    std::uint16_t have_cells;
    int rows_used; // rows of the terminal the window has painted
    int cursor_row;
    int cursor_column;
    std::uint16_t cursor_shown;
    int next_pair;
    short pairs[16 * 8]; // colour pair of foreground * 8 + background; 0 none yet
    std::FILE* tty;
    SCREEN* curses_screen;
    volatile std::sig_atomic_t caught_signal; // noted by a handler, 0 for none
    TerminalCells cells;                      // as last shown, for repainting
    int painted_rows;                         // the size of the cells last painted
    int painted_columns;
};

// The one record, zero at start.
extern Terminal terminal;

// tigetstr gives (char*)-1 for a name that is no string capability.
inline bool terminal_capability_present(const char* capability)
{
    return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
}
