"""Shared helpers of the program tests: running the built zipshow and the
entry line that the facts of an archive entry call for.

The expected line is computed from what a test put into an archive (name,
size, date and time), never from zipshow's own output.
"""
import os
import subprocess
import tempfile

ZIPSHOW = os.environ.get("ZIPSHOW", os.path.join(os.getcwd(), "zipshow"))


def run(args, cwd=None, timeout=60, stdin=subprocess.DEVNULL):
    """Runs zipshow with `args` (plain output: stdout is a pipe)."""
    return subprocess.run([ZIPSHOW, *args], cwd=cwd, stdin=stdin, capture_output=True,
                          timeout=timeout)


def size_column(size):
    """The 9-character size column: the number, or whole K/M/G/T/P/E units
    (rounded down) once it has more than 9 digits."""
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


def entry_line(name, size, date_time):
    """The 38-character line of an entry as bytes. `name` is bytes or str,
    `date_time` is (year, month, day, hour, minute[, second])."""
    if isinstance(name, str):
        name = name.encode("utf-8")
    name = name.split(b"\0")[0][:14].ljust(14)
    year, month, day, hour, minute = date_time[:5]
    date = f"{month:02}/{day:02}/{year_text(year)}"
    time = f"{hour:02}:{minute:02}"
    return name + size_column(size).encode() + f" {date} {time}".encode()


def scratch_dir():
    """A temporary directory that lives until the test process ends."""
    holder = tempfile.TemporaryDirectory(prefix="zipshow-")
    _keep.append(holder)
    return holder.name


_keep = []
