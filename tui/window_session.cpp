/*
 * Shares one thread between the walk and a window: calls made from the walk open the window, take
 * keys and repaint, then return. One static session holds all state; it is reset at the beginning,
 * moved on by each look or wait, and ended either by the finishing call or, after a closing key,
 * by the early end. Each full repaint records the counts it showed, and later calls compare them
 * with the current ones to decide whether another is due.
 */
#include "tui/window_session.h"

#include "model/model.h"
#include "out/messages.h"
#include "platform/terminal.h"
#include "platform/terminal_keys.h"
#include "runtime/exit.h"
#include "screen/list_viewer.h"
#include "screen/list_viewer_keys.h"
#include "screen/text_screen.h"
#include "tui/long_window.h"
#include "tui/short_window.h"
#include "tui/window_edges.h"

#include <algorithm>
#include <string>

struct WindowSession {
    bool active;
    bool opened;
    bool closing; // closed by a key while the walk went on
    WindowSessionStart start;
    SessionSource source;
    std::int64_t began_ms;
    std::int64_t painted_ms;
    std::int64_t keys_asked_ms; // when a look last asked the keyboard
    std::uint64_t entries;
    // What the window showed when it was last brought up to date.
    std::uint64_t painted_entries;
    std::uint64_t painted_bytes;
    std::size_t painted_messages;
    ListHooks hooks;
    ListShowing showing;
};

static WindowSession session;

// Reads the reader's own counters through the pointers, which must therefore stay valid until
// another source is set. A base of 65536 with 1000 bytes in the buffer gives 66536.
static std::uint64_t bytes_read()
{
    const SessionSource& source = session.source;
    if (!source.stream || source.read_base == nullptr || source.read_end == nullptr) {
        return 0;
    }
    return *source.read_base + *source.read_end;
}

void window_session_begin(const WindowSessionStart& start)
{
    session = WindowSession{};
    session.active = true;
    session.start = start;
    // The reset above leaves the descriptor at 0, which is a valid one; -1 makes
    // window_session_wait return at once until a source is named.
    session.source = SessionSource{-1, false, nullptr, nullptr};
    session.began_ms = terminal_clock_ms();
    model_reset();
    messages_hold();
}

bool window_session_active()
{
    return session.active;
}

void window_session_source(const SessionSource& source)
{
    session.source = source;
}

// Whether the walk has moved on since the window was last brought up to date.
static bool window_behind()
{
    // Tests for a difference, not for growth, because the byte count can fall when another source
    // is named.
    return session.entries != session.painted_entries || bytes_read() != session.painted_bytes ||
           messages_held_count() != session.painted_messages;
}

// The new lines, the progress and the messages, in one sync.
static void bring_up_to_date(bool reading)
{
    session.painted_entries = session.entries;
    session.painted_bytes = bytes_read();
    session.painted_messages = messages_held_count();
    session.painted_ms = terminal_clock_ms();
    screen_begin_batch();
    list_viewer_grow(session.showing, session.hooks);
    window_edges_progress(reading, session.entries, session.painted_bytes);
    session.hooks.draw_around(session.showing);
    screen_end_batch();
}

static void open_window()
{
    const WindowSessionStart& start = session.start;
    screen_use_terminal(1);
    screen_begin_batch();
    const Rect area = start.long_form ? long_window_open(start.marks, start.long_head)
                                      : short_window_open(start.title);
    session.hooks = start.long_form ? long_window_hooks() : short_window_hooks();
    session.showing = list_viewer_open(start.list, area, 0, session.hooks);
    session.opened = true;
    // Says "reading" even when window_session_finish does the opening; that function draws again
    // with false straight after.
    bring_up_to_date(true);
    screen_end_batch();
}

static void close_window()
{
    if (session.start.long_form) {
        long_window_close();
    } else {
        short_window_close();
    }
    session.opened = false;
}

// The list keeps what fits; the lines past it are counted, not lost
// without a word.
static bool report_list_full(std::uint64_t lines_built)
{
    const std::uint64_t stored =
        session.start.long_form ? model_count() : string_list_count(session.start.list);
    // Also keeps the unsigned subtraction below from wrapping. With 70000 lines built and 65535
    // stored, 4465 are reported.
    if (lines_built <= stored) {
        return false;
    }
    message_write("list full: " + std::to_string(lines_built - stored) + " entries not shown");
    return true;
}

// The terminal put back and the messages written: the session is over.
static void end_session()
{
    // The terminal comes first, so that the held messages are written to the restored screen and
    // not over the window.
    terminal_close();
    messages_release();
    session.active = false;
}

bool window_session_closing()
{
    return session.closing;
}

// Needs an open window, which holds once window_session_closing() is true: only answer_key sets
// that, and it runs only after open_when_due has returned true. A null run_failed counts as no
// failure.
int window_session_end_early()
{
    const bool full = report_list_full(session.entries);
    close_window();
    end_session();
    show_cursor();
    const bool failed = full || (session.start.run_failed != nullptr && *session.start.run_failed);
    return failed ? exit_failure : exit_listed;
}

// One key while the walk goes on, on the list as it stands; a key that
// closes the window ends the walk.
static void answer_key()
{
    screen_begin_batch();
    // Lines added since the last repaint join first, so the key acts on the current list. The
    // painted counts stay as they are, so the edges still get their own repaint.
    list_viewer_grow(session.showing, session.hooks);
    screen_end_batch();
    // Read in a statement of its own, because key_character() must come after it and the arguments
    // of one call have no fixed order.
    const std::uint16_t key = read_key();
    if (list_viewer_key(session.showing, session.hooks, key, key_character(), false) !=
        ListOutcome::going_on) {
        session.closing = true;
    }
}

// Opens the window once its time has come; whether it is open.
static bool open_when_due(std::int64_t now)
{
    if (!session.opened && now - session.began_ms >= window_open_after_ms) {
        open_window();
    }
    return session.opened;
}

void window_session_look(std::uint64_t entries)
{
    if (!session.active || session.closing) {
        return;
    }
    session.entries = entries;
    const std::int64_t now = terminal_clock_ms();
    if (!open_when_due(now) || now - session.keys_asked_ms < window_keys_every_ms) {
        return;
    }
    session.keys_asked_ms = now;
    // No descriptor and a zero timeout: this takes only the keys already waiting, and stops at one
    // that closes the window.
    while (!session.closing && terminal_wait(-1, 0) == TerminalWait::key) {
        answer_key();
    }
    if (now - session.painted_ms >= window_paint_every_ms && window_behind()) {
        bring_up_to_date(true);
    }
}

bool window_session_remote_look()
{
    window_session_look(session.entries);
    return !session.closing;
}

bool window_session_remote()
{
    return session.active && session.source.remote;
}

bool window_session_wait(std::uint64_t entries)
{
    if (!session.active || session.source.fd < 0) {
        return true;
    }
    session.entries = entries;
    while (!session.closing) {
        const std::int64_t now = terminal_clock_ms();
        if (!open_when_due(now)) {
            // Only the stream and the time count until the window opens.
            const int left = static_cast<int>(window_open_after_ms - (now - session.began_ms));
            // At 100 ms into the session `left` is 50, so the wait ends when the window is due,
            // and the next turn of the loop opens it.
            if (terminal_wait(session.source.fd, std::max(left, 0)) == TerminalWait::source) {
                return true;
            }
            continue;
        }
        int wait_ms = -1;
        if (window_behind()) {
            const std::int64_t since = now - session.painted_ms;
            if (since >= window_paint_every_ms) {
                bring_up_to_date(true);
            } else {
                // A repaint 15 ms ago leaves 25 ms to wait; the timeout then leads round the loop
                // to the repaint. With nothing new to show, the wait stays at -1, without a limit.
                wait_ms = static_cast<int>(window_paint_every_ms - since);
            }
        }
        const TerminalWait woken = terminal_wait(session.source.fd, wait_ms);
        if (woken == TerminalWait::source) {
            return true;
        }
        if (woken == TerminalWait::key) {
            answer_key();
        }
    }
    return false;
}

bool window_session_finish(std::uint64_t lines_built, bool show)
{
    session.entries = lines_built;
    // Drops the pointers into the reader's counters before the drawing below could follow them;
    // bytes_read() gives 0 from here on.
    session.source = SessionSource{-1, false, nullptr, nullptr};
    const bool full = report_list_full(lines_built);
    if (!session.opened && show) {
        open_window();
    }
    if (session.opened) {
        bring_up_to_date(false);
        list_viewer_run(session.showing, session.hooks, false);
        close_window();
    }
    end_session();
    return full;
}
