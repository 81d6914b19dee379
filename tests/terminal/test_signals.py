"""Signals while the window is open (tmux): every signal that can be caught
whose default action ends the program, typed or sent, the real-time ones
among them, and every fault, ends it by that same signal with the terminal
put back (main screen, cursor shown, keypad mode off, as tmux's own flags of
the pane say, and the tty's modes as before); signals ignored at start stay
ignored; Ctrl-Z, SIGTTIN and SIGTTOU stop it with the terminal put back and
the window comes back on resume; a terminal that goes away counts as Esc;
SIGPIPE in plain output ends the program without a word."""
import concurrent.futures
import os
import signal
import sys
import time
import unittest

from tmuxcheck import (PROMPT, WAIT_SECONDS, ZIPSHOW, Pane, expected_rows, highlighted_rows,
                       list_rows, make_archive, numbered_entries, require_tmux, scratch_dir,
                       start_window, window_open)

ENTRIES = numbered_entries(30)
REPORT_END = os.path.join(os.path.dirname(os.path.abspath(__file__)), "report_end.py")

ENDING_SIGNALS = [signal.SIGINT, signal.SIGTERM, signal.SIGHUP, signal.SIGQUIT, signal.SIGPIPE,
                  signal.SIGALRM, signal.SIGUSR1, signal.SIGUSR2, signal.SIGVTALRM,
                  signal.SIGPROF, signal.SIGXCPU, signal.SIGXFSZ, signal.SIGPWR, signal.SIGSTKFLT,
                  signal.SIGIO]
REAL_TIME_SIGNALS = list(range(signal.SIGRTMIN, signal.SIGRTMAX + 1))
STOP_SIGNALS = [signal.SIGTSTP, signal.SIGTTIN, signal.SIGTTOU]
# AddressSanitizer reports these, and keeps them in that build.
SANITIZER_FAULTS = [signal.SIGSEGV, signal.SIGBUS, signal.SIGFPE]
FAULT_SIGNALS = SANITIZER_FAULTS + [signal.SIGILL, signal.SIGABRT, signal.SIGSYS, signal.SIGTRAP]

# tmux's flags of the pane: alternate screen, cursor shown, keypad mode.
WINDOW_FLAGS = (1, 0, 1)
SHELL_FLAGS = (0, 1, 0)


def signal_name(number):
    try:
        return signal.Signals(number).name
    except ValueError:
        return f"SIGRTMIN+{number - signal.SIGRTMIN}"


def setUpModule():
    require_tmux()
    global DIRECTORY
    DIRECTORY = scratch_dir()
    make_archive(DIRECTORY, "thirty.zip", ENTRIES)


def sanitizer_build():
    """The sanitizer keeps the faults in that build."""
    with open(ZIPSHOW, "rb") as program:
        return b"__asan_init" in program.read()


def signal_mask(pid, field):
    """The signals in the line `field` (SigIgn, SigCgt) of /proc/PID/status."""
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            if name == field:
                bits = int(value, 16)
                return {n for n in range(1, 65) if bits & (1 << (n - 1))}
    raise AssertionError(f"no {field} in the status of {pid}")


def read_text(path):
    """The file's text, "" while it does not exist."""
    try:
        with open(path) as file:
            return file.read()
    except FileNotFoundError:
        return ""


def stopped(pane):
    """The shell's screen is back with its job-stopped line and a prompt."""
    if pane.alternate_screen():
        return False
    rows = [row for row in pane.text() if row.strip()]
    return any("Stopped" in row for row in rows) and rows[-1].startswith(PROMPT)


class TestSignals(unittest.TestCase):
    def pane(self):
        pane = Pane(DIRECTORY)
        self.addCleanup(pane.close)
        return pane

    def wait_for_list(self, pane, top, current):
        expected = expected_rows(ENTRIES, top)
        pane.wait_until(lambda: list_rows(pane) == expected and
                        highlighted_rows(pane) == [current - top],
                        f"item {current} highlighted")

    def end_by_signal(self, how, number):
        """Opens the window, ends it by signal `number` (typed as `how`, or
        sent by kill) and checks that the program ended by that signal with
        the terminal as it was."""
        tag = f"{int(number)}-{'sent' if how == 'kill' else 'typed'}"
        pane = self.pane()
        pane.run("clear; echo before")
        pane.wait_until(lambda: pane.text()[1].startswith(PROMPT), "the prompt")
        before = pane.escaped()[:1]
        start_window(pane, "thirty.zip",
                     prefix=f"stty -g > modes-{tag}.before; {sys.executable} {REPORT_END} ",
                     suffix=f"; echo EXIT=$?; stty -g > modes-{tag}.after")
        self.wait_for_list(pane, 1, 1)
        self.assertTrue(pane.alternate_screen())
        self.assertTrue(pane.keypad_mode())
        self.assertEqual(pane.flags(), WINDOW_FLAGS)
        if how == "kill":
            os.kill(pane.zipshow_pid(), number)
        else:
            pane.keys(how)
        self.assertEqual(pane.exit_status(), 128 + number)
        self.assertIn(f"SIGNAL={int(number)}", [row.strip() for row in pane.text()])
        self.assertEqual(pane.flags(), SHELL_FLAGS)
        self.assertFalse(pane.alternate_screen())
        self.assertTrue(pane.cursor_visible())
        self.assertFalse(pane.keypad_mode())
        self.assertEqual(pane.escaped()[:1], before)
        after = os.path.join(DIRECTORY, f"modes-{tag}.after")
        pane.wait_until(lambda: read_text(after).endswith("\n"), "the modes after")
        before_modes = read_text(os.path.join(DIRECTORY, f"modes-{tag}.before"))
        self.assertEqual(read_text(after), before_modes)
        os.remove(after)

    def test_ending_signals_put_the_terminal_back(self):
        # (how the signal comes, its number): typed in the pane, or sent.
        cases = [("C-c", signal.SIGINT), ("C-\\", signal.SIGQUIT)]
        cases += [("kill", number) for number in ENDING_SIGNALS + REAL_TIME_SIGNALS]
        self.end_by_signals(cases)

    def test_faults_put_the_terminal_back(self):
        kept = SANITIZER_FAULTS if sanitizer_build() else []
        self.end_by_signals([("kill", number) for number in FAULT_SIGNALS if number not in kept])
        for number in kept:
            with self.subTest(signal=signal_name(number)):
                self.skipTest("the sanitizer keeps the faults it reports")

    def end_by_signals(self, cases):
        """end_by_signal for each (how, number), a few at once: each case has
        a tmux server and files of its own."""
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            done = [(how, number, pool.submit(self.end_by_signal, how, number))
                    for how, number in cases]
        for how, number, result in done:
            with self.subTest(how=how, signal=signal_name(number)):
                result.result()

    def test_stops_put_the_terminal_back_and_the_window_returns(self):
        # Sent by kill, each stop leaves the shell's screen as it was; on
        # resume the window is back where it was left.
        for number in STOP_SIGNALS:
            with self.subTest(signal=signal_name(number)):
                pane = self.pane()
                start_window(pane, "thirty.zip")
                pane.keys("Down", "Down")
                self.wait_for_list(pane, 1, 3)
                self.assertEqual(pane.flags(), WINDOW_FLAGS)
                os.kill(pane.zipshow_pid(), number)
                pane.wait_until(lambda: stopped(pane), f"the shell after {signal_name(number)}")
                self.assertEqual(pane.flags(), SHELL_FLAGS)
                pane.run("clear; fg; echo EXIT=$?")
                pane.wait_until(lambda: window_open(pane), "the window again")
                self.wait_for_list(pane, 1, 3)
                self.assertEqual(pane.flags(), WINDOW_FLAGS)
                pane.keys("Down")
                self.wait_for_list(pane, 1, 4)
                pane.keys("Enter")
                self.assertEqual(pane.exit_status(), 0)
                self.assertEqual(pane.flags(), SHELL_FLAGS)

    def test_signals_ignored_at_start_stay_ignored(self):
        pane = self.pane()
        ignored = [signal.SIGUSR1, signal.SIGALRM, signal.SIGPIPE, signal.SIGTERM]
        names = " ".join(number.name[3:] for number in ignored)
        pane.run(f"sh -c 'trap \"\" {names}; exec \"$ZIPSHOW\" thirty.zip'; echo EXIT=$?")
        pane.wait_until(lambda: window_open(pane), "the window")
        self.wait_for_list(pane, 1, 1)
        pid = pane.zipshow_pid()
        self.assertLessEqual(set(ignored), signal_mask(pid, "SigIgn"))
        self.assertIn(signal.SIGQUIT, signal_mask(pid, "SigCgt"))
        for number in ignored:
            os.kill(pid, number)
        pane.keys("Down")
        self.wait_for_list(pane, 1, 2)
        self.assertTrue(pane.alternate_screen())
        pane.keys("Escape")
        self.assertEqual(pane.exit_status(), 0)
        self.assertFalse(pane.alternate_screen())

    def test_suspend_and_resume(self):
        pane = self.pane()
        start_window(pane, "thirty.zip")
        pane.keys("Down", "Down", "Down")
        self.wait_for_list(pane, 1, 4)
        for _ in range(2):
            pane.keys("C-z")
            pane.wait_until(lambda: stopped(pane), "the shell after Ctrl-Z")
            self.assertTrue(pane.cursor_visible())
            pane.run("clear; fg; echo EXIT=$?")
            pane.wait_until(lambda: window_open(pane), "the window again")
            self.wait_for_list(pane, 1, 4)
            self.assertFalse(pane.cursor_visible())
        pane.keys("Down")
        self.wait_for_list(pane, 1, 5)
        pane.keys("Enter")
        self.assertEqual(pane.exit_status(), 0)
        self.assertTrue(pane.cursor_visible())

    def test_terminal_gone_counts_as_esc(self):
        # With hang-ups ignored, the program learns that the terminal went
        # away only from the read of the next key.
        pane = self.pane()
        result = os.path.join(DIRECTORY, "gone.result")
        pane.run(f"sh -c 'trap \"\" HUP; \"$ZIPSHOW\" thirty.zip; echo EXIT=$? > {result}'")
        pane.wait_until(lambda: window_open(pane), "the window")
        self.wait_for_list(pane, 1, 1)
        pane.close()
        deadline = time.monotonic() + WAIT_SECONDS
        while not read_text(result).endswith("\n"):
            self.assertLess(time.monotonic(), deadline, "zipshow did not end")
            time.sleep(0.05)
        self.assertEqual(read_text(result), "EXIT=0\n")

    def test_pipe_closed_in_plain_output(self):
        # Far more than a pipe holds, so that zipshow is still writing when
        # the reader has gone.
        pane = self.pane()
        make_archive(DIRECTORY, "many.zip", numbered_entries(10000))
        pane.run('clear; "$ZIPSHOW" -s many.zip | head -n 1; echo EXIT=${PIPESTATUS[0]}')
        self.assertEqual(pane.exit_status(), 128 + signal.SIGPIPE)
        rows = [row for row in pane.text() if row.strip()]
        self.assertEqual([row.rstrip() for row in rows[1:]], ["EXIT=141", PROMPT])
        self.assertTrue(rows[0].startswith("entry001.txt"), rows[0])


if __name__ == "__main__":
    unittest.main(verbosity=2)
