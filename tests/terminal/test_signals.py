"""Signals while the window is open (tmux): Ctrl-C, SIGTERM and SIGHUP end
the program with 128 plus the signal's number and the terminal put back;
Ctrl-Z suspends with the terminal put back and the window comes back on
resume; a terminal that goes away counts as Esc."""
import os
import signal
import time
import unittest

from tmuxcheck import (PROMPT, WAIT_SECONDS, Pane, expected_rows, highlighted_rows, list_rows,
                       make_archive, numbered_entries, require_tmux, scratch_dir, start_window, window_open)

ENTRIES = numbered_entries(30)


def setUpModule():
    require_tmux()
    global DIRECTORY
    DIRECTORY = scratch_dir()
    make_archive(DIRECTORY, "thirty.zip", ENTRIES)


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

    def test_ending_signals_put_the_terminal_back(self):
        # (how the signal comes, its number)
        cases = [
            ("Ctrl-C", signal.SIGINT),
            ("kill", signal.SIGTERM),
            ("kill", signal.SIGHUP),
            ("kill", signal.SIGINT),
        ]
        for how, number in cases:
            with self.subTest(how=how, signal=number.name):
                pane = self.pane()
                pane.run("clear; echo before")
                pane.wait_until(lambda: pane.text()[1].startswith(PROMPT), "the prompt")
                before = pane.escaped()[:1]
                start_window(pane, "thirty.zip", prefix="stty -g > modes.before; ",
                             suffix="; echo EXIT=$?; stty -g > modes.after")
                self.wait_for_list(pane, 1, 1)
                if how == "Ctrl-C":
                    pane.keys("C-c")
                else:
                    os.kill(pane.program_pid(), number)
                self.assertEqual(pane.exit_status(), 128 + number)
                self.assertFalse(pane.alternate_screen())
                self.assertTrue(pane.cursor_visible())
                self.assertEqual(pane.escaped()[:1], before)
                after = os.path.join(DIRECTORY, "modes.after")
                pane.wait_until(lambda: read_text(after).endswith("\n"), "the modes after")
                before_modes = read_text(os.path.join(DIRECTORY, "modes.before"))
                self.assertEqual(read_text(after), before_modes)
                os.remove(after)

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


if __name__ == "__main__":
    unittest.main(verbosity=2)
