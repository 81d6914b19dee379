// The real terminal's signals: the handlers while the window is shown, the
// reset a fault's handler writes, and acting on a signal a handler noted in
// the shared record. terminal.cpp saves, installs and restores the handlers
// and hands over, once as curses starts, what acting on a signal calls back;
// terminal_keys.cpp holds the noted signals back around its waits.
#pragma once

#include <csignal>

// What acting on a noted signal calls: `close` puts the terminal back for
// good before an ending signal ends the program by itself; `suspend` stops
// the program for Ctrl-Z, SIGTTIN or SIGTTOU with the window mode left, and
// enters it again on resuming. Handed once, before the first handler is
// installed.
void terminal_signals_on_signal(void (*close)(), void (*suspend)());
// Saves the actions the program was started with, and the tty's modes for
// the fault reset, before curses changes anything.
void terminal_signals_save(int tty_fd);
// The reset a fault's handler writes: made while curses starts, when
// terminfo is at hand.
void terminal_signals_prepare_reset(int tty_fd);
// Handlers on while the window is shown; the saved actions back.
void terminal_signals_install();
void terminal_signals_restore();
// Adds the signals the key loop acts on (all handled but the faults).
void terminal_signals_add_noted(sigset_t* set);
// Acts on a signal noted since the last look: an ending signal (every one
// that can be caught whose default action ends the program) closes the
// terminal and ends the process by it; a stop suspends the window.
void terminal_act_on_signal();
// Stops the process by the stop being acted on (SIGTSTP outside one), as
// its default action does; returns once it goes on.
void terminal_signals_stop();
