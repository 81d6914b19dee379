// The real terminal's shared record and what its parts give each other:
// platform/terminal.cpp opens, enters, leaves and closes it;
// terminal_signals.cpp owns the handlers, the fault reset and the ending by a
// signal; terminal_keys.cpp reads and decodes keys; terminal_paint.cpp turns
// the cells into curses' screen. Included by those files only (the tests
// link none of them). Only terminal.cpp and terminal_signals.cpp include
// term.h, whose capability macros (lines, columns, key_up...) would clash
// with names elsewhere.
#pragma once

#include "platform/terminal.h"
#include "platform/terminal_curses.h"

#include <csignal>
#include <cstdint>
#include <cstdio>

// Without more bytes within this time an Esc is the key itself.
constexpr int terminal_escape_delay_ms = 25;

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

// Defined in terminal.cpp.
extern Terminal terminal;

// tigetstr gives (char*)-1 for a name that is no string capability.
inline bool terminal_capability_present(const char* capability)
{
    return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
}

// terminal.cpp: leaves the alternate screen (or clears the painted rows
// where there is none) and puts the signal handlers back; the record stays
// open.
void terminal_leave_window_mode();

// terminal_signals.cpp. Saves the actions the program was started with, and
// the tty's modes for the fault reset, before curses changes anything.
void terminal_signals_save(int tty_fd);
// The reset a fault's handler writes: made while curses starts, when
// terminfo is at hand.
void terminal_signals_prepare_reset(int tty_fd);
// Handlers on while the window is shown; the saved actions back.
void terminal_signals_install();
void terminal_signals_restore();
// Adds the signals the key loop acts on (all handled but the faults).
void terminal_signals_add_noted(sigset_t* set);
// Acts on a signal noted since the last look: an ending signal closes the
// terminal and ends the process by it; Ctrl-Z suspends the window.
void terminal_act_on_signal();

// terminal_paint.cpp. Writes the cells into curses' screen, clipped to the
// terminal's size; sends what changed with the cursor; paints everything
// anew from the cells last shown.
void terminal_paint(const TerminalCells& cells);
void terminal_update();
void terminal_repaint_all();
