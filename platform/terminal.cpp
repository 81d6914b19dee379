// The real terminal under the text screen's cells, ncursesw on /dev/tty: its
// opening, entering, leaving and closing. Nothing is sent to the terminal
// before the first terminal_enter; the plain output path never gets that
// far. The signals, the keys and the painting are the other
// platform/terminal_*.cpp files; the signals call back into this one by the
// close and the suspend it hands them.
#include "platform/terminal.h"

#include "platform/status.h"
#include "platform/terminal_paint.h"
#include "platform/terminal_signals.h"
#include "platform/terminal_state.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <langinfo.h>
#include <sys/ioctl.h>
#include <term.h>
#include <unistd.h>

constexpr int smallest_rows = 23;
constexpr int smallest_columns = 40;

// Reads the terminfo entry of TERM for the terminal on `fd`. setupterm only
// reads; the entry is dropped again so that newterm later starts afresh.
static void probe_terminfo(int fd)
{
    terminal.probed = 1;
    int status = 0;
    if (!terminal_curses_load() || setupterm(nullptr, fd, &status) != OK) {
        return;
    }
    // The window needs a terminal that can place its cursor.
    terminal.known_type = terminal_capability_present(tigetstr("cup")) ? 1 : 0;
    int colour_count = tigetnum("colors");
    int pair_count = tigetnum("pairs");
    bool can_set = (terminal_capability_present(tigetstr("setaf")) &&
                    terminal_capability_present(tigetstr("setab"))) ||
                   (terminal_capability_present(tigetstr("setf")) &&
                    terminal_capability_present(tigetstr("setb")));
    terminal.colours = colour_count >= 8 && pair_count > 0 && can_set ? 1 : 0;
    del_curterm(set_curterm(nullptr));
}

static Result<std::FILE*> open_tty()
{
    std::FILE* tty = std::fopen("/dev/tty", "r+");
    if (tty == nullptr) {
        return result_failed<std::FILE*>(Status{errno != 0 ? errno : ENXIO});
    }
    return result_ok(tty);
}

// Whether the terminal on `tty` can show the window: a known type that can
// place the cursor, at least smallest_rows x smallest_columns.
static Status window_fits(std::FILE* tty)
{
    if (!terminal.probed) {
        probe_terminfo(fileno(tty));
    }
    struct winsize size;
    std::memset(&size, 0, sizeof(size));
    bool fits = ioctl(fileno(tty), TIOCGWINSZ, &size) == 0 && size.ws_row >= smallest_rows &&
                size.ws_col >= smallest_columns;
    return terminal.known_type && fits ? status_ok : status_no_window;
}

// The locale's characters, which curses draws in, and whether the user has
// asked for no colours.
static void take_environment()
{
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    terminal.utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0 ? 1 : 0;
    const char* no_colour = std::getenv("NO_COLOR");
    terminal.no_colour = no_colour != nullptr && no_colour[0] != '\0' ? 1 : 0;
}

// tputs' output when curses is not sending.
static int put_tty_byte(int byte)
{
    return std::fputc(byte, terminal.tty);
}

// The cursor's move to the start of `row`, after endwin, which leaves it on
// the last row.
static void move_cursor_after_leaving(int row)
{
    const char* move = tigetstr("cup");
    if (terminal_capability_present(move) && terminal.tty != nullptr) {
        tputs(tiparm(move, row, 0), 1, put_tty_byte);
        std::fflush(terminal.tty);
    }
}

// A sequence of our own, sent at once: curses has no call that adds bytes to
// its output.
static void send_now(const char* sequence)
{
    if (terminal.tty != nullptr) {
        tputs(sequence, 1, put_tty_byte);
        std::fflush(terminal.tty);
    }
}

// What the window mode adds to curses' own modes, as it is entered.
static void window_modes_on()
{
    if (terminal.alternate_screen) {
        send_now(terminal_wheel_as_keys_on);
    }
}

// Whether the painted rows can be blanked one by one: a clear of the whole
// screen would keep them in the scrollback of a terminal that saves what a
// clear takes away.
static bool rows_erasable()
{
    return terminal_capability_present(tigetstr("cup")) &&
           terminal_capability_present(tigetstr("el")) && terminal.tty != nullptr;
}

// After endwin, in plain attributes: each painted row erased to its end.
static void erase_painted_rows(int rows)
{
    const char* plain = tigetstr("sgr0");
    if (terminal_capability_present(plain)) {
        tputs(plain, 1, put_tty_byte);
    }
    for (int row = 0; row < rows; ++row) {
        tputs(tiparm(tigetstr("cup"), row, 0), 1, put_tty_byte);
        tputs(tigetstr("el"), 1, put_tty_byte);
    }
}

// Leaves the alternate screen (or clears the painted rows where there is
// none) and puts the signal handlers back; the record stays open. Without an
// alternate screen the shell's text under the window is gone: the painted
// rows are erased instead, one by one where the terminal can, and the shell
// goes on below them.
static void leave_window_mode()
{
    int next_row = std::min(terminal.rows_used, LINES - 1);
    const bool row_by_row = !terminal.alternate_screen && rows_erasable();
    if (terminal.alternate_screen) {
        send_now(terminal_wheel_as_keys_off);
    } else if (!row_by_row) {
        werase(stdscr);
        wmove(stdscr, next_row, 0);
        wnoutrefresh(stdscr);
        doupdate();
    }
    endwin();
    if (row_by_row) {
        erase_painted_rows(std::min(terminal.rows_used, LINES));
    }
    if (!terminal.alternate_screen) {
        move_cursor_after_leaving(next_row);
    }
    terminal_signals_restore();
    terminal.entered = 0;
}

// Ctrl-Z: the terminal is put back, the process stops, and on resuming the
// window comes back as it was.
static void suspend_window()
{
    leave_window_mode();
    terminal_signals_stop();
    terminal_signals_install();
    terminal.entered = 1;
    flushinp();
    window_modes_on();
    terminal_repaint_all();
}

static Status start_curses()
{
    terminal_signals_on_signal(terminal_close, suspend_window);
    terminal_signals_save(fileno(terminal.tty));
    terminal.curses_screen = newterm(nullptr, terminal.tty, terminal.tty);
    if (terminal.curses_screen == nullptr) {
        return status_no_window;
    }
    terminal.started = 1;
    terminal.alternate_screen = terminal_capability_present(tigetstr("smcup")) &&
                                        terminal_capability_present(tigetstr("rmcup"))
                                    ? 1
                                    : 0;
    terminal_signals_prepare_reset(fileno(terminal.tty));
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(terminal_escape_delay_ms);
    // With NO_COLOR curses starts no colours at all: even its default pair
    // would send white on black.
    if (terminal.colours && !terminal.no_colour && has_colors() && start_color() == OK) {
        terminal.bright_by_colour = COLORS >= 16 ? 1 : 0;
        terminal.next_pair = 1;
        // The cells' white on black, the screen around the short window,
        // is then the terminal's own colours: a light theme shows there.
        terminal.default_colours = use_default_colors() == OK ? 1 : 0;
    } else {
        terminal.colours = 0;
    }
    // Until it has once come back from endwin, curses sends its output after
    // every cursor move, a write a row: left at once, it comes back at the
    // first update, which follows now, and each update leaves in one write.
    // Not without an alternate screen, where endwin would clear the shell's
    // last row.
    if (terminal.alternate_screen) {
        endwin();
        // endwin turned the keypad's codes off, and the return does not turn
        // them on before the next key is read: arrows sent before would not
        // read as keys.
        keypad(stdscr, TRUE);
    }
    return status_ok;
}

std::uint16_t terminal_open()
{
    if (terminal.opened || terminal.closed) {
        return terminal.opened && !terminal.closed ? 1 : 0;
    }
    if (!isatty(STDOUT_FILENO)) {
        return 0;
    }
    Result<std::FILE*> tty = open_tty();
    if (!tty.ok()) {
        return 0;
    }
    if (!window_fits(tty.value).ok()) {
        std::fclose(tty.value);
        return 0;
    }
    terminal.tty = tty.value;
    terminal.opened = 1;
    take_environment();
    return 1;
}

std::uint16_t terminal_utf8()
{
    return terminal.utf8;
}

std::uint16_t terminal_no_colour()
{
    return terminal.no_colour;
}

std::int64_t terminal_clock_ms()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::uint16_t terminal_has_colours()
{
    if (!terminal.probed) {
        if (!isatty(STDOUT_FILENO)) {
            return 1;
        }
        probe_terminfo(STDOUT_FILENO);
    }
    return terminal.known_type ? terminal.colours : 1;
}

void terminal_enter(const TerminalCells& cells)
{
    if (!terminal.opened || terminal.closed) {
        return;
    }
    terminal_copy_cells(terminal.cells, cells);
    terminal.have_cells = 1;
    if (!terminal.started && !start_curses().ok()) {
        return;
    }
    if (!terminal.entered) {
        terminal_signals_install();
        terminal.entered = 1;
        window_modes_on();
        terminal_repaint_all();
        return;
    }
    terminal_paint(cells);
    terminal_update();
}

void terminal_show(const TerminalCells& cells, int cursor_row, int cursor_column,
                   std::uint16_t cursor_shown)
{
    if (!terminal.entered) {
        return;
    }
    terminal_act_on_signal();
    terminal_copy_cells(terminal.cells, cells);
    terminal.cursor_row = cursor_row;
    terminal.cursor_column = cursor_column;
    terminal.cursor_shown = cursor_shown;
    terminal_paint(cells);
    terminal_update();
}

void terminal_leave()
{
    if (!terminal.entered) {
        return;
    }
    terminal_act_on_signal();
    leave_window_mode();
    // A signal noted while leaving, before the handlers were put back.
    terminal_act_on_signal();
}

// vidputs' output when only curses' record of the attributes is to change.
static int send_nothing(int byte)
{
    return byte;
}

void terminal_redraw()
{
    if (!terminal.entered) {
        return;
    }
    // Curses takes the attributes for those it last sent, and another
    // program may have left others: told that reverse video is on (nothing
    // is sent), its next update turns every attribute off before it clears
    // the screen, within its one write.
    vidputs(A_REVERSE, send_nothing);
    clearok(curscr, TRUE);
}

void terminal_close()
{
    if (terminal.closed) {
        return;
    }
    terminal.closed = 1;
    if (terminal.entered) {
        leave_window_mode();
    }
    terminal_signals_restore();
    if (terminal.started) {
        delscreen(terminal.curses_screen);
        terminal.curses_screen = nullptr;
    }
    if (terminal.tty != nullptr) {
        std::fclose(terminal.tty);
        terminal.tty = nullptr;
    }
    terminal_act_on_signal();
}

void terminal_beep()
{
    if (terminal.entered) {
        beep();
    } else if (terminal.opened && !terminal.closed) {
        std::fputc('\a', terminal.tty);
        std::fflush(terminal.tty);
    }
}

void terminal_size(int* row_count, int* column_count)
{
    *row_count = terminal_rows;
    *column_count = terminal_columns;
    if (!terminal.opened || terminal.closed) {
        return;
    }
    // The tty knows a new size before curses has taken its resize.
    struct winsize size;
    std::memset(&size, 0, sizeof(size));
    if (ioctl(fileno(terminal.tty), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
        *row_count = size.ws_row;
        *column_count = size.ws_col;
    } else if (terminal.started) {
        *row_count = LINES;
        *column_count = COLS;
    }
}
