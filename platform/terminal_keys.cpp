// The real terminal's keys: curses' characters and key codes become the
// 16-bit codes of platform/keys.h, with the typed character beside them.
// Waiting for a key (or for a key and a source together) is where the
// signals noted by the handlers are acted on, and where a resize repaints.
#include "platform/terminal_keys.h"

#include "platform/glyphs.h"
#include "platform/terminal_paint.h"
#include "platform/terminal_signals.h"
#include "platform/terminal_state.h"

#include <cerrno>
#include <ctime>
#include <poll.h>

// The longest escape sequence taken whole as one other key.
constexpr int longest_sequence = 32;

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

struct TerminalKeys {
    std::uint16_t key_pending; // terminal_key_waiting read a key that is still to come
    std::uint16_t pending_code;
    char32_t pending_character;
    char32_t character;         // of the key last fetched or read
    std::uint16_t failed_reads; // blocking reads in a row that gave nothing
    std::uint16_t resized;      // a resize was taken (and repainted)
    std::uint16_t maybe_held;   // curses may hold input read ahead, which poll cannot see
};

static TerminalKeys keys;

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
        keys.failed_reads = 0;
        return kind == OK ? Fetch::key : Fetch::function_key;
    }
    // curses keeps the failure of a read that a signal cut short and gives
    // it once more on the next call; a terminal that is gone fails every
    // time.
    if (wait_ms < 0 && errno != EINTR && terminal.caught_signal == 0 && ++keys.failed_reads >= 2) {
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
    Fetch fetched = fetch(terminal_escape_delay_ms, &next);
    if (fetched == Fetch::nothing) {
        return key_esc;
    }
    if (fetched == Fetch::key && next == '[') {
        for (int k = 0; k < longest_sequence; ++k) {
            if (fetch(terminal_escape_delay_ms, &next) != Fetch::key) {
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
        fetch(terminal_escape_delay_ms, &next);
    }
    return key_other;
}

// One key within `wait_ms`; 0 when none came. A resize repaints the cells
// and gives key_resize.
static std::uint16_t next_key(int wait_ms)
{
    wint_t got = 0;
    keys.character = 0;
    const Fetch fetched = fetch(wait_ms, &got);
    keys.maybe_held = fetched == Fetch::key || fetched == Fetch::function_key ? 1 : 0;
    switch (fetched) {
    case Fetch::key:
        if (got == key_esc) {
            return escape_or_sequence();
        }
        if (got >= 0x20 && got != 0x7F && !(got >= 0x80 && got < 0xA0)) {
            keys.character = static_cast<char32_t>(got);
        }
        return character_code(got);
    case Fetch::function_key:
        if (got == KEY_RESIZE) {
            keys.resized = 1;
            terminal_repaint_all();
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

// Holds back the handled signals and the resize, and stores the mask they
// were held from in *open_mask: the wait lets them in again with it.
static void hold_waking_signals(sigset_t* open_mask)
{
    sigset_t held;
    sigemptyset(&held);
    terminal_signals_add_noted(&held);
    sigaddset(&held, SIGWINCH);
    sigprocmask(SIG_BLOCK, &held, open_mask);
}

// Waits for the next key (a resize gives its code), or returns 0 for a signal to be
// looked at. The handled signals and the resize are held back while the
// signal flag and curses' own buffer are looked at, and let in only while
// waiting for input, so that one arriving just before the wait still ends it.
static std::uint16_t wait_for_key()
{
    sigset_t open_mask;
    hold_waking_signals(&open_mask);
    std::uint16_t code = 0;
    keys.resized = 0;
    if (terminal.caught_signal == 0) {
        code = next_key(0);
    }
    // After a resize curses may hold more input of its own: look again.
    bool wait = code == 0 && !keys.resized && terminal.caught_signal == 0 && terminal.entered;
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
    if (keys.key_pending) {
        keys.key_pending = 0;
        keys.character = keys.pending_character;
        return keys.pending_code;
    }
    for (;;) {
        terminal_act_on_signal();
        if (!terminal.entered) {
            return key_esc;
        }
        std::uint16_t code = wait_for_key();
        if (code != 0) {
            terminal_act_on_signal();
            return code;
        }
    }
}

// A key from curses without waiting, kept to be read; 0 when none.
static std::uint16_t take_waiting_key()
{
    std::uint16_t code = next_key(0);
    if (code != 0) {
        keys.key_pending = 1;
        keys.pending_code = code;
        keys.pending_character = keys.character;
    }
    return code;
}

std::uint16_t terminal_key_waiting()
{
    if (keys.key_pending) {
        return keys.pending_code;
    }
    terminal_act_on_signal();
    if (!terminal.entered) {
        return key_esc;
    }
    return take_waiting_key();
}

char32_t terminal_key_character()
{
    return keys.key_pending ? keys.pending_character : keys.character;
}

// The descriptors to poll: the tty while the window mode is on, the source
// when there is one.
static int poll_set(int source_fd, pollfd* set)
{
    int count = 0;
    if (terminal.entered) {
        set[count++] = pollfd{fileno(terminal.tty), POLLIN, 0};
    }
    if (source_fd >= 0) {
        set[count++] = pollfd{source_fd, POLLIN, 0};
    }
    return count;
}

// As wait_for_key, the handled signals are let in only during the poll.
TerminalWait terminal_wait(int source_fd, int timeout_ms)
{
    terminal_act_on_signal();
    if (keys.key_pending || (terminal.entered && keys.maybe_held && take_waiting_key() != 0)) {
        return TerminalWait::key;
    }
    sigset_t open_mask;
    hold_waking_signals(&open_mask);
    pollfd set[2];
    const int count = poll_set(source_fd, set);
    int ready = 0;
    if (terminal.caught_signal == 0) {
        timespec limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
        ready =
            ppoll(set, static_cast<nfds_t>(count), timeout_ms < 0 ? nullptr : &limit, &open_mask);
    }
    sigprocmask(SIG_SETMASK, &open_mask, nullptr);
    terminal_act_on_signal();
    if (ready <= 0) {
        return TerminalWait::timeout;
    }
    const bool key_ready = terminal.entered && set[0].revents != 0;
    return key_ready ? TerminalWait::key : TerminalWait::source;
}
