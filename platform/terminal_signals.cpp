// The real terminal's signals. While the window is shown, an ending signal
// (every one that can be caught whose default action ends the program, the
// real-time ones among them) and a stop (Ctrl-Z, SIGTTIN, SIGTTOU) are only
// noted by the handler; the key loop and the terminal's operations act on
// the note, putting the terminal back and then ending the program by the
// same signal, or stopping it and painting the window anew once it goes on.
// A fault cannot wait for them: its handler writes the prepared reset and
// gives the signal its default action.
#include "platform/terminal_signals.h"

#include "platform/os.h"
#include "platform/terminal_state.h"

#include <cstring>
#include <term.h>
#include <termios.h>
#include <unistd.h>

enum class SignalUse : std::uint8_t { none, ending, stop, fault };

struct HandledSignal {
    int number;
    SignalUse use;
};

// Beside these, SIGRTMIN to SIGRTMAX end the program (the C library tells
// their range only at run time). SIGKILL and SIGSTOP cannot be caught.
constexpr HandledSignal handled_signals[] = {
    {SIGINT, SignalUse::ending},  {SIGTERM, SignalUse::ending},   {SIGHUP, SignalUse::ending},
    {SIGQUIT, SignalUse::ending}, {SIGPIPE, SignalUse::ending},   {SIGALRM, SignalUse::ending},
    {SIGUSR1, SignalUse::ending}, {SIGUSR2, SignalUse::ending},   {SIGVTALRM, SignalUse::ending},
    {SIGPROF, SignalUse::ending}, {SIGXCPU, SignalUse::ending},   {SIGXFSZ, SignalUse::ending},
    {SIGPWR, SignalUse::ending},  {SIGSTKFLT, SignalUse::ending}, {SIGIO, SignalUse::ending},
    {SIGTSTP, SignalUse::stop},   {SIGTTIN, SignalUse::stop},     {SIGTTOU, SignalUse::stop},
    {SIGSEGV, SignalUse::fault},  {SIGBUS, SignalUse::fault},     {SIGFPE, SignalUse::fault},
    {SIGILL, SignalUse::fault},   {SIGABRT, SignalUse::fault},    {SIGSYS, SignalUse::fault},
    {SIGTRAP, SignalUse::fault},
};

#ifdef ZIPSHOW_SANITIZED
// The faults that AddressSanitizer reports stay with it, so that its reports
// are not lost; it runs its handler on a stack of its own.
static bool kept_by_sanitizer(int number)
{
    return number == SIGSEGV || number == SIGBUS || number == SIGFPE;
}
constexpr bool own_fault_stack = false;
#else
static bool kept_by_sanitizer(int)
{
    return false;
}
constexpr bool own_fault_stack = true;
#endif

// The reset written from a fault's handler: alternate scroll mode off, and
// capabilities that undo window mode, expanded (padding included) once while
// curses starts.
constexpr const char* reset_capabilities[] = {"sgr0", "rmkx", "cnorm", "rmcup"};
constexpr std::size_t reset_size = 256;
constexpr std::size_t fault_stack_size = 64 * 1024;

// The actions the program was started with, by signal number, what a
// fault's handler uses, made ready beforehand (the handler may only write
// bytes and set modes), and what acting on a noted signal calls back.
struct TerminalSignals {
    void (*close)();
    void (*suspend)();
    int stopping; // the stop being acted on, for terminal_signals_stop
    SignalUse uses[NSIG];
    struct sigaction original_actions[NSIG];
    std::uint16_t handlers_saved;
    int reset_fd;
    std::size_t reset_length;
    char reset_bytes[reset_size];
    struct termios shell_modes; // the tty's modes before curses changed them
    std::uint16_t have_modes;
    std::uint16_t stack_set;
    alignas(16) std::uint8_t stack[fault_stack_size]; // a stack overflow has none left
};

static TerminalSignals signals;

static SignalUse use_of(int number)
{
    for (const HandledSignal& handled : handled_signals) {
        if (handled.number == number) {
            return handled.use;
        }
    }
    return number >= SIGRTMIN && number <= SIGRTMAX ? SignalUse::ending : SignalUse::none;
}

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
    while (done < signals.reset_length) {
        ssize_t written =
            write(signals.reset_fd, signals.reset_bytes + done, signals.reset_length - done);
        if (written <= 0) {
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    if (signals.have_modes) {
        tcsetattr(signals.reset_fd, TCSANOW, &signals.shell_modes);
    }
    raise(number);
}

// tputs' output: the expanded capability goes into the prepared reset.
static int add_reset_byte(int byte)
{
    if (signals.reset_length < reset_size) {
        signals.reset_bytes[signals.reset_length++] = static_cast<char>(byte);
    }
    return byte;
}

void terminal_signals_on_signal(void (*close)(), void (*suspend)())
{
    signals.close = close;
    signals.suspend = suspend;
}

void terminal_signals_save(int tty_fd)
{
    for (int number = 1; number < NSIG; ++number) {
        signals.uses[number] = use_of(number);
        if (signals.uses[number] != SignalUse::none) {
            sigaction(number, nullptr, &signals.original_actions[number]);
        }
    }
    signals.handlers_saved = 1;
    signals.have_modes = tcgetattr(tty_fd, &signals.shell_modes) == 0 ? 1 : 0;
}

void terminal_signals_prepare_reset(int tty_fd)
{
    signals.reset_fd = tty_fd;
    signals.reset_length = 0;
    if (terminal.alternate_screen) {
        for (const char* at = terminal_wheel_as_keys_off; *at != '\0'; ++at) {
            add_reset_byte(*at);
        }
    }
    for (const char* name : reset_capabilities) {
        const char* sequence = tigetstr(name);
        if (terminal_capability_present(sequence)) {
            tputs(sequence, 1, add_reset_byte);
        }
    }
}

void terminal_signals_add_noted(sigset_t* set)
{
    for (int number = 1; number < NSIG; ++number) {
        const SignalUse use = use_of(number);
        if (use == SignalUse::ending || use == SignalUse::stop) {
            sigaddset(set, number);
        }
    }
}

// The fault handler's own stack, set once.
static void set_fault_stack()
{
    if (!own_fault_stack || signals.stack_set) {
        return;
    }
    stack_t stack;
    std::memset(&stack, 0, sizeof(stack));
    stack.ss_sp = signals.stack;
    stack.ss_size = sizeof(signals.stack);
    signals.stack_set = sigaltstack(&stack, nullptr) == 0 ? 1 : 0;
}

// Without SA_RESTART, so that a signal ends the blocking read of a key. A
// signal the program was started with ignored stays ignored.
void terminal_signals_install()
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
    set_fault_stack();
    for (int number = 1; number < NSIG; ++number) {
        const SignalUse use = signals.uses[number];
        if (use == SignalUse::none || signals.original_actions[number].sa_handler == SIG_IGN) {
            continue;
        }
        if (use != SignalUse::fault) {
            sigaction(number, &noting, nullptr);
        } else if (!kept_by_sanitizer(number)) {
            sigaction(number, &resetting, nullptr);
        }
    }
}

void terminal_signals_restore()
{
    if (!signals.handlers_saved) {
        return;
    }
    for (int number = 1; number < NSIG; ++number) {
        if (signals.uses[number] != SignalUse::none) {
            sigaction(number, &signals.original_actions[number], nullptr);
        }
    }
}

// Gives `number` its default action and lets it in: the caller raises it.
static void take_default_action(int number)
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
}

// Ends the process by `number` with its default action, so that the parent
// sees the signal (and a core dump where one is due).
[[noreturn]] static void end_by_signal(int number)
{
    take_default_action(number);
    raise(number);
    platform_exit(128 + number);
}

void terminal_signals_stop()
{
    const int number = signals.stopping != 0 ? signals.stopping : SIGTSTP;
    take_default_action(number);
    raise(number);
}

// Ctrl-Z, SIGTTIN or SIGTTOU: the suspend handed over puts the terminal
// back, stops the process by that signal (terminal_signals_stop) and brings
// the window back once it goes on. Meanwhile SIGTTOU is ignored: leaving
// from the background sets the tty's modes, which would stop the process
// once more before the signal does; putting the saved actions back, the
// leaving ends that.
static void stop_by_signal(int number)
{
    struct sigaction ignoring;
    std::memset(&ignoring, 0, sizeof(ignoring));
    ignoring.sa_handler = SIG_IGN;
    sigemptyset(&ignoring.sa_mask);
    sigaction(SIGTTOU, &ignoring, nullptr);
    signals.stopping = number;
    signals.suspend();
    signals.stopping = 0;
}

// A stop noted as the window closes is dropped.
void terminal_act_on_signal()
{
    int number = terminal.caught_signal;
    if (number == 0) {
        return;
    }
    terminal.caught_signal = 0;
    const SignalUse use = number > 0 && number < NSIG ? signals.uses[number] : SignalUse::none;
    if (use == SignalUse::ending) {
        if (signals.close != nullptr) {
            signals.close();
        }
        end_by_signal(number);
    }
    if (use == SignalUse::stop && terminal.entered && signals.suspend != nullptr) {
        stop_by_signal(number);
    }
}
