"""Names decoded from a character set (-O) in the windows on a real terminal
(tmux): in the short window each character of the decoded name takes one
cell, as its code page 437 glyph where code page 437 has one and as "?"
where it has none; a name marked as UTF-8 beside them stays UTF-8, and a
byte not valid in the set is "?". The search finds the decoded names, also
past the cells the short window shows; the long window shows them as the
terminal shows UTF-8. The expected cells and rows come from Python's codecs
over the bytes put into the archive."""
import os
import sys
import unittest

from tmuxcheck import (BLACK, CYAN, LIST_COLUMN, LIST_ROWS, LIST_TOP, LIST_WIDTH, Pane,
                       require_tmux, scratch_dir, shown_glyphs, start_window)
from zipcheck import UTF8_FLAG, closing, entry_line, stored

WHEN = (2023, 4, 5, 6, 7)

# (bytes of the name, flags, the set they are decoded from: None for UTF-8)
NAMES = [
    (b"\x83\x65\x83\x58\x83\x67.txt", 0, "cp932"),
    (b"\x95\x5c.txt", 0, "cp932"),
    (b"\x83\x8c\x83\x7c\x81\x5b\x83\x67\x82\xcc\x88\xea\x97\x97\x95\x5c.pdf", 0, "cp932"),
    ("gr\u00f6\u00dfe-\u00e9t\u00e9.txt".encode(), UTF8_FLAG, None),
    (b"bad\x81 byte.txt", 0, "cp932"),
    (b"plain.txt", 0, "cp932"),
]


def cells_of(name, charset):
    """The code page 437 cells of a decoded name: one a character, "?" for a
    control character and for one that code page 437 has no glyph for."""
    text = name.decode(charset, "replace") if charset else name.decode()
    cells = b""
    for char in text:
        try:
            cell = char.encode("cp437")
        except UnicodeEncodeError:
            cell = b"?"
        cells += b"?" if cell < b" " or cell == b"\x7f" else cell
    return cells


def setUpModule():
    require_tmux()
    global DIRECTORY
    DIRECTORY = scratch_dir()
    archive = b"".join(stored(name, b"x" * (n + 1), WHEN, flags=flags)
                       for n, (name, flags, _) in enumerate(NAMES))
    with open(os.path.join(DIRECTORY, "japanese.zip"), "wb") as out:
        out.write(archive + closing(len(NAMES)))


class CharsetWindows(unittest.TestCase):
    def pane(self, columns=80, rows=25):
        pane = Pane(DIRECTORY, columns, rows, locale="C.UTF-8")
        self.addCleanup(pane.close)
        return pane

    def close(self, pane):
        pane.keys("Escape")
        self.assertEqual(pane.exit_status(), 0)
        self.assertFalse(pane.alternate_screen())

    def test_short_window_holds_code_page_437_cells(self):
        self.assertEqual(cells_of(*NAMES[0][::2]), b"???.txt")
        self.assertEqual(cells_of(*NAMES[3][::2]), b"gr\x94\xe1e-\x82t\x82.txt")
        self.assertEqual(cells_of(*NAMES[4][::2]), b"bad? byte.txt")
        pane = self.pane()
        start_window(pane, "-O CP932 japanese.zip")
        expected = [shown_glyphs(cells_of(name, charset)[:14].ljust(14) +
                                 entry_line(b"x", n + 1, WHEN)[14:])
                    for n, (name, _, charset) in enumerate(NAMES)]
        expected += [" " * LIST_WIDTH] * (LIST_ROWS - len(NAMES))

        def rows():
            return [row[LIST_COLUMN:LIST_COLUMN + LIST_WIDTH].ljust(LIST_WIDTH)
                    for row in pane.text()[LIST_TOP:LIST_TOP + LIST_ROWS]]

        pane.wait_until(lambda: rows() == expected, "the decoded rows")
        self.assertTrue(rows()[3].startswith("gr\u00f6\u00dfe-\u00e9t\u00e9.txt"))
        self.close(pane)

    def highlighted(self, pane):
        """The item (from 1) drawn black on cyan in the short window, or None."""
        cells = pane.cells()
        for k in range(LIST_ROWS):
            part = cells[LIST_TOP + k][LIST_COLUMN:LIST_COLUMN + LIST_WIDTH]
            if len(part) == LIST_WIDTH and all(c.fg == BLACK and c.bg == CYAN for c in part):
                return k + 1
        return None

    def test_search_finds_the_decoded_names(self):
        pane = self.pane()
        start_window(pane, "-O CP932 japanese.zip")
        pane.wait_until(lambda: self.highlighted(pane) == 1, "the first item")
        # 表 begins the second name and ends the third, past its 14 cells.
        self.assertEqual([n for n, (name, _, charset) in enumerate(NAMES, 1)
                          if "\u8868" in name.decode(charset or "utf-8", "replace")], [2, 3])
        for keys, item in ((("/", "\u8868"), 2), (("n",), 3), (("/", "\u30c6\u30b9\u30c8"), 1),
                           (("/", "\u00f6\u00df"), 4)):
            with self.subTest(keys=keys):
                if len(keys) == 2:
                    pane.keys(keys[0])
                    pane.type(keys[1])
                    pane.keys("Enter")
                else:
                    pane.keys(*keys)
                pane.wait_until(lambda: self.highlighted(pane) == item, f"item {item}")
        self.close(pane)

    def test_long_window_shows_the_decoded_names(self):
        pane = self.pane(100, 30)
        pane.run('"$ZIPSHOW" -l --charset=cp932 japanese.zip; echo EXIT=$?')
        pane.wait_until(lambda: pane.text()[0].startswith("\u2554\u2550\u2550["),
                        "the long window")
        names = [name.decode(charset or "utf-8", "replace").replace("\ufffd", "?")
                 for name, _, charset in NAMES]
        pane.wait_until(lambda: all(name in pane.text()[2 + k] for k, name in enumerate(names)),
                        "the decoded names")
        self.close(pane)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
