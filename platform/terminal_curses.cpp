// Curses loaded on demand: the library's calls as the terminal makes them,
// each passed to the function found in the loaded library. The build names
// the library (ZIPSHOW_CURSES_LIBRARY, its soname as CMake found it).
#include "platform/terminal_curses.h"

#include <cstdarg>
#include <dlfcn.h>
#include <term.h>

#ifndef ZIPSHOW_CURSES_LIBRARY
// Used only when the build names none. It has to be a wide-character curses: wadd_wch and wget_wch
// are looked up by name, and one missing name fails the whole load.
#define ZIPSHOW_CURSES_LIBRARY "libncursesw.so.6"
#endif

// Every call the terminal makes, typed by its declaration in the headers.
// clang-format off
#define CURSES_CALLS(X)                                                                            \
    X(beep) X(cbreak) X(clearok) X(curs_set) X(del_curterm) X(delscreen) X(doupdate) X(endwin)     \
    X(flushinp) X(has_colors) X(init_pair) X(keypad) X(newterm) X(noecho) X(nonl) X(set_curterm)   \
    X(set_escdelay) X(setcchar) X(setupterm) X(start_color) X(tigetnum) X(tigetstr) X(tiparm)      \
    X(tputs) X(use_default_colors) X(vidputs) X(wadd_wch) X(wadd_wchnstr) X(werase) X(wget_wch)    \
    X(wmove) X(wnoutrefresh) X(wtimeout)
// clang-format on

struct CursesLibrary {
    // Set before the load is tried, so a failed load is not tried again.
    bool tried;
    bool loaded;
// One pointer per call, with the type its header declares. The :: is needed because the member has
// the same name as the function. A name added to CURSES_CALLS gets its field and its lookup here,
// but its forwarding function must be written by hand.
#define CURSES_FIELD(name) decltype(&::name) name;
    CURSES_CALLS(CURSES_FIELD)
#undef CURSES_FIELD
};

static CursesLibrary curses;

TerminalCursesVariables terminal_curses_variables;

// T comes from the field passed in, so one cast serves functions and variables alike; a missing
// name stores null.
template <typename T> static bool find(void* library, const char* name, T* into)
{
    *into = reinterpret_cast<T>(dlsym(library, name));
    return *into != nullptr;
}

// The library and what the terminal takes from it; a failed load leaves
// nothing half found.
static bool load_library()
{
    // RTLD_NOW makes unresolved symbols fail here rather than at some later call. RTLD_LOCAL keeps
    // the library's names out of the global scope, where this file defines functions of the same
    // names.
    void* library = dlopen(ZIPSHOW_CURSES_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return false;
    }
    bool found = true;
// The lookup stands left of &&, so it runs even after an earlier name was missing.
#define CURSES_FIND(name) found = find(library, #name, &curses.name) && found;
    CURSES_CALLS(CURSES_FIND)
#undef CURSES_FIND
    TerminalCursesVariables& at = terminal_curses_variables;
    // Names are given as strings because stdscr, LINES and the others are macros here that read
    // through this very record.
    found = find(library, "stdscr", &at.standard_screen) &&
            find(library, "curscr", &at.current_screen) &&
            find(library, "COLS", &at.column_count) && find(library, "LINES", &at.line_count) &&
            find(library, "COLORS", &at.colour_count) &&
            find(library, "COLOR_PAIRS", &at.pair_count) &&
            find(library, "acs_map", &at.line_characters) && found;
    if (!found) {
        // These addresses point into the library and must not outlive the dlclose.
        terminal_curses_variables = TerminalCursesVariables{};
        dlclose(library);
    }
    // On success the handle is never closed, as every pointer found leads into the library.
    return found;
}

bool terminal_curses_load()
{
    if (!curses.tried) {
        curses.tried = true;
        curses.loaded = load_library();
    }
    return curses.loaded;
}

// The calls, in the order of CURSES_CALLS. The terminal makes none before a
// successful terminal_curses_load.
int beep()
{
    return curses.beep();
}
int cbreak()
{
    return curses.cbreak();
}
int clearok(WINDOW* window, bool on)
{
    return curses.clearok(window, on);
}
int curs_set(int visibility)
{
    return curses.curs_set(visibility);
}
int del_curterm(TERMINAL* entry)
{
    return curses.del_curterm(entry);
}
void delscreen(SCREEN* screen)
{
    curses.delscreen(screen);
}
int doupdate()
{
    return curses.doupdate();
}
int endwin()
{
    return curses.endwin();
}
int flushinp()
{
    return curses.flushinp();
}
bool has_colors()
{
    return curses.has_colors();
}
int init_pair(NCURSES_PAIRS_T pair, NCURSES_COLOR_T foreground, NCURSES_COLOR_T background)
{
    return curses.init_pair(pair, foreground, background);
}
int keypad(WINDOW* window, bool on)
{
    return curses.keypad(window, on);
}
SCREEN* newterm(const char* type, FILE* out, FILE* in)
{
    return curses.newterm(type, out, in);
}
int noecho()
{
    return curses.noecho();
}
int nonl()
{
    return curses.nonl();
}
// Returns the entry that was current, which is how probe_terminfo gets the one to delete.
TERMINAL* set_curterm(TERMINAL* entry)
{
    return curses.set_curterm(entry);
}
int set_escdelay(int milliseconds)
{
    return curses.set_escdelay(milliseconds);
}
int setcchar(cchar_t* out, const wchar_t* characters, const attr_t style, NCURSES_PAIRS_T pair,
             const void* options)
{
    return curses.setcchar(out, characters, style, pair, options);
}
int setupterm(const char* type, int fd, int* status)
{
    return curses.setupterm(type, fd, status);
}
int start_color()
{
    return curses.start_color();
}
int tigetnum(const char* name)
{
    return curses.tigetnum(name);
}
// Gives null for an absent capability but (char*)-1 for a name that is no string capability, so a
// null test alone is not enough.
char* tigetstr(const char* name)
{
    return curses.tigetstr(name);
}

// The terminal passes numbers only: as many as the capability's highest
// %p1-%p9 names, each an int.
char* tiparm(const char* capability, ...)
{
    // The highest parameter number counts, not how many times parameters appear: a cup string with
    // %p1 and %p2 gives 2, so row and column are read. The caller must pass at least that many
    // ints, since reading more is undefined.
    int count = 0;
    // Stopping when at[1] is the terminator keeps the read of at[2] within the string.
    for (const char* at = capability; at[0] != '\0' && at[1] != '\0'; ++at) {
        if (at[0] == '%' && at[1] == 'p' && at[2] >= '1' && at[2] <= '9' && at[2] - '0' > count) {
            count = at[2] - '0';
        }
    }
    int numbers[9] = {};
    va_list arguments;
    va_start(arguments, capability);
    for (int k = 0; k < count; ++k) {
        numbers[k] = va_arg(arguments, int);
    }
    va_end(arguments);
    // A va_list cannot be handed on to a variadic function, so all nine go each time; those the
    // capability does not name stay 0 and are ignored.
    return curses.tiparm(capability, numbers[0], numbers[1], numbers[2], numbers[3], numbers[4],
                         numbers[5], numbers[6], numbers[7], numbers[8]);
}

int tputs(const char* sequence, int lines_affected, int (*put)(int))
{
    return curses.tputs(sequence, lines_affected, put);
}
int use_default_colors()
{
    return curses.use_default_colors();
}
int vidputs(chtype attributes, int (*put)(int))
{
    return curses.vidputs(attributes, put);
}
int wadd_wch(WINDOW* window, const cchar_t* cell)
{
    return curses.wadd_wch(window, cell);
}

int wadd_wchnstr(WINDOW* window, const cchar_t* cells, int count)
{
    return curses.wadd_wchnstr(window, cells, count);
}
int werase(WINDOW* window)
{
    return curses.werase(window);
}
// The result tells a character (OK) from a key code (KEY_CODE_YES), as their values can overlap.
// Nothing here touches errno, which fetch reads after a failure.
int wget_wch(WINDOW* window, wint_t* key)
{
    return curses.wget_wch(window, key);
}
int wmove(WINDOW* window, int row, int column)
{
    return curses.wmove(window, row, column);
}
int wnoutrefresh(WINDOW* window)
{
    return curses.wnoutrefresh(window);
}
// Negative blocks, 0 returns at once. The setting stays with the window, so fetch sets it before
// each read.
void wtimeout(WINDOW* window, int milliseconds)
{
    curses.wtimeout(window, milliseconds);
}
