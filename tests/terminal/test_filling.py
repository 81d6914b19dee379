"""The window that fills while the walk runs, on a real terminal (tmux): a
slow stream (a writer that pauses between entries and then holds until it
is let go) shows the window before it ends, with "reading… N entries" and
the bytes on the bottom edge; keys are answered while lines arrive, and the
highlighted entry stays where it is; when the stream ends, "N/M" (the long
window) or the plain edge (the short one) takes the place of "reading…".
Messages show on the edge while the window is open and are still written
to standard error after it closes."""
import os
import re
import sys
import unittest

from tmuxcheck import (BLACK, CYAN, LIST_COLUMN, LIST_ROWS, LIST_TOP, LIST_WIDTH, Pane,
                       make_archive, numbered_entries, require_tmux, scratch_dir, start_window)

SLOW_ZIP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "slow_zip.py")
REPORT_END = os.path.join(os.path.dirname(os.path.abspath(__file__)), "report_end.py")
COUNT, FIRST = 60, 25


def setUpModule():
    require_tmux()
    global DIRECTORY
    DIRECTORY = scratch_dir()
    # An archive cut off before its central directory, and a text file.
    make_archive(DIRECTORY, "whole.zip", numbered_entries(5))
    with open(os.path.join(DIRECTORY, "whole.zip"), "rb") as archive:
        data = archive.read()
    with open(os.path.join(DIRECTORY, "cut.zip"), "wb") as archive:
        archive.write(data[:data.index(b"PK\x01\x02")])
    with open(os.path.join(DIRECTORY, "notes.txt"), "w") as text:
        text.write("just some text\n")


def reading_count(text):
    """N of "reading… N entries" on the bottom edge, or None."""
    match = re.search(r"reading… (\d+) entr", text)
    return int(match.group(1)) if match else None


class SlowStream(unittest.TestCase):
    def run_slow(self, pane, options):
        gate = os.path.join(DIRECTORY, f"gate-{id(self)}-{options.strip()}")
        if os.path.exists(gate):
            os.unlink(gate)
        pane.run(f'"{sys.executable}" {SLOW_ZIP} {COUNT} {FIRST} {gate} | '
                 f'"$ZIPSHOW" {options} -; echo EXIT=$?')
        return gate

    def highlighted_rows(self, pane, top, rows, left, width):
        cells = pane.cells()
        return [k for k in range(rows)
                if all(c.fg == BLACK and c.bg == CYAN for c in cells[top + k][left:left + width])]

    def test_long_window_before_the_end_with_keys_answered(self):
        columns, rows = 120, 40
        pane = Pane(DIRECTORY, columns, rows)
        self.addCleanup(pane.close)
        gate = self.run_slow(pane, "-l")
        bottom = lambda: pane.text()[rows - 1]  # noqa: E731
        pane.wait_until(lambda: reading_count(bottom()) == FIRST, f"reading… {FIRST} entries")
        self.assertRegex(bottom(), r"reading… 25 entries, \d+ kB═{2}╝$")
        self.assertIn("slow/entry0025.txt", pane.text()[2 + FIRST - 1])
        # Keys while the walk waits on the stream: the highlight moves.
        pane.keys("Down", "Down")
        pane.wait_until(lambda: self.highlighted_rows(pane, 2, rows - 3, 1, columns - 2) == [2],
                        "the third row highlighted")
        pane.keys("End")
        pane.wait_until(lambda: self.highlighted_rows(pane, 2, rows - 3, 1, columns - 2) == [24],
                        "the last line so far highlighted")
        self.assertEqual(reading_count(bottom()), FIRST)
        # The rest arrives: the lines join below, the highlight stays on its
        # entry, and the count takes the place of "reading…".
        open(gate, "w").close()
        pane.wait_until(lambda: bottom().endswith(f"25/{COUNT}══╝"), f"25/{COUNT}")
        self.assertIsNone(reading_count(bottom()))
        self.assertEqual(self.highlighted_rows(pane, 2, rows - 3, 1, columns - 2), [24])
        self.assertIn("slow/entry0037.txt", pane.text()[2 + 36])
        pane.keys("Escape")
        self.assertEqual(pane.exit_status(), 0)

    def test_short_window_says_it_is_reading_and_then_nothing(self):
        pane = Pane(DIRECTORY, 80, 25)
        self.addCleanup(pane.close)
        gate = self.run_slow(pane, "")
        edge = lambda: pane.text()[22][:40]  # noqa: E731
        pane.wait_until(lambda: reading_count(edge()) == FIRST, f"reading… {FIRST} entries")
        # PgDn keeps the last page full: entry 21 on its row 15.
        pane.keys("PageDown")
        pane.wait_until(lambda: self.highlighted_rows(pane, LIST_TOP, LIST_ROWS, LIST_COLUMN,
                                                      LIST_WIDTH) == [15], "entry 21 highlighted")
        self.assertEqual(pane.text()[LIST_TOP + 15][1:15], "slow/entry0021")
        open(gate, "w").close()
        pane.wait_until(lambda: edge() == "╚" + "═" * 38 + "╝", "the plain edge")
        pane.keys("End")
        pane.wait_until(lambda: pane.text()[LIST_TOP + LIST_ROWS - 1][1:15] == "slow/entry0060",
                        "the last entry")
        pane.keys("Escape")
        self.assertEqual(pane.exit_status(), 0)

    def test_closing_while_it_reads_ends_the_run(self):
        pane = Pane(DIRECTORY, 80, 25)
        self.addCleanup(pane.close)
        gate = self.run_slow(pane, "")
        pane.wait_until(lambda: reading_count(pane.text()[22]) == FIRST, "the window reading")
        pane.keys("q")
        pane.wait_until(lambda: not pane.alternate_screen(), "the window closed")
        # The writer goes on to find no reader, and the pipeline ends.
        open(gate, "w").close()
        self.assertEqual(pane.exit_status(), 0)
        self.assertFalse(pane.alternate_screen())
        self.assertTrue(pane.cursor_visible())


    def test_ctrl_c_while_it_reads_puts_the_terminal_back(self):
        pane = Pane(DIRECTORY, 80, 25)
        self.addCleanup(pane.close)
        gate = os.path.join(DIRECTORY, "gate-never")
        pane.run(f'"{sys.executable}" {SLOW_ZIP} {COUNT} {FIRST} {gate} 2>/dev/null | '
                 f'"{sys.executable}" {REPORT_END} "$ZIPSHOW" -')
        pane.wait_until(lambda: reading_count(pane.text()[22]) == FIRST, "the window reading")
        self.assertTrue(pane.alternate_screen())
        pane.keys("C-c")
        pane.wait_until(lambda: "SIGNAL=2" in [row.strip() for row in pane.text()],
                        "the end by SIGINT")
        self.assertFalse(pane.alternate_screen())
        self.assertTrue(pane.cursor_visible())
        self.assertFalse(pane.keypad_mode())


class MessagesOnTheEdge(unittest.TestCase):
    def test_a_cut_off_archive_and_a_text_file(self):
        cases = [
            ("cut.zip", "[cut.zip]", "cut.zip: cut off before its centra",
             ["zipshow: cut.zip: cut off before its central directory"]),
            # A file that starts with no header, and no directory says where
            # one is: the hint to -r follows, once.
            ("notes.txt", "[notes.txt]", "notes.txt: -r searches past i (+1)",
             ["zipshow: notes.txt: invalid signature!", "zipshow: notes.txt: -r searches past it"]),
            ("'*.txt' cut.zip", "[cut.zip]", "cut.zip: cut off before its c (+2)",
             ["zipshow: notes.txt: invalid signature!", "zipshow: notes.txt: -r searches past it",
              "zipshow: cut.zip: cut off before its central directory"]),
        ]
        for arguments, title, edge, written in cases:
            with self.subTest(arguments=arguments):
                pane = Pane(DIRECTORY, 80, 25)
                self.addCleanup(pane.close)
                errors = os.path.join(DIRECTORY, "errors")
                start_window(pane, arguments, suffix=" 2>errors")
                self.assertIn(title, pane.text()[0])
                pane.wait_until(lambda: edge in pane.text()[22], f"{edge!r} on the edge")
                pane.keys("Escape")
                self.assertEqual(pane.exit_status(), 2)
                with open(errors) as error_file:
                    self.assertEqual(error_file.read().splitlines(), written)

    def test_long_window_cut_off_beside_the_count(self):
        pane = Pane(DIRECTORY, 120, 30)
        self.addCleanup(pane.close)
        pane.run('"$ZIPSHOW" -l cut.zip 2>/dev/null; echo EXIT=$?')
        pane.wait_until(lambda: pane.text()[29].startswith(
            "╚══cut.zip: cut off before its central directory═"), "the message")
        self.assertTrue(pane.text()[29].endswith("1/5══╝"))
        pane.keys("Escape")
        self.assertEqual(pane.exit_status(), 2)


if __name__ == "__main__":
    unittest.main(verbosity=2)
