// The real terminal under the text screen's cells: ncursesw on /dev/tty.
// Nothing is sent to the terminal before the first terminal_enter; the plain
// output path never gets that far. term.h defines every terminfo capability
// name as a macro, so names such as `lines` or `columns` are avoided here.
#include "platform/terminal.h"

#include "platform/glyphs.h"
#include "platform/keys.h"
#include "platform/os.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

// term.h names the terminfo strings of keys key_up, key_f1 and so on; here
// those names are the key codes of platform/keys.h.
#undef key_backspace
#undef key_enter
#undef key_home
#undef key_up
#undef key_left
#undef key_right
#undef key_end
#undef key_down
#undef key_f1
#undef key_f2
#undef key_f3
#undef key_f4
#undef key_f5
#undef key_f6
#undef key_f7
#undef key_f8
#undef key_f9
#undef key_f10
#undef key_f11
#undef key_f12

constexpr int smallest_rows = 23;
constexpr int smallest_columns = 40;
constexpr int escape_delay_ms = 25;
constexpr int longest_sequence = 32;

// What a signal does while the window is shown. An ending signal (every one
// whose default action ends the program) and Ctrl-Z are only noted by the
// handler; the key loop puts the terminal back and then ends the program by
// the same signal, or stops it. A fault cannot wait for the key loop: its
// handler writes the prepared reset and gives the signal its default action.
enum class SignalUse : std::uint8_t { ending, suspend, fault };

struct HandledSignal {
    int number;
    SignalUse use;
};

constexpr HandledSignal handled_signals[] = {
    {SIGINT, SignalUse::ending},  {SIGTERM, SignalUse::ending},   {SIGHUP, SignalUse::ending},
    {SIGQUIT, SignalUse::ending}, {SIGPIPE, SignalUse::ending},   {SIGALRM, SignalUse::ending},
    {SIGUSR1, SignalUse::ending}, {SIGUSR2, SignalUse::ending},   {SIGVTALRM, SignalUse::ending},
    {SIGPROF, SignalUse::ending}, {SIGXCPU, SignalUse::ending},   {SIGXFSZ, SignalUse::ending},
    {SIGPWR, SignalUse::ending},  {SIGSTKFLT, SignalUse::ending}, {SIGTSTP, SignalUse::suspend},
    {SIGSEGV, SignalUse::fault},  {SIGBUS, SignalUse::fault},     {SIGFPE, SignalUse::fault},
    {SIGILL, SignalUse::fault},   {SIGABRT, SignalUse::fault},    {SIGSYS, SignalUse::fault},
    {SIGTRAP, SignalUse::fault},
};
constexpr int handled_count = sizeof(handled_signals) / sizeof(handled_signals[0]);

#ifdef ZIPSHOW_SANITIZED
// The sanitizer keeps the faults, so that its reports are not lost.
constexpr bool faults_reset_terminal = false;
#else
constexpr bool faults_reset_terminal = true;
#endif

// The reset written from a fault's handler: capabilities that undo window
// mode, expanded (padding included) once while entering.
constexpr const char* reset_capabilities[] = {"sgr0", "rmkx", "cnorm", "rmcup"};
constexpr std::size_t reset_size = 256;
constexpr std::size_t fault_stack_size = 64 * 1024;

struct KeyBinding {
    int curses_key;
    std::uint16_t code;
};

// Curses key codes and the codes the PC keyboard gives: 0x8000 plus the scan
// code. The keypad's corner keys stand for Home, PgUp, End and PgDn.
constexpr KeyBinding key_bindings[] = {
    {KEY_UP, key_up},           {KEY_DOWN, key_down},     {KEY_PPAGE, key_page_up},
    {KEY_NPAGE, key_page_down}, {KEY_HOME, key_home},     {KEY_END, key_end},
    {KEY_A1, key_home},         {KEY_A3, key_page_up},    {KEY_B2, key_keypad_centre},
    {KEY_C1, key_end},          {KEY_C3, key_page_down},  {KEY_LEFT, key_left},
    {KEY_RIGHT, key_right},     {KEY_IC, key_insert},     {KEY_DC, key_delete},
    {KEY_ENTER, key_enter},     {KEY_F(1), key_f1},       {KEY_F(2), key_f2},
    {KEY_F(3), key_f3},         {KEY_F(4), key_f4},       {KEY_F(5), key_f5},
    {KEY_F(6), key_f6},         {KEY_F(7), key_f7},       {KEY_F(8), key_f8},
    {KEY_F(9), key_f9},         {KEY_F(10), key_f10},     {KEY_F(11), key_f11},
    {KEY_F(12), key_f12},       {KEY_BTAB, key_back_tab}, {KEY_BACKSPACE, key_backspace},
};

// Attribute colour bits are blue (1), green (2), red (4); curses numbers its
// colours red (1), green (2), blue (4).
constexpr short curses_colour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// Line directions of the code page 437 line characters 0xB3-0xDA, for a
// locale without UTF-8, where they come from the terminal's line-drawing
// set (which has single lines only).
constexpr std::uint8_t line_up = 1;
constexpr std::uint8_t line_down = 2;
constexpr std::uint8_t line_left = 4;
constexpr std::uint8_t line_right = 8;
constexpr std::uint8_t first_line_character = 0xB3;
constexpr std::uint8_t last_line_character = 0xDA;
constexpr std::uint8_t U = line_up, D = line_down, L = line_left, R = line_right;
constexpr std::uint8_t line_directions[last_line_character - first_line_character + 1] = {
    U | D,     U | D | L,     U | D | L,     U | D | L,     L | D,     // B3-B7
    L | D,     U | D | L,     U | D,         L | D,         L | U,     // B8-BC
    L | U,     L | U,         L | D,         U | R,         L | R | U, // BD-C1
    L | R | D, U | D | R,     L | R,         U | D | L | R, U | D | R, // C2-C6
    U | D | R, U | R,         R | D,         L | R | U,     L | R | D, // C7-CB
    U | D | R, L | R,         U | D | L | R, L | R | U,     L | R | U, // CC-D0
    L | R | D, L | R | D,     U | R,         U | R,         R | D,     // D1-D5
    R | D,     U | D | L | R, U | D | L | R, L | U,         R | D,     // D6-DA
};

struct Terminal {
    std::uint16_t probed;           // terminfo read once
    std::uint16_t known_type;       // TERM names an entry that can place the cursor
    std::uint16_t colours;          // the terminal has colours
    std::uint16_t opened;           // terminal_open succeeded
    std::uint16_t closed;           // terminal_close ran
    std::uint16_t started;          // newterm done
    std::uint16_t entered;          // window mode (alternate screen) on
    std::uint16_t utf8;             // the locale's characters are UTF-8
    std::uint16_t bright_by_colour; // 16 colours: bright is colours 8-15
    std::uint16_t have_cells;
    std::uint16_t key_pending;
    std::uint16_t pending_code;
    std::uint16_t handlers_saved;
    std::uint16_t failed_reads;     // blocking reads in a row that gave nothing
    std::uint16_t resized;          // a resize was taken (and repainted)
    std::uint16_t alternate_screen; // the terminal has one (smcup and rmcup)
    int rows_used;                  // rows of the terminal the window has painted
    int cursor_row;
    int cursor_column;
    std::uint16_t cursor_shown;
    int next_pair;
    short pairs[16 * 8]; // colour pair of foreground * 8 + background; 0 none yet
    std::FILE* tty;
    SCREEN* curses_screen;
    struct sigaction original_actions[handled_count];
    volatile std::sig_atomic_t caught_signal;
    TerminalCells cells; // as last shown, for repainting
    int painted_rows;    // the size of the cells last painted
    int painted_columns;
};

static Terminal terminal;

// What a fault's handler uses, made ready while entering: the handler may
// only write bytes and set modes.
struct FaultReset {
    int fd;
    std::size_t length;
    char bytes[reset_size];
    struct termios shell_modes; // the tty's modes before curses changed them
    std::uint16_t have_modes;
    std::uint16_t stack_set;
    alignas(16) std::uint8_t stack[fault_stack_size]; // a stack overflow has none left
};

static FaultReset fault_reset;

static void note_signal(int number)
{
    terminal.caught_signal = number;
}

// Undoes window mode as far as is safe after a fault (write, tcsetattr and
// sigaction may be called from a handler), then lets the fault take its
// default action.
static void reset_after_fault(int number)
{
    struct sigaction default_action {
    };
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(number, &default_action, nullptr);
    std::size_t done = 0;
    while (done < fault_reset.length) {
        ssize_t written =
            write(fault_reset.fd, fault_reset.bytes + done, fault_reset.length - done);
        if (written <= 0) {
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    if (fault_reset.have_modes) {
        tcsetattr(fault_reset.fd, TCSANOW, &fault_reset.shell_modes);
    }
    raise(number);
}

// tputs' output: the expanded capability goes into the prepared reset.
static int add_reset_byte(int byte)
{
    if (fault_reset.length < reset_size) {
        fault_reset.bytes[fault_reset.length++] = static_cast<char>(byte);
    }
    return byte;
}

// tigetstr gives (char*)-1 for a name that is no string capability.
static bool present(const char* capability)
{
    return capability != nullptr && capability != reinterpret_cast<const char*>(-1);
}

// Reads the terminfo entry of TERM for the terminal on `fd`. setupterm only
// reads; the entry is dropped again so that newterm later starts afresh.
static void probe_terminfo(int fd)
{
    terminal.probed = 1;
    int status = 0;
    if (setupterm(nullptr, fd, &status) != OK) {
        return;
    }
    // The window needs a terminal that can place its cursor.
    terminal.known_type = present(tigetstr("cup")) ? 1 : 0;
    int colour_count = tigetnum("colors");
    int pair_count = tigetnum("pairs");
    char* foreground = tigetstr("setaf");
    char* background = tigetstr("setab");
    char* old_foreground = tigetstr("setf");
    char* old_background = tigetstr("setb");
    bool can_set = (present(foreground) && present(background)) ||
                   (present(old_foreground) && present(old_background));
    terminal.colours = colour_count >= 8 && pair_count > 0 && can_set ? 1 : 0;
    del_curterm(cur_term);
}

static bool is_ending_signal(int number)
{
    for (const HandledSignal& handled : handled_signals) {
        if (handled.number == number) {
            return handled.use == SignalUse::ending;
        }
    }
    return false;
}

static void save_signal_actions()
{
    for (int k = 0; k < handled_count; ++k) {
        sigaction(handled_signals[k].number, nullptr, &terminal.original_actions[k]);
    }
    terminal.handlers_saved = 1;
}

// The signals the key loop acts on: held back while it looks at its flag.
static void add_noted_signals(sigset_t* set)
{
    for (const HandledSignal& handled : handled_signals) {
        if (handled.use != SignalUse::fault) {
            sigaddset(set, handled.number);
        }
    }
}

// Without SA_RESTART, so that a signal ends the blocking read of a key. A
// signal the program was started with ignored stays ignored.
static void install_signal_handlers()
{
    struct sigaction noting;
    std::memset(&noting, 0, sizeof(noting));
    noting.sa_handler = note_signal;
    sigemptyset(&noting.sa_mask);
    noting.sa_flags = 0;
    struct sigaction resetting;
    std::memset(&resetting, 0, sizeof(resetting));
    resetting.sa_handler = reset_after_fault;
    sigemptyset(&resetting.sa_mask);
    resetting.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    if (faults_reset_terminal && !fault_reset.stack_set) {
        stack_t stack;
        std::memset(&stack, 0, sizeof(stack));
        stack.ss_sp = fault_reset.stack;
        stack.ss_size = sizeof(fault_reset.stack);
        fault_reset.stack_set = sigaltstack(&stack, nullptr) == 0 ? 1 : 0;
    }
    for (int k = 0; k < handled_count; ++k) {
        if (terminal.original_actions[k].sa_handler == SIG_IGN) {
            continue;
        }
        if (handled_signals[k].use != SignalUse::fault) {
            sigaction(handled_signals[k].number, &noting, nullptr);
        } else if (faults_reset_terminal) {
            sigaction(handled_signals[k].number, &resetting, nullptr);
        }
    }
}

static void restore_signal_handlers()
{
    if (!terminal.handlers_saved) {
        return;
    }
    for (int k = 0; k < handled_count; ++k) {
        sigaction(handled_signals[k].number, &terminal.original_actions[k], nullptr);
    }
}

// The reset a fault's handler writes, and the modes it sets: made while
// entering, when terminfo is at hand and the tty still has the shell's modes.
static void prepare_fault_reset()
{
    fault_reset.fd = fileno(terminal.tty);
    fault_reset.length = 0;
    for (const char* name : reset_capabilities) {
        const char* sequence = tigetstr(name);
        if (present(sequence)) {
            tputs(sequence, 1, add_reset_byte);
        }
    }
}

// Ends the process by `number` with its default action, so that the parent
// sees the signal (and a core dump where one is due).
[[noreturn]] static void end_by_signal(int number)
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(number, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, number);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(number);
    platform_exit(128 + number);
}

static short colour_pair(short foreground, short background)
{
    int index = foreground * 8 + background;
    if (terminal.pairs[index] == 0 && terminal.next_pair < COLOR_PAIRS) {
        if (init_pair(static_cast<short>(terminal.next_pair), foreground, background) == OK) {
            terminal.pairs[index] = static_cast<short>(terminal.next_pair);
        }
        ++terminal.next_pair;
    }
    return terminal.pairs[index];
}

// The curses attributes and colour pair of a cell attribute.
static void cell_style(std::uint8_t attribute, attr_t* style, short* pair)
{
    bool bright = (attribute & 0x08) != 0;
    int background = (attribute >> 4) & 0x07;
    *style = (attribute & 0x80) != 0 ? A_BLINK : A_NORMAL;
    *pair = 0;
    if (!terminal.colours) {
        // A monochrome display: any background shows as reverse video.
        if (background != 0) {
            *style |= A_REVERSE;
        }
        if (bright) {
            *style |= A_BOLD;
        }
        return;
    }
    short foreground = curses_colour[attribute & 0x07];
    if (bright) {
        if (terminal.bright_by_colour) {
            foreground = static_cast<short>(foreground + 8);
        } else {
            *style |= A_BOLD;
        }
    }
    *pair = colour_pair(foreground, curses_colour[background]);
}

// The terminal's line-drawing character for a line character of code page
// 437, or 0 when `byte` is none.
static chtype line_drawing(std::uint8_t byte)
{
    if (byte < first_line_character || byte > last_line_character) {
        return 0;
    }
    switch (line_directions[byte - first_line_character]) {
    case U | D:
        return ACS_VLINE;
    case L | R:
        return ACS_HLINE;
    case R | D:
        return ACS_ULCORNER;
    case L | D:
        return ACS_URCORNER;
    case U | R:
        return ACS_LLCORNER;
    case L | U:
        return ACS_LRCORNER;
    case U | D | R:
        return ACS_LTEE;
    case U | D | L:
        return ACS_RTEE;
    case L | R | D:
        return ACS_TTEE;
    case L | R | U:
        return ACS_BTEE;
    default:
        return ACS_PLUS;
    }
}

static void cell_glyph(std::uint8_t byte, std::uint8_t attribute, cchar_t* out)
{
    attr_t style = A_NORMAL;
    short pair = 0;
    cell_style(attribute, &style, &pair);
    wchar_t shape[2] = {L' ', L'\0'};
    char32_t code = glyph_code_point(byte);
    if (code >= 0x20 && code < 0x7F) {
        shape[0] = static_cast<wchar_t>(code);
    } else if (terminal.utf8) {
        // A glyph the terminal would not draw one column wide would shift
        // the rest of the row.
        shape[0] = wcwidth(static_cast<wchar_t>(code)) == 1 ? static_cast<wchar_t>(code) : L'?';
    } else if (chtype line = line_drawing(byte); line != 0) {
        shape[0] = static_cast<wchar_t>(line & A_CHARTEXT);
        style |= line & A_ATTRIBUTES;
    } else if (code != U' ' && code != U'\u00A0') {
        shape[0] = L'?';
    }
    setcchar(out, shape, style, pair, nullptr);
}

// Writes the cells into curses' screen, clipped to the terminal's size. When
// the cells' size has changed, what lay outside them goes first.
static void paint(const TerminalCells& cells)
{
    if (cells.height != terminal.painted_rows || cells.width != terminal.painted_columns) {
        werase(stdscr);
        terminal.painted_rows = cells.height;
        terminal.painted_columns = cells.width;
    }
    int shown_rows = std::min(LINES, cells.height);
    int shown_columns = std::min(COLS, cells.width);
    cchar_t row_glyphs[terminal_max_columns];
    for (int row = 0; row < shown_rows; ++row) {
        for (int column = 0; column < shown_columns; ++column) {
            int cell = (row * cells.width + column) * 2;
            cell_glyph(cells.bytes[cell], cells.bytes[cell + 1], &row_glyphs[column]);
        }
        mvwadd_wchnstr(stdscr, row, 0, row_glyphs, shown_columns);
    }
    terminal.rows_used = std::max(terminal.rows_used, shown_rows);
}

// Sends what changed since the last update, with the cursor where it
// belongs; a cursor off the terminal is hidden.
static void update()
{
    bool on_screen = terminal.cursor_row >= 0 && terminal.cursor_row < LINES &&
                     terminal.cursor_column >= 0 && terminal.cursor_column < COLS;
    bool visible = terminal.cursor_shown && on_screen;
    if (on_screen) {
        wmove(stdscr, terminal.cursor_row, terminal.cursor_column);
    }
    wnoutrefresh(stdscr);
    if (!visible) {
        curs_set(0);
    }
    doupdate();
    if (visible) {
        curs_set(1);
    }
}

static void repaint_all()
{
    werase(stdscr);
    if (terminal.have_cells) {
        paint(terminal.cells);
    }
    clearok(curscr, TRUE);
    update();
}

static bool start_curses()
{
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    terminal.utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0 ? 1 : 0;
    save_signal_actions();
    fault_reset.have_modes = tcgetattr(fileno(terminal.tty), &fault_reset.shell_modes) == 0 ? 1 : 0;
    terminal.curses_screen = newterm(nullptr, terminal.tty, terminal.tty);
    if (terminal.curses_screen == nullptr) {
        return false;
    }
    terminal.started = 1;
    terminal.alternate_screen = present(tigetstr("smcup")) && present(tigetstr("rmcup")) ? 1 : 0;
    prepare_fault_reset();
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(escape_delay_ms);
    if (terminal.colours && has_colors() && start_color() == OK) {
        terminal.bright_by_colour = COLORS >= 16 ? 1 : 0;
        terminal.next_pair = 1;
    } else {
        terminal.colours = 0;
    }
    return true;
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
    if (present(move) && terminal.tty != nullptr) {
        tputs(tiparm(move, row, 0), 1, put_tty_byte);
        std::fflush(terminal.tty);
    }
}

// Without an alternate screen the shell's text under the window is gone:
// the painted rows are cleared instead, and the shell goes on below them.
static void leave_window_mode()
{
    int next_row = std::min(terminal.rows_used, LINES - 1);
    if (!terminal.alternate_screen) {
        werase(stdscr);
        wmove(stdscr, next_row, 0);
        wnoutrefresh(stdscr);
        doupdate();
    }
    endwin();
    if (!terminal.alternate_screen) {
        move_cursor_after_leaving(next_row);
    }
    restore_signal_handlers();
    terminal.entered = 0;
}

// Ctrl-Z: the terminal is put back, the process stops, and on resuming the
// window comes back as it was.
static void suspend()
{
    leave_window_mode();
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);
    install_signal_handlers();
    terminal.entered = 1;
    flushinp();
    repaint_all();
}

// Acts on a signal noted since the last look: an ending signal puts the
// terminal back and ends the process by the same signal. Ctrl-Z noted as
// the window closes is dropped.
static void act_on_signal()
{
    int number = terminal.caught_signal;
    if (number == 0) {
        return;
    }
    terminal.caught_signal = 0;
    if (is_ending_signal(number)) {
        terminal_close();
        end_by_signal(number);
    }
    if (number == SIGTSTP && terminal.entered) {
        suspend();
    }
}

// The code of a typed character: its byte, or its code page 437 byte when
// the locale's character is one of those glyphs.
static std::uint16_t character_code(wint_t character)
{
    if (character == 0) {
        return key_ctrl_at;
    }
    if (character == '\r' || character == '\n') {
        return key_enter;
    }
    if (character < 0x80) {
        return static_cast<std::uint16_t>(character);
    }
    if (!terminal.utf8) {
        return character <= 0xFF ? static_cast<std::uint16_t>(character) : key_other;
    }
    const std::uint8_t byte = glyph_upper_byte(static_cast<char32_t>(character));
    return byte != 0 ? byte : key_other;
}

static std::uint16_t function_key_code(wint_t key)
{
    for (const KeyBinding& binding : key_bindings) {
        if (binding.curses_key == static_cast<int>(key)) {
            return binding.code;
        }
    }
    return key_other;
}

enum class Fetch : std::uint8_t { key, function_key, nothing, end_of_input };

// One read from curses within `wait_ms` (-1: no limit).
static Fetch fetch(int wait_ms, wint_t* got)
{
    wtimeout(stdscr, wait_ms);
    errno = 0;
    int kind = wget_wch(stdscr, got);
    if (kind == KEY_CODE_YES || kind == OK) {
        terminal.failed_reads = 0;
        return kind == OK ? Fetch::key : Fetch::function_key;
    }
    // curses keeps the failure of a read that a signal cut short and gives
    // it once more on the next call; a terminal that is gone fails every
    // time.
    if (wait_ms < 0 && errno != EINTR && terminal.caught_signal == 0 &&
        ++terminal.failed_reads >= 2) {
        return Fetch::end_of_input;
    }
    return Fetch::nothing;
}

// After an Esc that curses matched to no key: when more bytes follow within
// the escape delay, the rest of the sequence is taken whole as one other
// key (a CSI sequence up to its final byte, SS3 and one byte, or Esc and
// one character, as Alt sends it).
static std::uint16_t escape_or_sequence()
{
    wint_t next = 0;
    Fetch fetched = fetch(escape_delay_ms, &next);
    if (fetched == Fetch::nothing) {
        return key_esc;
    }
    if (fetched == Fetch::key && next == '[') {
        for (int k = 0; k < longest_sequence; ++k) {
            if (fetch(escape_delay_ms, &next) != Fetch::key) {
                break;
            }
            if (next >= 0x40 && next <= 0x7E) {
                break;
            }
            if (next < 0x20 || next > 0x3F) {
                break;
            }
        }
    } else if (fetched == Fetch::key && next == 'O') {
        fetch(escape_delay_ms, &next);
    }
    return key_other;
}

// One key within `wait_ms`; 0 when none came. A resize repaints the cells
// and gives key_resize.
static std::uint16_t next_key(int wait_ms)
{
    wint_t got = 0;
    switch (fetch(wait_ms, &got)) {
    case Fetch::key:
        return got == key_esc ? escape_or_sequence() : character_code(got);
    case Fetch::function_key:
        if (got == KEY_RESIZE) {
            terminal.resized = 1;
            repaint_all();
            return key_resize;
        }
        return function_key_code(got);
    case Fetch::nothing:
        return 0;
    case Fetch::end_of_input:
        return key_esc;
    }
    return 0;
}

std::uint16_t terminal_open()
{
    if (terminal.opened || terminal.closed) {
        return terminal.opened && !terminal.closed ? 1 : 0;
    }
    if (!isatty(STDOUT_FILENO)) {
        return 0;
    }
    std::FILE* tty = std::fopen("/dev/tty", "r+");
    if (tty == nullptr) {
        return 0;
    }
    if (!terminal.probed) {
        probe_terminfo(fileno(tty));
    }
    struct winsize size;
    std::memset(&size, 0, sizeof(size));
    bool fits = ioctl(fileno(tty), TIOCGWINSZ, &size) == 0 && size.ws_row >= smallest_rows &&
                size.ws_col >= smallest_columns;
    if (!terminal.known_type || !fits) {
        std::fclose(tty);
        return 0;
    }
    terminal.tty = tty;
    terminal.opened = 1;
    std::atexit(terminal_close);
    return 1;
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
    if (!terminal.started && !start_curses()) {
        return;
    }
    if (!terminal.entered) {
        install_signal_handlers();
        terminal.entered = 1;
        repaint_all();
        return;
    }
    paint(cells);
    update();
}

void terminal_show(const TerminalCells& cells, int cursor_row, int cursor_column,
                   std::uint16_t cursor_shown)
{
    if (!terminal.entered) {
        return;
    }
    act_on_signal();
    terminal_copy_cells(terminal.cells, cells);
    terminal.cursor_row = cursor_row;
    terminal.cursor_column = cursor_column;
    terminal.cursor_shown = cursor_shown;
    paint(cells);
    update();
}

void terminal_leave()
{
    if (!terminal.entered) {
        return;
    }
    act_on_signal();
    leave_window_mode();
    // A signal noted while leaving, before the handlers were put back.
    act_on_signal();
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
    restore_signal_handlers();
    if (terminal.started) {
        delscreen(terminal.curses_screen);
        terminal.curses_screen = nullptr;
    }
    if (terminal.tty != nullptr) {
        std::fclose(terminal.tty);
        terminal.tty = nullptr;
    }
    act_on_signal();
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

// Waits for the next key (a resize gives its code), or returns 0 for a signal to be
// looked at. The handled signals and the resize are held back while the
// signal flag and curses' own buffer are looked at, and let in only while
// waiting for input, so that one arriving just before the wait still ends it.
static std::uint16_t wait_for_key()
{
    sigset_t held;
    sigemptyset(&held);
    add_noted_signals(&held);
    sigaddset(&held, SIGWINCH);
    sigset_t open_mask;
    sigprocmask(SIG_BLOCK, &held, &open_mask);
    std::uint16_t code = 0;
    terminal.resized = 0;
    if (terminal.caught_signal == 0) {
        code = next_key(0);
    }
    // After a resize curses may hold more input of its own: look again.
    bool wait = code == 0 && !terminal.resized && terminal.caught_signal == 0 && terminal.entered;
    int ready = 0;
    if (wait) {
        pollfd input = {fileno(terminal.tty), POLLIN, 0};
        ready = ppoll(&input, 1, nullptr, &open_mask);
    }
    bool interrupted = ready < 0 && errno == EINTR;
    sigprocmask(SIG_SETMASK, &open_mask, nullptr);
    // Input is there, so the read does not block; a terminal that went away
    // reads as a failure, which fetch counts.
    if (wait && !interrupted && terminal.caught_signal == 0) {
        code = next_key(-1);
    }
    return code;
}

std::uint16_t terminal_read_key()
{
    if (terminal.key_pending) {
        terminal.key_pending = 0;
        return terminal.pending_code;
    }
    for (;;) {
        act_on_signal();
        if (!terminal.entered) {
            return key_esc;
        }
        std::uint16_t code = wait_for_key();
        if (code != 0) {
            act_on_signal();
            return code;
        }
    }
}

std::uint16_t terminal_key_waiting()
{
    if (terminal.key_pending) {
        return terminal.pending_code;
    }
    act_on_signal();
    if (!terminal.entered) {
        return key_esc;
    }
    std::uint16_t code = next_key(0);
    if (code != 0) {
        terminal.key_pending = 1;
        terminal.pending_code = code;
    }
    return code;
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
