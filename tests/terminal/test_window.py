"""The window on a real terminal (tmux): the frame, the title and the rows
at their cells with their colours, the list keys, closing back to the
shell's screen, small and resized terminals, keys from the terminal when
standard input is redirected, other terminal kinds and locales, and plain
output on a terminal that carries no control sequences."""
import os
import struct
import unittest

from tmuxcheck import (BLACK, BLUE, BRIGHT_CYAN, CYAN, DOUBLE_FRAME, FRAME_BOTTOM, FRAME_LEFT,
                       FRAME_RIGHT, FRAME_TOP, LIST_COLUMN, LIST_ROWS, LIST_TOP, LIST_WIDTH, PROMPT,
                       SINGLE_FRAME, Pane, check_style, entry_line, expected_rows,
                       highlighted_rows, list_rows, make_archive, numbered_entries, require_tmux,
                       scratch_dir, shown_glyphs, start_window, styles_match, window_open)

ENTRIES = numbered_entries(50)


def setUpModule():
    require_tmux()
    global DIRECTORY
    DIRECTORY = scratch_dir()
    make_archive(DIRECTORY, "fifty.zip", ENTRIES)


class WindowCase(unittest.TestCase):
    size = (80, 25)
    term = "screen-256color"
    locale = "C.UTF-8"

    def setUp(self):
        self.pane = Pane(DIRECTORY, *self.size, term=self.term, locale=self.locale)
        self.addCleanup(self.pane.close)

    def close_window(self, key="Escape"):
        self.pane.keys(key)
        self.assertEqual(self.pane.exit_status(), 0)
        self.assertFalse(self.pane.alternate_screen())
        self.assertTrue(self.pane.cursor_visible())

    def check_frame(self, rows, title, frame=DOUBLE_FRAME):
        top = rows[FRAME_TOP][FRAME_LEFT:FRAME_RIGHT + 1]
        bracketed = f"[{title}]"
        self.assertEqual(top, frame["top_left"] + frame["across"] * 2 + bracketed +
                         frame["across"] * (FRAME_RIGHT - 3 - len(bracketed)) + frame["top_right"])
        for row in range(FRAME_TOP + 1, FRAME_BOTTOM):
            self.assertEqual(rows[row][FRAME_LEFT], frame["down"], f"row {row}")
            self.assertEqual(rows[row][FRAME_RIGHT], frame["down"], f"row {row}")
        self.assertEqual(rows[FRAME_BOTTOM][FRAME_LEFT:FRAME_RIGHT + 1],
                         frame["bottom_left"] + frame["across"] * (FRAME_RIGHT - 1) +
                         frame["bottom_right"])
        self.assertEqual(rows[FRAME_TOP + 1][1:FRAME_RIGHT], " " * LIST_WIDTH)

    def wait_for_list(self, top, current, entries=ENTRIES):
        expected = expected_rows(entries, top)

        def shown():
            return list_rows(self.pane) == expected and \
                highlighted_rows(self.pane) == [current - top]

        self.pane.wait_until(shown, f"item {top} on the first row and item {current} highlighted")


class TestWindow(WindowCase):
    def test_frame_title_rows_and_colours(self):
        start_window(self.pane, "fifty.zip")
        self.check_frame(self.pane.text(), "fifty.zip")
        self.wait_for_list(1, 1)
        cells = self.pane.cells()
        frame_cells = [cells[FRAME_TOP][c] for c in (0, 1, 2, FRAME_RIGHT)]
        frame_cells += [cells[r][c] for r in range(FRAME_TOP + 1, FRAME_BOTTOM + 1)
                        for c in (FRAME_LEFT, FRAME_RIGHT)]
        frame_cells += cells[FRAME_TOP + 1][1:FRAME_RIGHT]
        list_cells = [c for r in range(LIST_TOP + 1, LIST_TOP + LIST_ROWS)
                      for c in cells[r][LIST_COLUMN:LIST_COLUMN + LIST_WIDTH]]
        check_style(self, frame_cells + list_cells, BRIGHT_CYAN, BLUE, False)
        title = cells[FRAME_TOP][3:3 + len("[fifty.zip]")]
        highlighted = cells[LIST_TOP][LIST_COLUMN:LIST_COLUMN + LIST_WIDTH]
        check_style(self, title + highlighted, BLACK, CYAN, False)
        self.close_window()

    # (keys, item on the first row, highlighted item) for 50 items in 20
    # rows, one step after the other.
    LIST_STEPS = [
        ([], 1, 1),
        (["Down"] * 4, 1, 5),
        (["PageDown"], 21, 25),
        (["PageDown"], 31, 45),
        (["PageDown"], 31, 50),
        (["PageUp"], 11, 30),
        (["PageUp"], 1, 10),
        (["PageUp"], 1, 1),
        (["Up"], 1, 1),
        (["Down"] * 19, 1, 20),
        (["Down"], 2, 21),
        (["Up"], 2, 20),
        (["Up"], 2, 19),
        (["End"], 31, 50),
        (["Down"], 31, 50),
        (["Up"] * 20, 30, 30),
        (["Home"], 1, 1),
    ]
    # The keys of less and the list keys they stand for.
    LESS_KEYS = {"Down": "j", "Up": "k", "PageDown": "Space", "PageUp": "b", "Home": "g",
                 "End": "G"}

    def walk_steps(self, steps, close_key):
        start_window(self.pane, "fifty.zip")
        for keys, top, current in steps:
            with self.subTest(keys=keys, top=top, current=current):
                for key in keys:
                    self.pane.keys(key)
                self.wait_for_list(top, current)
        self.close_window(close_key)

    def test_list_keys(self):
        self.walk_steps(self.LIST_STEPS, "Escape")

    def test_less_keys(self):
        steps = [([self.LESS_KEYS[key] for key in keys], top, current)
                 for keys, top, current in self.LIST_STEPS]
        self.walk_steps(steps, "q")

    def test_closing_gives_back_the_screen(self):
        for key in ("Escape", "Enter", "q", "Q"):
            with self.subTest(key=key):
                pane = Pane(DIRECTORY)
                self.addCleanup(pane.close)
                pane.run("clear; printf '\\033[31mred words\\033[0m\\nplain words\\n'")
                pane.wait_until(lambda: pane.text()[2].startswith(PROMPT), "the printed lines")
                command = '"$ZIPSHOW" fifty.zip; echo EXIT=$?'
                pane.type(command)
                pane.wait_until(lambda: pane.text()[2].endswith(command), "the typed command")
                before = pane.escaped()
                pane.keys("Enter")
                pane.wait_until(lambda: window_open(pane), "the window")
                self.assertTrue(pane.alternate_screen())
                self.assertFalse(pane.cursor_visible())
                pane.keys(key)
                pane.wait_until(lambda: pane.text()[4].startswith(PROMPT), "the next prompt")
                after = pane.escaped()
                self.assertEqual(after[:3], before[:3])
                self.assertEqual(after[3], "EXIT=0")
                self.assertEqual(after[5:], before[5:])
                self.assertTrue(pane.cursor_visible())
                self.assertFalse(pane.alternate_screen())

    def test_keys_come_from_the_terminal(self):
        start_window(self.pane, "fifty.zip", suffix=" < /dev/null")
        self.wait_for_list(1, 1)
        self.pane.keys("Down", "Down")
        self.wait_for_list(1, 3)
        self.close_window()

    def test_other_keys_keep_the_list_open(self):
        # Sequences for keys the list does not know, sent raw by the
        # terminal: each is one key, not Esc followed by letters.
        others = [["F12"], ["Left"], ["Right"], ["IC"], ["DC"], ["-l", "\x1b[99~"],
                  ["-l", "\x1b[1;5P"], ["-l", "\x1bOx"], ["M-x"], ["x"], ["-l", "\x1b[200~"]]
        start_window(self.pane, "fifty.zip")
        self.pane.keys("Down")
        self.wait_for_list(1, 2)
        for keys in others:
            with self.subTest(keys=keys):
                self.pane.keys(*keys)
                self.pane.keys("Down")
                self.wait_for_list(1, 3)
                self.assertTrue(self.pane.alternate_screen())
                self.pane.keys("Up")
                self.wait_for_list(1, 2)
        self.close_window()

    def test_resizing_clips_and_repaints(self):
        start_window(self.pane, "fifty.zip")
        self.pane.keys("Down")
        self.wait_for_list(1, 2)
        for columns, rows in ((60, 20), (30, 10), (80, 25), (100, 30)):
            with self.subTest(columns=columns, rows=rows):
                self.pane.tmux("resize-window", "-x", str(columns), "-y", str(rows))
                seen = min(rows, FRAME_BOTTOM + 1)

                def repainted():
                    shown = self.pane.text()
                    return len(shown) == rows and \
                        shown[FRAME_TOP].startswith("╔══[fifty.zip]"[:columns]) and \
                        shown[seen - 1][:1] in ("║", "╚") and \
                        (seen <= LIST_TOP or shown[LIST_TOP][1:11] == "entry001.t"[:columns - 1])

                self.pane.wait_until(repainted, f"the window clipped to {columns} x {rows}")
        self.check_frame(self.pane.text(), "fifty.zip")
        self.wait_for_list(1, 2)
        self.close_window()


class TestWhatTheMainFlowShows(WindowCase):
    """The whole program on a terminal, through its main flow."""

    def test_matches_that_are_only_directories(self):
        directory = scratch_dir()
        os.mkdir(os.path.join(directory, "SUBDIRECTORY.D"))
        self.pane.run(f"cd {directory}")
        # A wildcard that finds only a directory shows the empty window,
        # titled with its first 15 characters and the backslash counted.
        start_window(self.pane, "'SUB*'")
        rows = self.pane.text()
        self.check_frame(rows, "SUBDIRECTORY.D\\"[:15])
        self.assertEqual(list_rows(self.pane), [" " * LIST_WIDTH] * LIST_ROWS)
        self.close_window()
        # Named outright it is reported, and there is nothing to show.
        self.pane.run('clear; "$ZIPSHOW" SUBDIRECTORY.D; echo EXIT=$?')
        self.assertEqual(self.pane.exit_status(), 2)
        self.assertFalse(self.pane.alternate_screen())
        self.assertIn("zipshow: SUBDIRECTORY.D: cannot open: Is a directory",
                      [row.strip() for row in self.pane.text()])

    def test_a_full_list_says_how_many_were_not_shown(self):
        directory = scratch_dir()
        extra = 7
        write_many_entries(os.path.join(directory, "many.zip"), 65535 + extra)
        self.pane.run(f"cd {directory}")
        start_window(self.pane, "many.zip", suffix=" 2>errors")
        # The window may open while the walk still reads (a slow build):
        # the count comes on the bottom edge once it has ended.
        self.pane.wait_until(lambda: "list full: 7 entries not shown" in self.pane.text()[22],
                             "the count on the bottom edge")
        self.pane.keys("End")
        self.pane.wait_until(lambda: list_rows(self.pane)[-1].startswith("e65535"),
                             "the last stored entry")
        self.pane.keys("Escape")
        self.assertEqual(self.pane.exit_status(), 2)
        with open(os.path.join(directory, "errors"), "rb") as errors:
            self.assertEqual(errors.read(),
                             f"zipshow: list full: {extra} entries not shown\n".encode())


def write_many_entries(path, count):
    """An archive of `count` empty stored entries named e1, e2, ..., written
    record by record (zipfile takes long over so many)."""
    local = bytearray()
    central = bytearray()
    for n in range(1, count + 1):
        name = f"e{n}".encode()
        offset = len(local)
        local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, 0, 0x21, 0, 0, 0,
                             len(name), 0) + name
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 10, 0, 0, 0, 0x21, 0, 0,
                               0, len(name), 0, 0, 0, 0, 0, offset) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, len(central), len(local), 0)
    with open(path, "wb") as archive:
        archive.write(bytes(local) + bytes(central) + end)


class TestShortTerminal(WindowCase):
    size = (80, 24)

    def test_whole_window_seen(self):
        start_window(self.pane, "fifty.zip")
        self.pane.wait_until(lambda: self.pane.text()[FRAME_BOTTOM].startswith("╚"),
                             "the frame's bottom row")
        self.check_frame(self.pane.text(), "fifty.zip")
        self.pane.keys("PageDown")
        self.wait_for_list(21, 21)
        self.close_window("Enter")


class TestNoAlternateScreen(unittest.TestCase):
    def test_closing_clears_the_window(self):
        # Terminals whose terminfo has no alternate screen: the rows the
        # window painted are blank afterwards, and the shell goes on below;
        # the window is not left in the scrollback either.
        for term, height in (("vt100", 25), ("linux", 25), ("ansi", 25), ("vt100", 30)):
            with self.subTest(term=term, height=height):
                pane = Pane(DIRECTORY, 80, height)
                self.addCleanup(pane.close)
                pane.run("clear")
                pane.wait_until(lambda: pane.text()[0].rstrip() == PROMPT, "a clear pane")
                start_window(pane, "fifty.zip", prefix=f"TERM={term} ")
                self.assertFalse(pane.alternate_screen())
                pane.keys("Escape")
                self.assertEqual(pane.exit_status(), 0)

                def prompt_below_status():
                    rows = [row.rstrip() for row in pane.text()]
                    return rows[rows.index("EXIT=0") + 1] == PROMPT

                pane.wait_until(prompt_below_status, "the prompt below the exit status")
                cells = pane.cells()
                drawn = [c for row in cells for c in row
                         if c.line_set or "\u2500" <= c.char <= "\u257f"]
                self.assertEqual(drawn, [])
                rows = [row.rstrip() for row in pane.text()]
                status_row = rows.index("EXIT=0")
                self.assertGreater(status_row, FRAME_BOTTOM)
                self.assertEqual(rows[status_row + 1], PROMPT)
                self.assertTrue(all(row == "" for row in rows[:status_row]), rows)
                self.assertTrue(pane.cursor_visible())
                self.assertFalse(pane.keypad_mode())
                # Nor is it in the scrollback: its rows were erased one by
                # one, not cleared away into it.
                kept = [c for row in pane.history() for c in row
                        if c.line_set or "\u2500" <= c.char <= "\u257f"]
                self.assertEqual(kept, [])
                history_text = ["".join(c.char for c in row) for row in pane.history()]
                self.assertFalse([row for row in history_text if "entry0" in row], history_text)


class TestPlainInsteadOfWindow(unittest.TestCase):
    def test_terminals_that_cannot_show_the_window(self):
        # (columns, rows, TERM): too small, no cursor addressing, unknown.
        cases = [(80, 22, "screen-256color"), (39, 25, "screen-256color"),
                 (80, 25, "dumb"), (80, 25, "no-such-terminal")]
        entries = ENTRIES[:3]
        make_archive(DIRECTORY, "three.zip", entries)
        for columns, rows, term in cases:
            with self.subTest(columns=columns, rows=rows, term=term):
                pane = Pane(DIRECTORY, columns, rows)
                self.addCleanup(pane.close)
                pane.run(f'clear; TERM={term} "$ZIPSHOW" -s three.zip; echo EXIT=$?')
                self.assertEqual(pane.exit_status(), 0)
                self.assertFalse(pane.alternate_screen())
                shown = [row.rstrip() for row in pane.text()]
                for name, size, when in entries:
                    self.assertIn(shown_glyphs(entry_line(name, size, when)).rstrip(), shown)


def window_line(name, size, when):
    """The window's 38 code page 437 bytes for an entry whose UTF-8 name is
    turned into code page 437 character by character, "?" where it has none."""
    name_bytes = name.encode("cp437", errors="replace")[:14].ljust(14)
    return name_bytes + entry_line(b"x", size, when)[14:]


class TestOtherLocale(WindowCase):
    locale = "C"
    # UTF-8 names shown in code page 437: "é" is 0x82, which the line-drawing
    # set of a terminal without UTF-8 cannot show.
    entries = [("caf\u00e9.txt", 5, (2020, 1, 2, 3, 4, 0)), ("plain.txt", 7, (2021, 5, 6, 7, 8, 0))]

    def test_line_drawing_set_and_question_marks(self):
        make_archive(DIRECTORY, "accent.zip", self.entries)
        start_window(self.pane, "accent.zip", frame=SINGLE_FRAME)
        self.check_frame(self.pane.text(), "accent.zip", SINGLE_FRAME)
        expected = [shown_glyphs(window_line(*entry), utf8=False) for entry in self.entries]
        self.assertTrue(expected[0].startswith("caf?.txt "), expected[0])
        self.pane.wait_until(lambda: list_rows(self.pane)[:2] == expected, "the rows")
        self.close_window()


class TestUtf8Glyphs(WindowCase):
    def test_utf8_names_show_in_code_page_437(self):
        entries = TestOtherLocale.entries + [
            ("\u00fcmlaut-stra\u00dfe.txt", 9, (2022, 3, 4, 5, 6, 0)),
            ("\u4e2d\u6587\u6587\u4ef6.txt", 1, (2022, 3, 4, 5, 6, 0))]
        make_archive(DIRECTORY, "accent8.zip", entries)
        start_window(self.pane, "accent8.zip")
        expected = [shown_glyphs(window_line(*entry)) for entry in entries]
        self.assertTrue(expected[0].startswith("caf\u00e9.txt "), expected[0])
        self.assertTrue(expected[2].startswith("\u00fcmlaut-stra\u00dfe. "), expected[2])
        self.assertTrue(expected[3].startswith("????.txt       "), expected[3])
        self.pane.wait_until(lambda: list_rows(self.pane)[:4] == expected, "the rows")
        self.assertEqual(list_rows(self.pane)[4:], [" " * LIST_WIDTH] * (LIST_ROWS - 4))
        self.close_window()


class TestTerminalKinds(unittest.TestCase):
    def test_colours_by_terminal(self):
        # (TERM, frame and rows as (fg, bg, bold, reverse), highlighted row):
        # bright as colours 8-15 with 16 colours or more, bold with 8, and
        # on a terminal without colours reverse video for any background.
        kinds = [
            ("screen-256color", (BRIGHT_CYAN, BLUE, False, False), (BLACK, CYAN, False, False)),
            ("xterm", (CYAN, BLUE, True, False), (BLACK, CYAN, False, False)),
            ("xterm-mono", (None, None, True, True), (None, None, False, True)),
        ]
        # Rows 0 to 3 show the frame's top, the blank row, the highlighted
        # first item and the second item.
        for term, rows_style, current_style in kinds:
            with self.subTest(term=term):
                pane = Pane(DIRECTORY)
                self.addCleanup(pane.close)
                start_window(pane, "fifty.zip", prefix=f"TERM={term} ")

                def styles():
                    cells = pane.cells()
                    frame = [cells[r][0] for r in range(FRAME_TOP, FRAME_BOTTOM + 1)]
                    others = cells[LIST_TOP + 1][:FRAME_RIGHT + 1] + cells[1][:FRAME_RIGHT + 1]
                    current = cells[LIST_TOP][LIST_COLUMN:LIST_COLUMN + LIST_WIDTH]
                    return styles_match(frame + others, *rows_style) and \
                        styles_match(current, *current_style)

                pane.wait_until(styles, f"the colours on {term}")
                pane.keys("Escape")
                self.assertEqual(pane.exit_status(), 0)
                self.assertTrue(pane.cursor_visible())


class TestPlainOutputOnTerminal(unittest.TestCase):
    def test_no_control_sequences(self):
        # Everything the pane receives is logged; between the markers is
        # what zipshow wrote.
        cases = [
            ("'?'", "This utility shows contents of PKzip files\r\n"
                    "Created by Tamsin Q. Orrelund\r\n"
                    "Pass fullname of zipfile to examine with extention\r\n"),
            ("nothing-here.zip",
             "zipshow: nothing-here.zip: no such file\r\nERROR reading input file\r\n"),
        ]
        for argument, written in cases:
            with self.subTest(argument=argument):
                pane = Pane(DIRECTORY)
                self.addCleanup(pane.close)
                log = os.path.join(DIRECTORY, "pane.log")
                pane.tmux("pipe-pane", "-o", f"cat > {log}")
                pane.run(f'echo BEGIN; "$ZIPSHOW" {argument}; echo END')
                pane.wait_until(lambda: "END" in [r.strip() for r in pane.text()], "the end")
                pane.tmux("pipe-pane")
                with open(log, "rb") as logged:
                    received = logged.read().decode("utf-8")
                start = received.rindex("BEGIN\r\n") + len("BEGIN\r\n")
                end = received.index("END", start)
                self.assertEqual(received[start:end], written)
                self.assertFalse(pane.alternate_screen())


if __name__ == "__main__":
    unittest.main(verbosity=2)
