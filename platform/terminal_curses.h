// Curses for the real terminal, loaded only when a window may open: the
// library is opened (dlopen) by terminal_curses_load, so that plain output,
// the usage and the version never pay for loading it. The curses calls the
// terminal makes are defined in terminal_curses.cpp and go to the loaded
// library; the variables curses keeps (stdscr, COLS, ...) are reached through
// the addresses the library gives. Included by terminal_state.h in place of
// <curses.h>; only the platform/terminal*.cpp files see it.
#pragma once

#define NCURSES_WIDECHAR 1
#include <curses.h>

// Opens the library and finds every call and variable, once; false (then and
// on every later call) when that fails, and no window can open.
bool terminal_curses_load();

// Where the loaded library keeps its variables; null before the load.
struct TerminalCursesVariables {
    WINDOW** standard_screen; // stdscr
    WINDOW** current_screen;  // curscr
    int* column_count;        // COLS
    int* line_count;          // LINES
    int* colour_count;        // COLORS
    int* pair_count;          // COLOR_PAIRS
    chtype* line_characters;  // acs_map
};

extern TerminalCursesVariables terminal_curses_variables;

// The names curses.h gives these variables, and its macros use, read the
// loaded library's own.
#undef stdscr
#undef curscr
#undef COLS
#undef LINES
#undef COLORS
#undef COLOR_PAIRS
#undef acs_map
#define stdscr (*terminal_curses_variables.standard_screen)
#define curscr (*terminal_curses_variables.current_screen)
#define COLS (*terminal_curses_variables.column_count)
#define LINES (*terminal_curses_variables.line_count)
#define COLORS (*terminal_curses_variables.colour_count)
#define COLOR_PAIRS (*terminal_curses_variables.pair_count)
#define acs_map (terminal_curses_variables.line_characters)
