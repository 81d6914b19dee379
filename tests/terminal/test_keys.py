"""The window's keys and manners on a real terminal (tmux): the paging keys
of less and a number before g or G in both windows; Ctrl-L sending the
screen anew over what another program wrote; the keys' box on ? in pages
inside the short window; the prompt's cursor, history and long text; the
mouse wheel's alternate scroll mode on while the window is open and off on
every way out (the bytes sent, logged); the screen around the short window
in the terminal's own colours; a search's match underlined where reverse
video marks the current row."""
import os
import re
import signal
import subprocess
import sys
import unittest

from tmuxcheck import (BLACK, BLUE, CYAN, LIST_COLUMN, LIST_ROWS, LIST_TOP, LIST_WIDTH, ZIPSHOW,
                       Pane, long_window_open, make_archive, numbered_entries, parse_cells,
                       require_tmux, scratch_dir, window_open)

ENTRIES = numbered_entries(60)
SLOW_ZIP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "slow_zip.py")
REPORT_END = os.path.join(os.path.dirname(os.path.abspath(__file__)), "report_end.py")
ENTRY = re.compile(r"entry(\d{3})\.txt")
EDGE_ROW = 22


def setUpModule():
    require_tmux()
    global DIRECTORY
    DIRECTORY = scratch_dir()
    make_archive(DIRECTORY, "sixty.zip", ENTRIES)
    with open(os.path.join(DIRECTORY, "sixty.zip"), "rb") as archive:
        data = archive.read()
    with open(os.path.join(DIRECTORY, "cut.zip"), "wb") as archive:
        archive.write(data[:data.index(b"PK\x01\x02")])


def sanitizer_build():
    """The sanitizer keeps the faults in that build."""
    with open(ZIPSHOW, "rb") as program:
        return b"__asan_init" in program.read()


class Form:
    """Where a window's list is: the short window's fixed rows, or the long
    window's at 80 x 25 (the terminal less its frame and blank row)."""

    def __init__(self, option, top, rows, width):
        self.option, self.top, self.rows, self.width = option, top, rows, width

    def start(self, pane):
        pane.run(f'"$ZIPSHOW" {self.option} sixty.zip; echo EXIT=$?')
        if self.option:
            pane.wait_until(lambda: long_window_open(pane, 80, 25), "the long window")
        else:
            pane.wait_until(lambda: window_open(pane), "the window")

    def state(self, pane):
        """The entry on the list's first row and the one highlighted."""
        cells = pane.cells()
        first = current = None
        for k in range(self.rows):
            row = cells[self.top + k][LIST_COLUMN:LIST_COLUMN + self.width]
            match = ENTRY.search("".join(c.char for c in row))
            if match and k == 0:
                first = int(match.group(1))
            if match and row and all(c.fg == BLACK and c.bg == CYAN for c in row):
                current = int(match.group(1))
        return first, current


SHORT = Form("", LIST_TOP, LIST_ROWS, LIST_WIDTH)
LONG = Form("-l", 2, 22, 78)


class ListKeys(unittest.TestCase):
    def pane(self):
        pane = Pane(DIRECTORY, 80, 25)
        self.addCleanup(pane.close)
        return pane

    def test_less_paging_keys_and_a_number_before_g(self):
        for form in (SHORT, LONG):
            with self.subTest(form=form.option or "short"):
                pane = self.pane()
                form.start(pane)
                rows, count = form.rows, len(ENTRIES)
                half, last_top = rows // 2, count - rows + 1
                # (keys, entry on the first row, entry highlighted), one after
                # the other.
                steps = [
                    (["C-f"], 1 + rows, 1 + rows),
                    (["C-b"], 1, 1),
                    (["C-d"], 1 + half, 1 + half),
                    (["C-d"], 1 + 2 * half, 1 + 2 * half),
                    (["C-u"], 1 + half, 1 + half),
                    (["4", "5", "g"], last_top, 45),
                    (["7", "G"], 7, 7),
                    (["9", "G"], 7, 9),  # shown already: the rows stay
                    (["G"], last_top, count),
                    (["3", "j", "g"], 1, 1),  # another key drops the number
                ]
                for keys, first, current in steps:
                    pane.keys(*keys)
                    pane.wait_until(lambda: form.state(pane) == (first, current),
                                    f"entry {first} first and {current} highlighted after {keys}")
                pane.keys("Enter")
                self.assertEqual(pane.exit_status(), 0)

    def test_ctrl_l_takes_away_what_another_program_wrote(self):
        # What the terminal's entry says turns the attributes off and clears.
        plain, clear = (subprocess.run(["tput", "-T", "screen-256color", name],
                                       capture_output=True, check=True).stdout
                        for name in ("sgr0", "clear"))
        for form in (SHORT, LONG):
            with self.subTest(form=form.option or "short"):
                pane = self.pane()
                form.start(pane)
                pane.keys("Down")
                pane.wait_until(lambda: form.state(pane) == (1, 2), "entry 2 highlighted")
                before = pane.text()
                log = os.path.join(DIRECTORY, f"redraw{form.option}.log")
                pane.log_output(log)
                # Text, a red background left on, and a line feed, as a job
                # in the background may write them.
                pane.write_to_terminal("\x1b[5;5HJUNK FROM A JOB\x1b[41m\r\n")
                pane.wait_until(lambda: any("JUNK" in row for row in pane.text()), "the junk")
                pane.keys("C-l")
                pane.wait_until(lambda: pane.text() == before, "the window as it was")
                pane.tmux("pipe-pane")
                with open(log, "rb") as logged:
                    written = logged.read()
                # The screen is cleared in plain attributes, not the red left.
                self.assertIn(plain + clear, written)
                pane.keys("Down")
                pane.wait_until(lambda: form.state(pane) == (1, 3), "entry 3 highlighted")
                pane.keys("q")
                self.assertEqual(pane.exit_status(), 0)

    def box_text(self, pane):
        return "\n".join(row[1:39] for row in pane.text()[LIST_TOP:LIST_TOP + LIST_ROWS])

    def test_the_keys_box_in_two_pages_inside_the_short_window(self):
        pane = self.pane()
        SHORT.start(pane)
        pane.keys("?")
        pane.wait_until(lambda: "1/2, Space: next" in self.box_text(pane), "the box's page 1")
        first = self.box_text(pane)
        pane.keys("Space")
        pane.wait_until(lambda: "2/2, b: back" in self.box_text(pane), "the box's page 2")
        second = self.box_text(pane)
        for keys in ("Up, k / Down, j", "PgUp, b, Ctrl-B", "PgDn, Space, Ctrl-F",
                     "Ctrl-U / Ctrl-D", "Home, g / End, G", "N g or N G", "/ text Enter",
                     "n / N", "& text Enter", "Left, Right, Home, End", "Up / Down",
                     "Backspace / Delete", "Ctrl-W / Ctrl-U", "Esc", "Ctrl-L", "F1, ?",
                     "Enter, Esc, q, Q"):
            self.assertIn(keys, first + second)
        # Inside the frame, which stands whole around it.
        rows = pane.text()
        for row in range(1, 22):
            self.assertEqual((rows[row][0], rows[row][39]), ("║", "║"), row)
        self.assertTrue(rows[22].startswith("╚") and rows[22][39] == "╝")
        self.assertEqual(rows[LIST_TOP][1], "┌")
        self.assertEqual(rows[LIST_TOP][38], "┐")
        # Esc takes the box away, not the window.
        pane.keys("Escape")
        pane.wait_until(lambda: SHORT.state(pane) == (1, 1), "the list again")
        self.assertTrue(window_open(pane))
        pane.keys("q")
        self.assertEqual(pane.exit_status(), 0)

    def test_the_long_window_shows_every_key_at_once_and_h_stays_left(self):
        pane = self.pane()
        LONG.start(pane)
        pane.keys("?")
        pane.wait_until(lambda: any("Left, h / Right, l" in row for row in pane.text()),
                        "the box")
        shown = "\n".join(pane.text())
        self.assertIn("Enter, Esc, q, Q", shown)
        self.assertNotIn("Space: next", shown)
        pane.keys("Down")
        pane.wait_until(lambda: LONG.state(pane) == (1, 1), "the box closed, nothing moved")
        pane.keys("h")
        pane.keys("Down")
        pane.wait_until(lambda: LONG.state(pane) == (1, 2), "entry 2 highlighted")
        self.assertNotIn("Ctrl-L", "\n".join(pane.text()))
        pane.keys("q")
        self.assertEqual(pane.exit_status(), 0)


class Prompt(unittest.TestCase):
    def setUp(self):
        self.pane = Pane(DIRECTORY, 80, 25)
        self.addCleanup(self.pane.close)
        SHORT.start(self.pane)

    def edge(self):
        return self.pane.text()[EDGE_ROW][:40]

    def wait_for_edge(self, text, cursor_column):
        """The prompt on the edge from its third column, and the cursor in
        the column given on the edge's row."""
        expected = "╚══" + text + "═" * (36 - len(text)) + "╝"
        self.pane.wait_until(lambda: self.edge() == expected and
                             self.pane.cursor_position() == (cursor_column, EDGE_ROW),
                             f"{text!r} on the edge, the cursor in column {cursor_column}")

    def test_cursor_history_and_a_long_text(self):
        pane = self.pane
        pane.type("/ntry045")
        self.wait_for_edge("/ntry045", 11)
        pane.keys("Home")
        self.wait_for_edge("/ntry045", 4)
        pane.type("e")
        pane.keys("Right", "Right", "Left")
        self.wait_for_edge("/entry045", 6)
        pane.keys("Enter")
        pane.wait_until(lambda: SHORT.state(pane) == (26, 45), "entry 45 found")
        # The filter's prompt brings back the search's text; Ctrl-W takes
        # its last word.
        pane.type("&")
        pane.keys("Up")
        self.wait_for_edge("&entry045", 12)
        pane.keys("C-w")
        self.wait_for_edge("&", 4)
        pane.keys("Escape")
        pane.wait_until(lambda: self.edge() == "╚" + "═" * 38 + "╝", "the plain edge")
        self.assertTrue(window_open(pane))
        # A text longer than the edge: the "/" stays, "…" stands for the
        # start, the end and the cursor are in view.
        pane.type("/" + "abcdefghij" * 4 + "END")
        self.wait_for_edge("/…" + ("abcdefghij" * 4 + "END")[-31:], 36)
        pane.keys("Left", "Left", "Left")
        self.wait_for_edge("/…" + ("abcdefghij" * 4 + "END")[-31:], 33)
        pane.keys("Escape")
        pane.wait_until(lambda: self.edge() == "╚" + "═" * 38 + "╝", "the plain edge")
        pane.keys("q")
        self.assertEqual(pane.exit_status(), 0)


WHEEL_ON, WHEEL_OFF = "\x1b[?1007h", "\x1b[?1007l"
# Mouse reporting, any of its kinds and encodings.
MOUSE_REPORTING = re.compile(r"\x1b\[\?(?:9|100[0-6]|1015|1016)h")


class WheelMode(unittest.TestCase):
    """Alternate scroll mode (the wheel as Up and Down) while the window is
    open, off again on every way out; mouse reporting never on."""

    def sent(self, run, then, status):
        pane = Pane(DIRECTORY, 80, 25)
        self.addCleanup(pane.close)
        log = os.path.join(DIRECTORY, f"pane-{self.id()}-{len(os.listdir(DIRECTORY))}.log")
        pane.log_output(log)
        pane.run(run)
        pane.wait_until(lambda: window_open(pane) or long_window_open(pane, 80, 25),
                        "the window")
        then(pane)
        self.assertEqual(pane.exit_status(), status)
        pane.tmux("pipe-pane")
        with open(log, "rb") as logged:
            written = logged.read().decode("utf-8", "replace")
        self.assertFalse(MOUSE_REPORTING.search(written), written)
        return re.findall(r"\x1b\[\?1007[hl]", written)

    def test_on_while_open_and_off_on_every_way_out(self):
        def signal_to(number):
            return lambda pane: os.kill(pane.zipshow_pid(), number)

        def key(*names):
            return lambda pane: pane.keys(*names)

        cases = [
            ("q", '"$ZIPSHOW" sixty.zip; echo EXIT=$?', key("q"), 0),
            ("Esc in -l", '"$ZIPSHOW" -l sixty.zip; echo EXIT=$?', key("Escape"), 0),
            ("an archive cut off", '"$ZIPSHOW" cut.zip; echo EXIT=$?', key("Enter"), 2),
            ("SIGTERM", f'"{sys.executable}" {REPORT_END} "$ZIPSHOW" sixty.zip; echo EXIT=$?',
             signal_to(signal.SIGTERM), 128 + signal.SIGTERM),
            ("Ctrl-C", f'"{sys.executable}" {REPORT_END} "$ZIPSHOW" sixty.zip; echo EXIT=$?',
             key("C-c"), 128 + signal.SIGINT),
        ]
        if not sanitizer_build():
            cases.append(("SIGSEGV",
                          f'"{sys.executable}" {REPORT_END} "$ZIPSHOW" sixty.zip; echo EXIT=$?',
                          signal_to(signal.SIGSEGV), 128 + signal.SIGSEGV))
        for name, run, then, status in cases:
            with self.subTest(way_out=name):
                self.assertEqual(self.sent(run, then, status), [WHEEL_ON, WHEEL_OFF])

    def test_closed_while_a_stream_is_read(self):
        gate = os.path.join(DIRECTORY, "wheel-gate")

        def close_and_let_go(pane):
            pane.wait_until(lambda: "reading" in pane.text()[EDGE_ROW], "the window reading")
            pane.keys("q")
            pane.wait_until(lambda: not pane.alternate_screen(), "the window closed")
            open(gate, "w").close()

        run = f'"{sys.executable}" {SLOW_ZIP} 60 25 {gate} | "$ZIPSHOW" -; echo EXIT=$?'
        self.assertEqual(self.sent(run, close_and_let_go, 0), [WHEEL_ON, WHEEL_OFF])

    def test_off_while_suspended(self):
        def suspend_and_resume(pane):
            pane.keys("C-z")
            pane.wait_until(lambda: not pane.alternate_screen() and
                            any("Stopped" in row for row in pane.text()), "the job stopped")
            pane.run("clear; fg; echo EXIT=$?")
            pane.wait_until(lambda: window_open(pane), "the window again")
            pane.keys("q")

        self.assertEqual(self.sent('"$ZIPSHOW" sixty.zip; echo EXIT=$?', suspend_and_resume, 0),
                         [WHEEL_ON, WHEEL_OFF, WHEEL_ON, WHEEL_OFF])

    def test_none_without_an_alternate_screen(self):
        self.assertEqual(self.sent('TERM=vt100 "$ZIPSHOW" sixty.zip; echo EXIT=$?',
                                   lambda pane: pane.keys("q"), 0), [])


class Colours(unittest.TestCase):
    def pane(self, term="screen-256color"):
        pane = Pane(DIRECTORY, 80, 25, term=term)
        self.addCleanup(pane.close)
        return pane

    def test_the_screen_around_the_short_window_is_the_terminals_own(self):
        pane = self.pane()
        log = os.path.join(DIRECTORY, "colours.log")
        pane.log_output(log)
        SHORT.start(pane)
        pane.wait_until(lambda: SHORT.state(pane) == (1, 1), "the list")
        # Blanks at the end of a row are left out of a capture only in the
        # default colours, even with -N.
        cells = parse_cells(pane.tmux("capture-pane", "-p", "-e", "-N").split("\n"))
        around = [c for row in cells[:25] for c in row[40:80]]
        around += [c for row in cells[23:25] for c in row[:40]]
        self.assertEqual({(c.fg, c.bg) for c in around} - {(None, None)}, set())
        # The window keeps its own.
        self.assertEqual((cells[0][0].bg, cells[LIST_TOP][LIST_COLUMN].bg), (BLUE, CYAN))
        pane.keys("q")
        self.assertEqual(pane.exit_status(), 0)
        pane.tmux("pipe-pane")
        with open(log, "rb") as logged:
            self.assertNotIn(b"\x1b[40m", logged.read())

    def test_a_match_is_underlined_where_reverse_video_is_the_current_row(self):
        # (how zipshow is run, whether rows other than the current one are
        # in reverse video too)
        for prefix, rows_reverse in (("TERM=xterm-mono ", True), ("NO_COLOR=1 ", False)):
            with self.subTest(prefix=prefix):
                pane = self.pane()
                pane.run(f'{prefix}"$ZIPSHOW" -l sixty.zip; echo EXIT=$?')
                pane.wait_until(lambda: long_window_open(pane, 80, 25), "the long window")
                # From the end the search goes round to entry 40, on the
                # list's second row: entry 41 on the third holds the text too.
                pane.type("G/entry04")
                pane.keys("Enter")
                pane.wait_until(lambda: "entry040.txt" in pane.text()[3], "entry 40 found")

                def marked():
                    cells = pane.cells()
                    for row, current in ((3, True), (4, False)):
                        text = "".join(c.char for c in cells[row])
                        start = text.index("entry04")
                        match = cells[row][start:start + len("entry04")]
                        rest = cells[row][1:start - 2]
                        if not all(c.underline and not c.reverse for c in match):
                            return False
                        if any(c.underline for c in rest):
                            return False
                        if not all(c.reverse == (current or rows_reverse) for c in rest):
                            return False
                    return True

                pane.wait_until(marked, "the matches underlined")
                pane.keys("q")
                self.assertEqual(pane.exit_status(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
