"""Shared helpers of the program tests: running the built zipshow, the lines
and messages that the facts of an archive call for, and the byte builders
of ZIP records.

The expected lines are computed from what a test put into an archive (name,
size, date and time), never from zipshow's own output. The name oracle reads
a whole name as UTF-8 when it is valid UTF-8 (Python's strict decoder: no
overlong forms, no surrogates) holding a byte of 0x80 or more, and as code
page 437 otherwise, and reads every form of the name that way. It shows as
"?" the control characters, the format characters (Cf), the line and
paragraph separators, the default-ignorable code points (Unicode's
DerivedCoreProperties.txt), the noncharacters (U+FDD0-U+FDEF and the last two
code points of every plane) and U+FFFD, all but U+FE0E and U+FE0F right after
a character shown as itself; of more than 4 zero-width characters in a row
it shows the rest after the fourth as one "?"; it counts columns with
unicodedata. A name given with a character set (-O) is decoded by Python's
codec of that name, each byte not valid in it as U+FFFD, and then read as
the UTF-8 of what it decoded to.
"""
import codecs
import io
import os
import struct
import subprocess
import tempfile
import threading
import unicodedata
import zipfile

ZIPSHOW = os.environ.get("ZIPSHOW", os.path.join(os.getcwd(), "zipshow"))

NAME_COLUMNS = 14
NAME_LIMIT = 254  # the short line reads at most this much of a name
NO_MATCH = b"ERROR reading input file\n"
# Once in a run, after the first file that starts with no local header and
# has no central directory to say where the first one is.
RECOVER_HINT = "-r searches past it"

LOCAL = 0x04034B50
CENTRAL = 0x02014B50
END = 0x06054B50
DESCRIPTOR = 0x08074B50
STREAMED = 0x0008
UTF8_FLAG = 0x0800

# Default_Ignorable_Code_Point, from Unicode's DerivedCoreProperties.txt.
DEFAULT_IGNORABLE = [(0x00AD, 0x00AD), (0x034F, 0x034F), (0x061C, 0x061C), (0x115F, 0x1160),
                     (0x17B4, 0x17B5), (0x180B, 0x180F), (0x200B, 0x200F), (0x202A, 0x202E),
                     (0x2060, 0x206F), (0x3164, 0x3164), (0xFE00, 0xFE0F), (0xFEFF, 0xFEFF),
                     (0xFFA0, 0xFFA0), (0xFFF0, 0xFFF8), (0x1BCA0, 0x1BCA3), (0x1D173, 0x1D17A),
                     (0xE0000, 0xE0FFF)]
# They only choose text or emoji style for the character before them.
STYLE_SELECTORS = {0xFE0E, 0xFE0F}
# Joins two emoji into one; shown only between two.
ZERO_WIDTH_JOINER = 0x200D
# The pictographs emoji sequences join: the blocks of symbols and
# pictographs, dingbats and arrows the emoji tables draw on.
EMOJI = [(0x1F000, 0x1FAFF), (0x2600, 0x27BF), (0x2300, 0x23FF), (0x2B00, 0x2BFF),
         (0x2194, 0x21AA), (0x00A9, 0x00A9), (0x00AE, 0x00AE), (0x203C, 0x203C),
         (0x2049, 0x2049), (0x2122, 0x2122), (0x2139, 0x2139), (0x3030, 0x3030),
         (0x303D, 0x303D), (0x3297, 0x3297), (0x3299, 0x3299)]


def emoji(code):
    return any(first <= code <= last for first, last in EMOJI)
MOST_MARKS = 4


# The most of standard output, and of standard error, that a test takes in:
# a looping listing would otherwise grow the test's own process without end.
OUTPUT_CAP = 64 * 1024 * 1024


def capture(command, cwd=None, timeout=60, stdin=subprocess.DEVNULL, input=None, env=None,
            **options):
    """Runs `command` with standard output and error captured, as
    subprocess.run does with capture_output. Past OUTPUT_CAP bytes on either,
    or past `timeout` seconds, the process is killed and the test fails with
    how much it wrote."""
    process = subprocess.Popen(command, cwd=cwd, env=env,
                               stdin=subprocess.PIPE if input is not None else stdin,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, **options)
    taken = {"standard output": bytearray(), "standard error": bytearray()}
    over = []

    def drain(name, pipe):
        with pipe:
            while chunk := pipe.read1(1 << 16):
                taken[name] += chunk
                if len(taken[name]) > OUTPUT_CAP:
                    over.append(name)
                    process.kill()
                    return

    def feed():
        try:
            with process.stdin:
                process.stdin.write(input)
        except BrokenPipeError:
            pass

    threads = [threading.Thread(target=drain, args=(name, pipe), daemon=True) for name, pipe in
               zip(taken, (process.stdout, process.stderr))]
    if input is not None:
        threads.append(threading.Thread(target=feed, daemon=True))
    for thread in threads:
        thread.start()
    timed_out = False
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        timed_out = True
        process.kill()
        process.wait()
    for thread in threads:
        thread.join(10)
    sizes = ", ".join(f"{len(data):,} bytes to {name}" for name, data in taken.items())
    if over:
        raise AssertionError(f"{os.path.basename(command[0])} wrote more than {OUTPUT_CAP:,} bytes "
                             f"to {over[0]} and was killed ({sizes})")
    if timed_out:
        raise AssertionError(f"{os.path.basename(command[0])} did not end within {timeout} s "
                             f"and was killed ({sizes})")
    return subprocess.CompletedProcess(command, process.returncode,
                                       bytes(taken["standard output"]),
                                       bytes(taken["standard error"]))


def run(args, cwd=None, timeout=60, stdin=subprocess.DEVNULL, input=None, env=None):
    """Runs zipshow with `args` (plain output: stdout is a pipe), its output
    captured as `capture` does."""
    return capture([ZIPSHOW, *args], cwd=cwd, timeout=timeout, stdin=stdin, input=input, env=env)


def output_lines(result):
    """Standard output as lines, each ended by a line feed."""
    assert result.stdout == b"" or result.stdout.endswith(b"\n"), result.stdout[-80:]
    return result.stdout.split(b"\n")[:-1]


def size_column(size):
    """The 9-character size column: the number, or whole K/M/G/T/P/E units
    (rounded down) once it has more than 9 digits; "?" for None (unknown)."""
    if size is None:
        return "?".rjust(9)
    text = str(size)
    units = "KMGTPE"
    unit = 0
    while len(text) > 9:
        size //= 1024
        text = str(size) + units[unit]
        unit += 1
    return text.rjust(9)


def year_text(year):
    return f"{year % 100:02}"


def _as_bytes(name):
    return name.encode("utf-8") if isinstance(name, str) else bytes(name)


def char_columns(char):
    """Display columns of one character: wide and fullwidth 2, combining
    marks 0, anything else 1."""
    if unicodedata.east_asian_width(char) in ("W", "F"):
        return 2
    if unicodedata.category(char) in ("Mn", "Me"):
        return 0
    return 1


def noncharacter(code):
    return 0xFDD0 <= code <= 0xFDEF or code & 0xFFFE == 0xFFFE


def invisible(code):
    """Whether a code point draws nothing of its own, or reorders or joins
    what is around it, or is a noncharacter, which stands for nothing."""
    if unicodedata.category(chr(code)) in ("Cf", "Zl", "Zp") or noncharacter(code):
        return True
    return any(first <= code <= last for first, last in DEFAULT_IGNORABLE)


def utf8_text(name):
    """The text of a whole name read as UTF-8, or None when it is code page
    437."""
    if all(byte < 0x80 for byte in name):
        return None
    try:
        return name.decode("utf-8", "strict")
    except UnicodeDecodeError:
        return None


def decoded(name, charset):
    """A name's bytes decoded from `charset` (a codec name, or None for the
    bytes as they are), as UTF-8."""
    if charset is None:
        return name
    return name.decode(charset, "replace").encode("utf-8")


def shown_chars(name, limit=None, charset=None):
    """(character, columns) for each character a name shows as, of its first
    `limit` bytes (None: all), read as the whole name is read. A UTF-8
    character cut at the limit is dropped. With `charset`, the name is first
    decoded from it, and the limit counts the bytes of its UTF-8."""
    name = decoded(name, charset)
    part = name if limit is None else name[:limit]
    if utf8_text(name) is None:
        for byte in part:
            if byte < 0x20 or byte == 0x7F:
                yield "?", 1
            elif byte < 0x80:
                yield chr(byte), 1
            else:
                yield bytes([byte]).decode("cp437"), 1
        return
    text = codecs.utf_8_decode(part, "strict", False)[0]
    marks, after_visible, after_emoji = 0, False, False
    for at, char in enumerate(text):
        code = ord(char)
        kept_selector = code in STYLE_SELECTORS and after_visible
        following = ord(text[at + 1]) if at + 1 < len(text) else 0
        if code == ZERO_WIDTH_JOINER and after_emoji and emoji(following):
            after_visible, after_emoji = False, False
            yield char, 0
            continue
        if (code < 0x20 or 0x7F <= code <= 0x9F or code == 0xFFFD or
                (invisible(code) and not kept_selector)):
            marks, after_visible, after_emoji = 0, False, False
            yield "?", 1
            continue
        columns = char_columns(char)
        if columns:
            marks, after_visible, after_emoji = 0, True, emoji(code)
            yield char, columns
            continue
        after_visible = False
        marks += 1
        if marks <= MOST_MARKS:
            yield char, 0
        elif marks == MOST_MARKS + 1:
            yield "?", 1


def shown_name(name, columns=None, limit=None, charset=None):
    """(UTF-8 bytes, columns used) of a name as plain output shows it, in at
    most `columns` columns (None: whole), of its first `limit` bytes. A
    character that would pass the column limit ends the name."""
    parts, used = [], 0
    for char, width in shown_chars(_as_bytes(name), limit, charset):
        if columns is not None and width > columns - used:
            break
        parts.append(char)
        used += width
    return "".join(parts).encode("utf-8"), used


def entry_line(name, size, date_time, charset=None):
    """The 38-column line of an entry as bytes. `name` is bytes or str (str
    as UTF-8), `size` None when unknown, `date_time` is (year, month, day,
    hour, minute[, second]); `charset` the set it is decoded from, if any."""
    shown, used = shown_name(name, NAME_COLUMNS, NAME_LIMIT, charset)
    year, month, day, hour, minute = date_time[:5]
    tail = f"{size_column(size)} {month:02}/{day:02}/{year_text(year)} {hour:02}:{minute:02}"
    return shown + b" " * (NAME_COLUMNS - used) + tail.encode()


def long_line(name, size, date_time, charset=None):
    """The long form's line of an entry: exact size (or "?") in 12, the date
    as YYYY-MM-DD, HH:MM, two blanks and the whole name."""
    year, month, day, hour, minute = date_time[:5]
    size_text = "?" if size is None else str(size)
    head = f"{size_text:>12} {year:04}-{month:02}-{day:02} {hour:02}:{minute:02}  "
    return head.encode() + shown_name(name, charset=charset)[0]


def shown_path(path):
    """A path as messages and headings show it."""
    return shown_name(os.fsencode(path))[0]


def message(path, text):
    """One whole message line about `path`."""
    return b"zipshow: " + shown_path(path) + b": " + text.encode() + b"\n"


def dos_date(year, month, day):
    return ((year - 1980) << 9) | (month << 5) | day


def dos_time(hour, minute, second=0):
    return (hour << 11) | (minute << 5) | (second // 2)


def local_header(name, compressed=0, uncompressed=0, when=(2019, 11, 5, 17, 42), flags=0,
                 extra=b"", method=0, version=20, crc=0x1234ABCD):
    """A local file header with its name and extra field."""
    year, month, day, hour, minute = when[:5]
    name = _as_bytes(name)
    return struct.pack("<IHHHHHIIIHH", LOCAL, version, flags, method, dos_time(hour, minute),
                       dos_date(year, month, day), crc, compressed, uncompressed, len(name),
                       len(extra)) + name + extra


def stored(name, data, when=(2019, 11, 5, 17, 42), flags=0, extra=b""):
    """A stored entry: its header and data."""
    return local_header(name, len(data), len(data), when, flags, extra) + data


def closing(count=0):
    """A central directory header and an end record: what makes an archive
    end as every writer ends it."""
    return (struct.pack("<I", CENTRAL) + bytes(42) +
            struct.pack("<IHHHHIIH", END, 0, 0, count, count, 46, 0, 0))


def scratch_dir():
    """A temporary directory that lives until the test process ends."""
    holder = tempfile.TemporaryDirectory(prefix="zipshow-")
    _keep.append(holder)
    return holder.name


_keep = []


class Unseekable(io.RawIOBase):
    """A sink zipfile cannot seek in, as a pipe: every entry written into it
    gets the streamed flag and its sizes in a data descriptor."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, data):
        self.data += data
        return len(data)


def zip_bytes(entries, when, method=zipfile.ZIP_STORED, streamed=False, zip64=False):
    """An archive of (name, data) entries written by python's zipfile, into
    an Unseekable sink when `streamed`."""
    target = Unseekable() if streamed else io.BytesIO()
    with zipfile.ZipFile(target, "w") as writer:
        for name, data in entries:
            info = zipfile.ZipInfo(name, when)
            info.compress_type = method
            with writer.open(info, "w", force_zip64=zip64) as entry:
                entry.write(data)
    return bytes(target.data) if streamed else target.getvalue()
