"""The long window on a real terminal (tmux): `zipshow -l` over two archives
fills the terminal with its frame, shows whole names on their rows, titles
itself with the archive of the highlighted line and counts on its bottom
edge, and lays itself out again when the terminal is resized. Skipped while
zipshow does not take -l."""
import os
import re
import struct
import time
import unittest
import zipfile

from tmuxcheck import (BLACK, BLUE, BRIGHT_CYAN, CYAN, Pane, check_style, long_line,
                       long_window_open, make_archive, require_tmux, scratch_dir)
from zipcheck import run

# 30 entries in the first archive and 25 in the second, with names of every
# length up to whole rows of a 120-column terminal and past them.
FIRST = [(f"src/module{n:02}/" + "part_" * (n % 18) + f"file{n}.py", n * 1013,
          (1995 + n % 25, n % 12 + 1, n % 28 + 1, n % 24, n % 60, 0)) for n in range(1, 31)]
SECOND = [(f"data/{'x' * (n * 7)}/record{n}.bin", n * 4099,
           (2001 + n % 20, n % 12 + 1, n % 28 + 1, n % 24, (n * 7) % 60, 0))
          for n in range(1, 26)]
ENTRIES = FIRST + SECOND
LINES = [long_line(name, size, when) for name, size, when in ENTRIES]
TITLES = ["zips/first.zip"] * len(FIRST) + ["zips/second.zip"] * len(SECOND)


def setUpModule():
    require_tmux()
    global DIRECTORY
    DIRECTORY = scratch_dir()
    os.mkdir(os.path.join(DIRECTORY, "zips"))
    make_archive(DIRECTORY, "zips/first.zip", FIRST)
    make_archive(DIRECTORY, "zips/second.zip", SECOND)
    # The long form in plain output gives away whether -l is there yet.
    result = run(["-l", "zips/first.zip"], cwd=DIRECTORY)
    shown = result.stdout.decode("utf-8", "replace").splitlines()
    if result.returncode != 0 or LINES[0] not in shown:
        raise unittest.SkipTest("zipshow does not take -l yet")


def count_on(bottom):
    """N and M of the "N/M" over the bottom edge, near its right end."""
    match = re.fullmatch(r"╚═+(\d+)/(\d+)═{1,3}╝", bottom)
    return (int(match.group(1)), int(match.group(2))) if match else None


class LongWindowCase(unittest.TestCase):
    def setUp(self):
        self.pane = Pane(DIRECTORY, 120, 40)
        self.addCleanup(self.pane.close)
        self.columns, self.rows = 120, 40

    def start(self):
        self.pane.run('"$ZIPSHOW" -l "zips/*.zip"; echo EXIT=$?')
        self.pane.wait_until(lambda: long_window_open(self.pane, self.columns, self.rows),
                             "the long window")

    def resize(self, columns, rows):
        self.pane.tmux("resize-window", "-x", str(columns), "-y", str(rows))
        self.columns, self.rows = columns, rows
        self.pane.wait_until(lambda: long_window_open(self.pane, columns, rows),
                             f"the long window at {columns} x {rows}")

    def list_rows(self):
        return self.rows - 3

    def expected_rows(self, top):
        """The list's rows with item `top` (from 1) on the first: each the
        long line, cut at the right edge with "…" in its last column, blanks
        past the last item."""
        width = self.columns - 2
        shown = [line.ljust(width) if len(line) <= width else line[:width - 1] + "…"
                 for line in LINES[top - 1:top - 1 + self.list_rows()]]
        return shown + [" " * width] * (self.list_rows() - len(shown))

    def shown_rows(self):
        return [row[1:self.columns - 1].ljust(self.columns - 2)
                for row in self.pane.text()[2:self.rows - 1]]

    def highlighted(self):
        """The list rows (0 = the first) drawn black on cyan."""
        cells = self.pane.cells()
        return [k for k in range(self.list_rows())
                if all(c.fg == BLACK and c.bg == CYAN
                       for c in cells[2 + k][1:self.columns - 1])]

    def wait_for(self, top, current):
        """Item `top` on the first list row, item `current` highlighted, the
        title of its archive and "current/count" on the bottom edge."""
        title = f"[{TITLES[current - 1]}]"

        def shown():
            text = self.pane.text()
            return self.shown_rows() == self.expected_rows(top) and \
                self.highlighted() == [current - top] and \
                text[0][1:3 + len(title)] == "══" + title and \
                count_on(text[self.rows - 1][:self.columns]) == (current, len(LINES))

        self.pane.wait_until(shown, f"item {top} first and item {current} highlighted at "
                                    f"{self.columns} x {self.rows}")

    def close(self):
        self.pane.keys("Escape")
        self.assertEqual(self.pane.exit_status(), 0)
        self.assertFalse(self.pane.alternate_screen())
        self.assertTrue(self.pane.cursor_visible())


class TestLongWindow(LongWindowCase):
    def test_frame_on_the_terminals_edges(self):
        self.start()
        self.wait_for(1, 1)
        text = self.pane.text()
        for row in range(1, self.rows - 1):
            self.assertEqual(text[row][0] + text[row][119], "║║", f"row {row}")
        self.assertEqual(text[1][1:119], " " * 118)
        self.assertRegex(text[0], r"^╔══\[zips/first\.zip\]═+╗$")
        # A name longer than the 38-character line, whole on its row.
        whole = next(k for k, line in enumerate(LINES[:37]) if 60 < len(line) <= 118)
        self.assertIn(ENTRIES[whole][0], text[2 + whole])
        self.assertEqual(text[2 + whole][1:119].rstrip(), LINES[whole])
        cells = self.pane.cells()
        edges = [cells[r][c] for r in range(40) for c in (0, 119)] + cells[0][:3] + cells[39][:3]
        check_style(self, edges + cells[1][1:119] + cells[3][1:119], BRIGHT_CYAN, BLUE, False)
        title = cells[0][3:3 + len("[zips/first.zip]")]
        check_style(self, title + cells[2][1:119], BLACK, CYAN, False)
        self.close()

    def test_title_follows_the_selection_across_archives(self):
        # (keys, item on the first row, highlighted item); 37 list rows.
        steps = [
            ([], 1, 1),
            (["End"], 19, 55),
            (["Home"], 1, 1),
            (["Down"] * 29, 1, 30),
            (["Down"], 1, 31),
            (["Up"], 1, 30),
            (["PageDown"], 19, 55),
        ]
        self.start()
        for keys, top, current in steps:
            with self.subTest(keys=keys, top=top, current=current):
                for key in keys:
                    self.pane.keys(key)
                self.wait_for(top, current)
        self.close()

    def test_resized_while_open(self):
        self.start()
        for key in ["Down"] * 34:
            self.pane.keys(key)
        self.wait_for(1, 35)
        # 80 x 24 has 21 list rows: item 35 goes to the last one. 150 x 50
        # has 47: the window fills from the first item it showed.
        for columns, rows, top in ((80, 24, 15), (150, 50, 9)):
            with self.subTest(columns=columns, rows=rows):
                self.resize(columns, rows)
                self.wait_for(top, 35)
        self.pane.keys("End")
        self.wait_for(9, 55)
        self.close()


class TestLongWindowFull(unittest.TestCase):
    def test_a_full_window_says_how_many_were_not_shown(self):
        # The long window keeps as many entries as the short one's list
        # holds lines; the rest are counted, in both of its forms.
        from test_window import write_many_entries
        directory = scratch_dir()
        extra = 7
        write_many_entries(os.path.join(directory, "many.zip"), 65535 + extra)
        for form in ("-l", "-v"):
            with self.subTest(form=form):
                pane = Pane(directory, 100, 30)
                self.addCleanup(pane.close)
                pane.run(f'"$ZIPSHOW" {form} many.zip 2>errors; echo EXIT=$?')
                pane.wait_until(lambda: long_window_open(pane, 100, 30), "the long window")
                pane.wait_until(lambda: "list full: 7 entries not shown" in pane.text()[29],
                                "the count on the bottom edge")
                pane.keys("End")
                pane.wait_until(lambda: pane.text()[28][1:99].rstrip().endswith(" e65535") and
                                "65535/65535" in pane.text()[29], "the last entry kept")
                if form == "-l":
                    self.assertEqual(pane.text()[28][1:99].rstrip(),
                                     long_line("e65535", 0, (1980, 1, 1, 0, 0)))
                pane.keys("Escape")
                self.assertEqual(pane.exit_status(), 2)
                with open(os.path.join(directory, "errors"), "rb") as errors:
                    self.assertEqual(errors.read(),
                                     f"zipshow: list full: {extra} entries not shown\n".encode())


class TestLongWindowTimes(unittest.TestCase):
    """The long window's rows show an extended timestamp's time in the local
    zone, as the long lines do; the 38-character window keeps the DOS one."""

    def test_rows_show_the_extended_timestamp_in_the_local_zone(self):
        zone = "America/New_York"
        if not os.path.exists(os.path.join("/usr/share/zoneinfo", zone)):
            self.skipTest(f"no {zone} in the zone files")
        moments = [1604208600, 1604212200, 1594000000]  # 01:30 EDT, 01:30 EST, July
        path = os.path.join(DIRECTORY, "stamped.zip")
        with zipfile.ZipFile(path, "w") as archive:
            for n, moment in enumerate(moments):
                info = zipfile.ZipInfo(f"stamped{n}.txt", (2001, 2, 3, 4, 5, 6))
                info.extra = struct.pack("<HHBi", 0x5455, 5, 1, moment)
                archive.writestr(info, b"s" * (n + 1))
        before = os.environ.get("TZ")
        os.environ["TZ"] = zone
        time.tzset()
        rows = [long_line(f"stamped{n}.txt", n + 1, time.localtime(moment)[:6])
                for n, moment in enumerate(moments)]
        if before is None:
            del os.environ["TZ"]
        else:
            os.environ["TZ"] = before
        time.tzset()
        self.assertTrue(rows[0].split()[2] == rows[1].split()[2] == "01:30")
        pane = Pane(DIRECTORY, 100, 30)
        self.addCleanup(pane.close)
        pane.run(f'TZ={zone} "$ZIPSHOW" -l stamped.zip; echo EXIT=$?')
        pane.wait_until(lambda: long_window_open(pane, 100, 30), "the long window")
        pane.wait_until(lambda: [row[1:99].rstrip() for row in pane.text()[2:5]] == rows,
                        "the rows with the local times")
        pane.keys("Escape")
        self.assertEqual(pane.exit_status(), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
