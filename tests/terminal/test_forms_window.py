"""The forms and member filters on a real terminal (tmux): -i and -x in the
short window, -v in the long window with the verbose lines, the last form
option deciding the window, and --json writing JSON Lines to the terminal
without opening a window."""
import json
import os
import unittest

from tmuxcheck import (LIST_ROWS, Pane, expected_rows, highlighted_rows, list_rows,
                       long_window_open, make_archive, numbered_entries, require_tmux,
                       scratch_dir, start_window, window_open)
from formcheck import facts_of, verbose_line  # on the path tmuxcheck sets

ENTRIES = numbered_entries(12) + [(f"docs/part{n}.md", n * 11, (2003, 4, n, 5, 6, 0))
                                  for n in range(1, 8)]


def setUpModule():
    require_tmux()
    global DIRECTORY, FACTS
    DIRECTORY = scratch_dir()
    make_archive(DIRECTORY, "mixed.zip", ENTRIES)
    FACTS = facts_of(os.path.join(DIRECTORY, "mixed.zip"))


class FormsOnATerminal(unittest.TestCase):
    def pane(self, columns=80, rows=25):
        pane = Pane(DIRECTORY, columns, rows)
        self.addCleanup(pane.close)
        return pane

    def close(self, pane):
        pane.keys("Escape")
        self.assertEqual(pane.exit_status(), 0)
        self.assertFalse(pane.alternate_screen())

    def test_filters_in_the_short_window(self):
        cases = [("-i 'docs/*'", [e for e in ENTRIES if e[0].startswith("docs/")]),
                 ("-x '*.md' -x 'entry01?.txt'", ENTRIES[:9]),
                 ("-i '*[13].*' -x 'docs/*'", [e for e in ENTRIES[:12]
                                               if e[0][-5] in "13"])]
        for options, entries in cases:
            with self.subTest(options=options):
                pane = self.pane()
                start_window(pane, "mixed.zip", suffix=" " + options)
                pane.wait_until(lambda: list_rows(pane) == expected_rows(entries, 1),
                                "the filtered list")
                self.assertEqual(highlighted_rows(pane), [0])
                pane.keys("End")
                pane.wait_until(lambda: highlighted_rows(pane) == [len(entries) - 1],
                                "the last of the entries listed")
                self.close(pane)

    def test_no_match_shows_the_empty_window(self):
        pane = self.pane()
        start_window(pane, "mixed.zip", suffix=" -i 'none*'")
        pane.wait_until(lambda: list_rows(pane) == expected_rows([], 1), "the empty list")
        self.close(pane)

    def test_verbose_lines_in_the_long_window(self):
        columns, rows = 120, 30
        for options, facts in (("-v", FACTS), ("-v -i 'docs/*'", FACTS[12:])):
            with self.subTest(options=options):
                pane = self.pane(columns, rows)
                pane.run(f'"$ZIPSHOW" {options} mixed.zip; echo EXIT=$?')
                width = columns - 2
                lines = [verbose_line(fact).decode()[:width].ljust(width) for fact in facts]
                expected = (lines + [" " * width] * rows)[:rows - 3]

                def shown():
                    return [row[1:columns - 1].ljust(width)
                            for row in pane.text()[2:rows - 1]] == expected

                pane.wait_until(lambda: long_window_open(pane, columns, rows) and shown(),
                                "the verbose lines")
                self.assertRegex(pane.text()[rows - 1], rf"1/{len(facts)}═+╝$")
                self.close(pane)

    def test_the_last_form_decides_the_window(self):
        pane = self.pane()
        start_window(pane, "mixed.zip", prefix="", suffix=" -v -l -s")
        pane.wait_until(lambda: list_rows(pane) == expected_rows(ENTRIES, 1), "the short list")
        self.assertEqual(len(list_rows(pane)), LIST_ROWS)
        self.close(pane)
        pane = self.pane(100, 30)
        pane.run('"$ZIPSHOW" -s -l mixed.zip; echo EXIT=$?')
        pane.wait_until(lambda: long_window_open(pane, 100, 30), "the long window")
        self.close(pane)

    def test_json_never_opens_the_window(self):
        columns = 400
        pane = self.pane(columns, 40)
        pane.run('clear; "$ZIPSHOW" --json -i "docs/*" mixed.zip; echo EXIT=$?')
        self.assertEqual(pane.exit_status(), 0)
        self.assertFalse(window_open(pane))
        self.assertFalse(pane.alternate_screen())
        rows = [row.rstrip() for row in pane.text() if row.startswith("{")]
        objects = [json.loads(row) for row in rows]
        self.assertEqual([value.get("name") for value in objects],
                         [name for name, _, _ in ENTRIES[12:]] + [None])
        self.assertEqual(objects[-1]["entries"], 7)


if __name__ == "__main__":
    unittest.main(verbosity=2)
