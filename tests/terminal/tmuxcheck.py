"""Shared helpers of the terminal tests: zipshow run in a pane of a private
tmux server, polling waits on what the pane shows, the cells of a captured
screen with their colours, and the window's expected rows worked out from
the archive's facts.
"""
import itertools
import os
import re
import shutil
import sys
import time
import unicodedata
import unittest
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "program"))
from zipcheck import capture, entry_line, scratch_dir  # noqa: E402

TMUX = shutil.which("tmux")
ZIPSHOW = os.environ.get("ZIPSHOW", os.path.join(os.getcwd(), "zipshow"))
PROMPT = "ready$"
WAIT_SECONDS = 10

# What the window's frame is made of: rows 0 and 22, columns 0 to 39.
FRAME_TOP, FRAME_BOTTOM, FRAME_LEFT, FRAME_RIGHT = 0, 22, 0, 39
LIST_TOP, LIST_ROWS, LIST_COLUMN, LIST_WIDTH = 2, 20, 1, 38
DOUBLE_FRAME = {"top_left": "╔", "top_right": "╗", "bottom_left": "╚", "bottom_right": "╝",
                "across": "═", "down": "║"}
SINGLE_FRAME = {"top_left": "┌", "top_right": "┐", "bottom_left": "└", "bottom_right": "┘",
                "across": "─", "down": "│"}

# Colour numbers as terminals count them.
BLACK, BLUE, CYAN, BRIGHT_CYAN = 0, 4, 6, 14

# Numbers the servers of this process; next() on it is one step, so panes
# made in threads at once get servers of their own.
_servers = itertools.count(1)


def require_tmux():
    if TMUX is None:
        raise unittest.SkipTest("tmux is not installed: terminal tests skipped "
                                "(make test installs it)")


def make_archive(directory, name, entries):
    """entries: (name, size, (year, month, day, hour, minute, second)).
    Returns the archive's path; the data is `size` bytes of letters."""
    path = os.path.join(directory, name)
    with zipfile.ZipFile(path, "w") as archive:
        for entry_name, size, when in entries:
            archive.writestr(zipfile.ZipInfo(entry_name, when), b"z" * size)
    return path


def numbered_entries(count):
    """`count` entries with names, sizes and dates that differ per entry."""
    return [(f"entry{n:03}.txt", n * 37, (1990 + n % 30, n % 12 + 1, n % 28 + 1, n % 24, n % 60, 0))
            for n in range(1, count + 1)]


_DIRECTION_WORDS = {"UP": {"UP"}, "DOWN": {"DOWN"}, "LEFT": {"LEFT"}, "RIGHT": {"RIGHT"},
                    "HORIZONTAL": {"LEFT", "RIGHT"}, "VERTICAL": {"UP", "DOWN"}}


def line_directions(character):
    """The directions a box-drawing character runs in, from its Unicode name."""
    directions = set()
    for word in unicodedata.name(character, "").split():
        directions |= _DIRECTION_WORDS.get(word, set())
    return directions


def light_line(character):
    """The single-line box character running in the same directions as
    `character`."""
    for code in range(0x2500, 0x2580):
        candidate = chr(code)
        name = unicodedata.name(candidate, "")
        if name.startswith("BOX DRAWINGS LIGHT ") and "DASH" not in name \
                and line_directions(candidate) == line_directions(character):
            return candidate
    raise AssertionError(f"no single line for {character!r}")


def shown_glyphs(line, utf8=True):
    """What a row of code page 437 bytes looks like on the terminal: the
    bytes' glyphs; without UTF-8, line characters in single lines from the
    line-drawing set and any other non-ASCII glyph as "?"."""
    shown = []
    for byte in line:
        if 0x20 <= byte < 0x7F:
            shown.append(chr(byte))
            continue
        glyph = bytes([byte]).decode("cp437")
        if utf8:
            shown.append(glyph)
        elif unicodedata.name(glyph, "").startswith("BOX DRAWINGS"):
            shown.append(light_line(glyph))
        else:
            shown.append("?")
    return "".join(shown)


# The VT100 line-drawing set: what a character means while the terminal's
# alternate character set is selected (shift out).
VT100_LINES = {"j": "┘", "k": "┐", "l": "┌", "m": "└", "n": "┼", "q": "─", "t": "├", "u": "┤",
               "v": "┴", "w": "┬", "x": "│"}


class Cell:
    __slots__ = ("char", "fg", "bg", "bold", "reverse", "blink", "underline", "line_set")

    def __init__(self, char, style, line_set):
        self.char = VT100_LINES.get(char, char) if line_set else char
        self.fg, self.bg, self.bold, self.reverse, self.blink, self.underline = style
        self.line_set = line_set

    def __repr__(self):
        return f"Cell({self.char!r}, fg={self.fg}, bg={self.bg}, bold={self.bold}, " \
               f"reverse={self.reverse}, blink={self.blink}, underline={self.underline}, " \
               f"line_set={self.line_set})"


def check_style(test, cells, fg, bg, bold, reverse=False):
    """Every cell in the background (or reverse video) given; every cell
    that is not a blank in the foreground and boldness given too (a
    terminal may clear blanks with the background alone)."""
    for cell in cells:
        test.assertEqual((cell.bg, cell.reverse), (bg, reverse), cell)
        if cell.char != " ":
            test.assertEqual((cell.fg, cell.bold), (fg, bold), cell)


def styles_match(cells, fg, bg, bold, reverse=False):
    return all((c.bg, c.reverse) == (bg, reverse) and
               (c.char == " " or (c.fg, c.bold) == (fg, bold)) for c in cells)


_SGR = re.compile(r"\x1b\[([0-9;:]*)m")


def parse_cells(escaped_rows):
    """The cells of `capture-pane -e` rows: each row a list of Cell, the
    style kept as foreground, background (None for the default), bold,
    reverse, blink and underline, line-drawing characters as the box
    characters they stand for."""
    rows = []
    # The capture is one stream: a style runs on into the next row.
    fg, bg, bold, reverse, blink, underline = None, None, False, False, False, False
    line_set = False
    for text in escaped_rows:
        cells = []
        position = 0
        while position < len(text):
            match = _SGR.match(text, position)
            if match:
                codes = [int(c) if c else 0 for c in re.split("[;:]", match.group(1))]
                k = 0
                while k < len(codes):
                    code = codes[k]
                    if code == 0:
                        fg, bg, bold, reverse, blink, underline = (None, None, False, False,
                                                                   False, False)
                    elif code == 1:
                        bold = True
                    elif code == 22:
                        bold = False
                    elif code == 5:
                        blink = True
                    elif code == 25:
                        blink = False
                    elif code == 4:
                        underline = True
                    elif code == 24:
                        underline = False
                    elif code == 7:
                        reverse = True
                    elif code == 27:
                        reverse = False
                    elif 30 <= code <= 37:
                        fg = code - 30
                    elif 90 <= code <= 97:
                        fg = code - 90 + 8
                    elif 40 <= code <= 47:
                        bg = code - 40
                    elif 100 <= code <= 107:
                        bg = code - 100 + 8
                    elif code == 39:
                        fg = None
                    elif code == 49:
                        bg = None
                    elif code in (38, 48) and k + 2 < len(codes) and codes[k + 1] == 5:
                        if code == 38:
                            fg = codes[k + 2]
                        else:
                            bg = codes[k + 2]
                        k += 2
                    k += 1
                position = match.end()
                continue
            if text[position] in "\x0e\x0f":
                line_set = text[position] == "\x0e"
                position += 1
                continue
            if text[position] == "\x1b":
                rest = text[position:position + 12]
                raise AssertionError(f"unexpected escape in capture: {rest!r}")
            cells.append(Cell(text[position], (fg, bg, bold, reverse, blink, underline),
                              line_set))
            position += 1
        rows.append(cells)
    return rows


class Pane:
    """One tmux server of its own with one pane running an interactive shell
    whose prompt is PROMPT, in `directory`."""

    def __init__(self, directory, columns=80, rows=25, term="screen-256color",
                 locale="C.UTF-8"):
        self.socket = f"zipshow-test-{os.getpid()}-{next(_servers)}"
        self.directory = directory
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": directory,
            "LC_ALL": locale,
            "ZIPSHOW": ZIPSHOW,
            "HISTFILE": "/dev/null",
            "INPUTRC": "/dev/null",
            # Leak reports of a sanitizer build would land on the screen.
            "ASAN_OPTIONS": (os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":"),
            "UBSAN_OPTIONS": os.environ.get("UBSAN_OPTIONS", "halt_on_error=1"),
        }
        rcfile = os.path.join(directory, f".shellrc-{self.socket}")
        with open(rcfile, "w") as rc:
            rc.write(f"PS1='{PROMPT} '\n")
        self.tmux("start-server", ";", "set-option", "-g", "default-terminal", term, ";",
                  "set-option", "-g", "status", "off", ";",
                  "new-session", "-d", "-x", str(columns), "-y", str(rows), "-c", directory,
                  f"bash --rcfile {rcfile} --noprofile -i")
        self.socket_path = self.query("#{socket_path}")
        self.pane_id = self.query("#{pane_id}")
        try:
            self.wait_until(lambda: self.text()[0].startswith(PROMPT), "the shell's prompt")
        except BaseException:
            self.close()
            raise

    def tmux(self, *args, check=True):
        result = capture([TMUX, "-L", self.socket, "-f", "/dev/null", *args], env=self.env,
                         timeout=30)
        if check and result.returncode != 0:
            raise AssertionError(f"tmux {' '.join(args)} failed: "
                                 f"{result.stderr.decode(errors='replace')}")
        return result.stdout.decode()

    def close(self):
        """Ends the server and removes its socket; harmless twice."""
        self.tmux("kill-server", check=False)
        if self.socket_path and os.path.exists(self.socket_path):
            os.unlink(self.socket_path)

    def type(self, text):
        self.tmux("send-keys", "-l", text)

    def keys(self, *names):
        self.tmux("send-keys", *names)

    def run(self, command):
        """Types `command` at the prompt and presses Enter."""
        self.type(command)
        self.keys("Enter")

    def text(self):
        """The rows of the pane as text (the window while it is shown)."""
        height = int(self.query("#{pane_height}"))
        rows = ["".join(cell.char for cell in row) for row in self.cells()]
        return (rows + [""] * height)[:height]

    def escaped(self):
        return self.tmux("capture-pane", "-p", "-e").split("\n")

    def cells(self):
        return parse_cells(self.escaped())

    def query(self, variable):
        return self.tmux("display-message", "-p", variable).strip()

    def cursor_visible(self):
        return self.query("#{cursor_flag}") == "1"

    def cursor_position(self):
        """The cursor's (column, row)."""
        return tuple(int(n) for n in self.query("#{cursor_x} #{cursor_y}").split())

    def history(self):
        """The cells of the rows that have gone off the top (the scrollback)."""
        return parse_cells(self.tmux("capture-pane", "-p", "-e", "-S", "-", "-E", "-1")
                           .split("\n"))

    def log_output(self, path):
        """From now on, what the programs in the pane write goes to `path`
        too, byte for byte."""
        self.tmux("pipe-pane", "-o", f"cat > {path}")

    def write_to_terminal(self, text):
        """Writes `text` to the pane's terminal, as a background job would."""
        with open(self.query("#{pane_tty}"), "w") as tty:
            tty.write(text)

    def alternate_screen(self):
        return self.query("#{alternate_on}") == "1"

    def flags(self):
        """tmux's own flags of the pane: (alternate screen on, cursor shown,
        keypad in application mode), each 0 or 1."""
        shown = self.tmux("display", "-p", "-t", self.pane_id,
                          "#{alternate_on} #{cursor_flag} #{keypad_flag}").split()
        return tuple(int(flag) for flag in shown)

    def keypad_mode(self):
        """Whether the keypad or the cursor keys are in application mode."""
        return self.query("#{keypad_flag}#{keypad_cursor_flag}") != "00"

    def shell_pid(self):
        return int(self.query("#{pane_pid}"))

    def program_pid(self):
        """The pid of the command the shell runs in the foreground."""
        shell = self.shell_pid()
        with open(f"/proc/{shell}/task/{shell}/children") as children:
            pids = [int(p) for p in children.read().split()]
        if len(pids) != 1:
            raise AssertionError(f"expected one child of the shell, found {pids}")
        return pids[0]

    def zipshow_pid(self):
        """The pid of the zipshow below the shell, also when a wrapper runs it."""
        program = os.path.realpath(ZIPSHOW)
        waiting = [self.shell_pid()]
        while waiting:
            pid = waiting.pop()
            try:
                if os.path.realpath(f"/proc/{pid}/exe") == program:
                    return pid
                with open(f"/proc/{pid}/task/{pid}/children") as children:
                    waiting += [int(p) for p in children.read().split()]
            except FileNotFoundError:
                continue
        raise AssertionError("zipshow is not running in the pane")

    def wait_until(self, condition, what, seconds=WAIT_SECONDS):
        deadline = time.monotonic() + seconds
        while True:
            try:
                if condition():
                    return
            except (IndexError, ValueError):
                pass
            if time.monotonic() > deadline:
                screen = "\n".join(self.text())
                raise AssertionError(f"timed out waiting for {what}; the pane shows:\n{screen}")
            time.sleep(0.05)

    def wait_still(self, seconds=WAIT_SECONDS):
        """Waits until what the pane shows stays the same for a tenth of a
        second: a window drawn whole, not the part of it tmux had taken in."""
        deadline = time.monotonic() + seconds
        before = self.escaped()
        while time.monotonic() < deadline:
            time.sleep(0.1)
            now = self.escaped()
            if now == before:
                return
            before = now

    def exit_status(self):
        """Waits for the line EXIT=n that the command line prints and returns n."""
        found = []

        def shown():
            for row in self.text():
                match = re.fullmatch(r"EXIT=(\d+)", row.strip())
                if match:
                    found.append(int(match.group(1)))
                    return True
            return False

        self.wait_until(shown, "the exit status")
        return found[0]


def window_open(pane, frame=DOUBLE_FRAME):
    rows = pane.text()
    return rows[FRAME_TOP].startswith(frame["top_left"]) and \
        rows[FRAME_TOP][FRAME_RIGHT:FRAME_RIGHT + 1] == frame["top_right"]


def start_window(pane, archive, prefix="", suffix="", frame=DOUBLE_FRAME):
    """Runs zipshow on `archive` in the pane and waits for its window."""
    pane.run(f'{prefix}"$ZIPSHOW" {archive}{suffix}; echo EXIT=$?')
    pane.wait_until(lambda: window_open(pane, frame), "the window")
    pane.wait_still()


def expected_rows(entries, top, utf8=True):
    """The list rows of the window when entry `top` (from 1) is on its first row."""
    lines = [entry_line(name, size, when) for name, size, when in entries]
    shown = [shown_glyphs(line, utf8) for line in lines[top - 1:top - 1 + LIST_ROWS]]
    return shown + [" " * LIST_WIDTH] * (LIST_ROWS - len(shown))


def list_rows(pane):
    return [row[LIST_COLUMN:LIST_COLUMN + LIST_WIDTH].ljust(LIST_WIDTH)
            for row in pane.text()[LIST_TOP:LIST_TOP + LIST_ROWS]]


def highlighted_rows(pane):
    """The window rows (0 = the list's first row) drawn black on cyan."""
    cells = pane.cells()
    marked = []
    for k in range(LIST_ROWS):
        row = cells[LIST_TOP + k]
        part = row[LIST_COLUMN:LIST_COLUMN + LIST_WIDTH]
        if len(part) == LIST_WIDTH and all(c.fg == BLACK and c.bg == CYAN for c in part):
            marked.append(k)
    return marked


def long_line(name, size, date_time):
    """The long line of an entry as text: the exact size right-aligned in
    12 columns, the date, the time and the whole name."""
    year, month, day, hour, minute = date_time[:5]
    return f"{size:>12} {year:04}-{month:02}-{day:02} {hour:02}:{minute:02}  {name}"


def long_window_open(pane, columns, rows):
    """The long window's frame has its four corners at the pane's corners."""
    shown = pane.text()
    return len(shown) == rows and all(len(shown[r]) >= columns for r in (0, rows - 1)) and \
        shown[0][0] + shown[0][columns - 1] + shown[rows - 1][0] + \
        shown[rows - 1][columns - 1] == "╔╗╚╝"
