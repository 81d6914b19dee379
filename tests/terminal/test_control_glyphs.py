"""Code page 437 names with control bytes on a real terminal (tmux): in both
windows each byte 0x01-0x1F and 0x7F is painted as its glyph in a UTF-8
locale and as "?" in a locale without UTF-8, in its own cell, with no
control byte reaching the terminal (no bell, no colour, no title, no moved
rows); a NUL shows as "?". The expected rows come from the names put into
the archive and the PC's character chart."""
import os
import sys
import unittest

from tmuxcheck import (BLACK, BLUE, BRIGHT_CYAN, CYAN, DOUBLE_FRAME, LIST_COLUMN, LIST_ROWS,
                       LIST_TOP, LIST_WIDTH, SINGLE_FRAME, Pane, check_style, long_window_open,
                       require_tmux, scratch_dir, shown_glyphs, start_window)
from zipcheck import closing, entry_line, stored

WHEN = (2021, 3, 4, 5, 6)

# The PC's glyphs of the control bytes, 0x01 to 0x1F, then 0x7F.
CONTROL_GLYPHS = dict(zip(list(range(0x01, 0x20)) + [0x7F],
                          "☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼⌂"))

NAMES = [
    bytes(range(0x01, 0x0E)) + b"!",
    bytes(range(0x0E, 0x20)) + b"\x7f",
    b"\x1b[31mred\x1b[0m",
    b"\x1b]0;title\x07.txt",
    b"bell\x07\x07\x07.txt",
    b"line\r\nfeed\x08\x08",
    b"nul\x00name.txt",
    b"K\x84SE\x09TAB.TXT",
]


def painted(cp437, utf8):
    """What a row of code page 437 bytes looks like: the control bytes as
    their glyphs, or "?" without UTF-8; the rest as the other tests have
    it."""
    return "".join((CONTROL_GLYPHS[byte] if utf8 else "?") if byte in CONTROL_GLYPHS
                   else shown_glyphs(bytes([byte]), utf8) for byte in cp437)


def window_row(name, size):
    """The short window's 38 cells of an entry: its first 14 name bytes, a NUL
    as "?", then the size, date and time."""
    cells = name.replace(b"\x00", b"?")[:14].ljust(14)
    return cells + entry_line(b"x", size, WHEN)[14:]


def long_row(name, size, width):
    head = f"{size:>12} 2021-03-04 05:06  ".encode()
    return (head + name.replace(b"\x00", b"?"))[:width].ljust(width)


def setUpModule():
    require_tmux()
    global DIRECTORY
    DIRECTORY = scratch_dir()
    archive = b"".join(stored(name, b"x" * (n + 1), WHEN) for n, name in enumerate(NAMES))
    with open(os.path.join(DIRECTORY, "controls.zip"), "wb") as out:
        out.write(archive + closing(len(NAMES)))


class ControlGlyphs(unittest.TestCase):
    def pane(self, locale, columns=80, rows=25):
        pane = Pane(DIRECTORY, columns, rows, locale=locale)
        self.addCleanup(pane.close)
        return pane

    def close(self, pane):
        pane.keys("Escape")
        self.assertEqual(pane.exit_status(), 0)
        self.assertFalse(pane.alternate_screen())

    def check_short_window(self, locale, utf8):
        pane = self.pane(locale)
        frame = DOUBLE_FRAME if utf8 else SINGLE_FRAME
        start_window(pane, "controls.zip", frame=frame)
        expected = [painted(window_row(name, n + 1), utf8) for n, name in enumerate(NAMES)]
        expected += [" " * LIST_WIDTH] * (LIST_ROWS - len(NAMES))
        self.assertTrue(expected[0].startswith("☺☻♥♦♣♠•◘○◙♂♀♪!" if utf8 else "?" * 13 + "!"))

        def rows():
            return [row[LIST_COLUMN:LIST_COLUMN + LIST_WIDTH].ljust(LIST_WIDTH)
                    for row in pane.text()[LIST_TOP:LIST_TOP + LIST_ROWS]]

        pane.wait_until(lambda: rows() == expected, "the rows with their glyphs")
        text = pane.text()
        # Every row keeps its frame edges where they were: no byte moved the
        # cursor, and nothing rang or retitled the pane.
        for row in range(1, 22):
            self.assertEqual(text[row][0] + text[row][39], frame["down"] * 2, f"row {row}")
        cells = pane.cells()
        check_style(self, cells[LIST_TOP][LIST_COLUMN:LIST_COLUMN + LIST_WIDTH], BLACK, CYAN,
                    False)
        for k in range(1, len(NAMES)):
            check_style(self, cells[LIST_TOP + k][LIST_COLUMN:LIST_COLUMN + LIST_WIDTH],
                        BRIGHT_CYAN, BLUE, False)
        self.assertNotEqual(pane.query("#{pane_title}"), "title")
        self.close(pane)

    def test_short_window_in_utf8(self):
        self.check_short_window("C.UTF-8", True)

    def test_short_window_without_utf8(self):
        self.check_short_window("C", False)

    def test_long_window_in_utf8(self):
        pane = self.pane("C.UTF-8", 100, 30)
        pane.run('"$ZIPSHOW" -l controls.zip; echo EXIT=$?')
        pane.wait_until(lambda: long_window_open(pane, 100, 30), "the long window")
        width = 98
        expected = [painted(long_row(name, n + 1, width), True) for n, name in enumerate(NAMES)]

        def rows():
            return [row[1:99].ljust(width) for row in pane.text()[2:2 + len(NAMES)]]

        pane.wait_until(lambda: rows() == expected, "the long rows with their glyphs")
        self.assertIn("←[31mred←[0m", rows()[2])
        text = pane.text()
        for row in range(1, 29):
            self.assertEqual(text[row][0] + text[row][99], "║║", f"row {row}")
        self.assertNotEqual(pane.query("#{pane_title}"), "title")
        self.close(pane)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
