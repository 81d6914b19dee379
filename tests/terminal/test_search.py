"""Finding in the window on a real terminal (tmux): the search as in less
(forward, back, going round the end, not found, the case rule, a match on
the hidden tail of a cut name), the filter and its clearing, scrolling the
long window across with the marks at the cut ends, the keys' box on F1, a
CJK name at two columns per character, and NO_COLOR; in the short window at
80 x 25 and in the long one at a larger size."""
import os
import unicodedata
import unittest

from tmuxcheck import (BLACK, CYAN, LIST_COLUMN, LIST_ROWS, LIST_TOP, LIST_WIDTH, Pane,
                       make_archive, require_tmux, scratch_dir, start_window)

WHEN = (2021, 6, 7, 8, 9, 0)
# Names whose tails the 14 columns of the short window cut off.
NAMES = ["src/alpha.c", "docs/README.txt", "pkg/backports/makefile", "lib/Makefile.am",
         "src/beta.c", "notes/todo.md", "build/Makefile", "src/gamma.c"]
ENTRIES = [(name, 10 * (k + 1), WHEN) for k, name in enumerate(NAMES)]
CJK = "中文/文件名.txt"


def setUpModule():
    require_tmux()
    global DIRECTORY
    DIRECTORY = scratch_dir()
    make_archive(DIRECTORY, "names.zip", ENTRIES)
    deep = "deep/" + "d" * 150 + "/end.txt"
    make_archive(DIRECTORY, "wide.zip", [(deep, 5, WHEN), ("short.txt", 7, WHEN), (CJK, 3, WHEN)])


def columns_of(text):
    """Display columns of `text`: two for an East Asian wide character."""
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)


class ShortWindow(unittest.TestCase):
    """The short window at 80 x 25."""

    def setUp(self):
        self.pane = Pane(DIRECTORY, 80, 25)
        self.addCleanup(self.pane.close)
        start_window(self.pane, "names.zip")
        self.wait_for_current(1)

    def current(self):
        """The item (from 1) drawn black on cyan, or None."""
        cells = self.pane.cells()
        for k in range(LIST_ROWS):
            part = cells[LIST_TOP + k][LIST_COLUMN:LIST_COLUMN + LIST_WIDTH]
            if len(part) == LIST_WIDTH and all(c.fg == BLACK and c.bg == CYAN for c in part):
                return k + 1
        return None

    def wait_for_current(self, item):
        self.pane.wait_until(lambda: self.current() == item, f"item {item} highlighted")

    def edge(self):
        return self.pane.text()[22][:40]

    def wait_for_edge(self, text):
        self.pane.wait_until(lambda: text in self.edge(), f"{text!r} on the bottom edge")

    def search(self, key, text):
        self.pane.keys(key)
        self.pane.type(text)
        self.wait_for_edge(key + text)
        self.pane.keys("Enter")

    def close(self):
        self.pane.keys("Escape")
        self.assertEqual(self.pane.exit_status(), 0)

    def test_search_forward_back_round_and_not_found(self):
        # (keys or a search, highlighted item, what the edge says after).
        steps = [
            (("/", "src/"), 5, None),
            (["n"], 8, None),
            (["n"], 1, "wrapped"),
            (["N"], 8, "wrapped"),
            (["N"], 5, None),
            (("/", "nothing-like-it"), 5, "not found"),
        ]
        for keys, item, said in steps:
            with self.subTest(keys=keys):
                if isinstance(keys, tuple):
                    self.search(*keys)
                else:
                    self.pane.keys(*keys)
                self.wait_for_current(item)
                if said:
                    self.wait_for_edge(said)
                else:
                    self.pane.wait_until(lambda: self.edge() == "╚" + "═" * 38 + "╝",
                                         "a plain bottom edge")
        self.close()

    def test_case_is_ignored_unless_the_text_holds_a_capital(self):
        # "makefile" finds all three makefiles; "Makefile" only the two with
        # a capital. The first match of pkg/backports/makefile lies on the
        # tail that the 14 columns cut off.
        self.search("/", "makefile")
        self.wait_for_current(3)
        self.assertNotIn("makefile", self.pane.text()[LIST_TOP + 2])
        self.pane.keys("n")
        self.wait_for_current(4)
        self.pane.keys("n")
        self.wait_for_current(7)
        self.search("/", "Makefile")
        self.wait_for_current(4)
        self.pane.keys("n")
        self.wait_for_current(7)
        self.pane.keys("n")
        self.wait_for_current(4)
        self.wait_for_edge("wrapped")
        self.close()

    def test_prompt_editing_and_cancelling(self):
        self.pane.keys("/")
        self.pane.type("src/x")
        self.wait_for_edge("/src/x")
        self.pane.keys("BSpace")
        self.wait_for_edge("/src/═")
        self.pane.keys("Escape")
        self.pane.wait_until(lambda: "/src" not in self.edge(), "the prompt closed")
        self.assertEqual(self.current(), 1)
        # The window is still open: Esc closed the prompt only.
        self.pane.keys("Down")
        self.wait_for_current(2)
        self.close()

    def test_filter_and_clear(self):
        self.search("&", "src/")
        self.wait_for_edge("filter: src/")
        expected = [name for name in NAMES if "src/" in name]
        self.pane.wait_until(
            lambda: [row[1:15].rstrip() for row in self.pane.text()[LIST_TOP:LIST_TOP + 4]] ==
            [name[:14] for name in expected] + [""], "the filtered rows")
        self.pane.keys("End")
        self.wait_for_current(3)
        self.search("&", "")
        self.pane.wait_until(lambda: "filter" not in self.edge(), "the filter cleared")
        # src/gamma.c is current again among all the lines.
        self.wait_for_current(8)
        self.close()

    def test_keys_box_until_the_next_key(self):
        self.pane.keys("F1")
        self.pane.wait_until(lambda: any("PgUp, b, Ctrl-B" in row
                                         for row in self.pane.text()), "the keys' box")
        self.assertFalse(any("Left, h" in row for row in self.pane.text()))
        self.pane.keys("Down")
        self.pane.wait_until(lambda: not any("PgUp" in row for row in self.pane.text()),
                             "the box closed")
        self.assertEqual(self.current(), 1)
        self.close()


class LongWindow(unittest.TestCase):
    """The long window at 120 x 40."""
    columns, rows = 120, 40

    def setUp(self):
        self.pane = Pane(DIRECTORY, self.columns, self.rows)
        self.addCleanup(self.pane.close)

    def start(self, archive, prefix=""):
        self.pane.run(f'{prefix}"$ZIPSHOW" -l {archive}; echo EXIT=$?')
        self.pane.wait_until(lambda: self.pane.text()[0].startswith("╔══["), "the long window")

    def row(self, k):
        return self.pane.text()[2 + k]

    def test_left_and_right_with_the_marks(self):
        self.start("wide.zip")
        self.pane.wait_until(lambda: self.row(0).endswith("…║"), "the cut end marked")
        self.assertTrue(self.row(1).endswith(" ║"))
        self.pane.keys("Right")
        self.pane.wait_until(lambda: self.row(0).startswith("║…"), "the start marked")
        self.assertTrue(self.row(0).endswith("…║"))
        self.assertTrue(self.row(1).startswith("║…"))
        # Far enough, the long name's end shows and there is no right mark.
        for _ in range(12):
            self.pane.keys("l")
        self.pane.wait_until(lambda: "/end.txt" in self.row(0) and not self.row(0).endswith("…║"),
                             "the name's end")
        for _ in range(20):
            self.pane.keys("h")
        self.pane.wait_until(lambda: self.row(0)[1] == " " and self.row(0).endswith("…║"),
                             "back at the start")
        # The keys' box of this window has the keys across.
        self.pane.keys("F1")
        self.pane.wait_until(lambda: any("Left, h / Right, l" in row for row in self.pane.text()),
                             "the keys' box")
        self.pane.keys("Right")
        self.pane.wait_until(lambda: not any("Left, h" in row for row in self.pane.text()),
                             "the box closed")
        self.assertEqual(self.row(0)[1], " ")
        self.pane.keys("Escape")
        self.assertEqual(self.pane.exit_status(), 0)

    def test_a_search_marks_its_match_in_the_highlight_colours(self):
        self.start("names.zip")
        self.pane.keys("/")
        self.pane.type("Makefile")
        self.pane.keys("Enter")
        name_at = self.row(3).index("lib/Makefile.am")

        def marked():
            cells = self.pane.cells()
            other = cells[2 + 6][name_at + 6:name_at + 14]  # build/Makefile, not current
            return len(other) == 8 and all(c.fg == BLACK and c.bg == CYAN for c in other)

        self.pane.wait_until(marked, "the match marked on another row")
        self.pane.keys("Escape")
        self.assertEqual(self.pane.exit_status(), 0)

    def test_cjk_name_at_two_columns_a_character(self):
        self.start("wide.zip")
        self.pane.wait_until(lambda: CJK in self.row(2), "the CJK name")
        row = self.row(2)
        self.assertEqual(columns_of(row), self.columns, row)
        self.assertTrue(row.endswith(" ║"))
        # The short window keeps code page 437: "?" for each character.
        self.pane.keys("Escape")
        self.assertEqual(self.pane.exit_status(), 0)

    def test_no_colour_reverse_video_only(self):
        self.start("names.zip", prefix="NO_COLOR=1 ")
        self.pane.wait_until(lambda: "lib/Makefile.am" in self.pane.text()[5], "the rows")
        cells = self.pane.cells()
        colours = {(c.fg, c.bg) for row in cells[:self.rows] for c in row}
        self.assertEqual(colours, {(None, None)})
        highlighted = cells[2][1:self.columns - 1]
        self.assertTrue(all(c.reverse for c in highlighted))
        others = [c for row in cells[:self.rows] for c in row if c not in highlighted]
        self.assertFalse(any(c.reverse or c.bold for c in others))
        self.pane.keys("Escape")
        self.assertEqual(self.pane.exit_status(), 0)
        # Set but empty: the colours as ever.
        self.start("names.zip", prefix="NO_COLOR= ")
        self.pane.wait_until(lambda: self.pane.cells()[0][0].bg is not None, "the colours")
        self.pane.keys("Escape")
        self.assertEqual(self.pane.exit_status(), 0)


class ShortWindowOtherLocale(unittest.TestCase):
    def test_cjk_name_is_code_page_437_in_the_short_window(self):
        pane = Pane(DIRECTORY, 80, 25)
        self.addCleanup(pane.close)
        start_window(pane, "wide.zip")
        pane.wait_until(lambda: pane.text()[LIST_TOP + 2][1:15] == "??/???.txt    ",
                        "the name in code page 437")
        pane.keys("Escape")
        self.assertEqual(pane.exit_status(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
