"""Recovery with -r: archives behind a stub, padding or junk, and archives
damaged in the middle, made here byte by byte (and with zip -A where zip is
installed). The lines are compared with the entries put in, the messages
carry the offsets at which the files were built; without -r the same files
stop at the first record that is no ZIP record, as they always did."""
import calendar
import os
import random
import shutil
import struct
import subprocess
import sys
import unittest

from zipcheck import (CENTRAL, END, closing, dos_date, dos_time, entry_line, local_header,
                      long_line, message, output_lines, run, scratch_dir, stored)

WHEN = (2011, 9, 10, 11, 12)
INVALID = "invalid signature!"
# Without -r, after a file that starts with no local header and whose
# directory does not say where one is.
HINT = "-r searches past it"


def data_of(size, seed=5):
    """Bytes without any "P", so that no signature hides in them."""
    return bytes(0x61 + (seed * i) % 26 for i in range(size))


NAMES = ["first.txt", "middle.bin", "last.txt"]
ENTRIES = [stored(name, data_of(300 + 100 * n, n + 3), WHEN) for n, name in enumerate(NAMES)]
SIZES = [300 + 100 * n for n in range(len(NAMES))]
LINES = [entry_line(name, size, WHEN) for name, size in zip(NAMES, SIZES)]
LONG_LINES = [long_line(name, size, WHEN) for name, size in zip(NAMES, SIZES)]
FIRST, MIDDLE, LAST = ENTRIES
SOUND = b"".join(ENTRIES) + closing(3)


def junk(size, seed):
    """Random bytes in which "PK" never stands."""
    return random.Random(seed).randbytes(size).replace(b"PK", b"pK")


def central_directory():
    """The central directory of the first entry, and the end record."""
    year, month, day, hour, minute = WHEN
    header = struct.pack("<IHHHHHHIIIHHHHHII", CENTRAL, 20, 20, 0, 0, dos_time(hour, minute),
                         dos_date(year, month, day), 0, SIZES[0], SIZES[0], len(NAMES[0]), 0,
                         0, 0, 0, 0, 0) + NAMES[0].encode()
    return header + struct.pack("<IHHHHIIH", END, 0, 0, 1, 1, len(header), len(FIRST), 0)


def skipped_before(count):
    return f"skipped {count} bytes before the first header"


def damaged(offset, count):
    return f"invalid signature! at offset {offset}; skipped {count} bytes"


def nothing_after(offset):
    return f"invalid signature! at offset {offset}; no local header after it"


def overwritten_middle():
    """20 bytes overwritten from the third byte of the middle entry's header."""
    middle = bytearray(MIDDLE)
    middle[2:22] = junk(20, 3)
    return FIRST + bytes(middle) + LAST + closing(3)


STUB = b"#!/bin/sh\n# self-extracting archive\nexec unzip -o \"$0\"\nexit 1\n" + b"#" * 700 + b"\n"
FRONT_JUNK = junk(3001, 17)
BIG_JUNK = junk(2**20 + 7, 29)  # past the blocks the search reads in
FAKE = local_header("fake.txt", 50, 50, WHEN) + bytes(100)  # its data is not followed by a record
# (what, name, header and data); a header's own fields that are not plausible
BOGUS_HEADERS = [
    ("method 77", b"bogus", dict(method=77)),
    ("version 99", b"bogus", dict(version=99)),
    ("empty name", b"", {}),
    ("NUL in the name", b"bo\0us", {}),
]
HOLDER_DATA = b"abc" + stored("inner.txt", b"xyz", WHEN) + b"def"


def cases():
    """(what, archive, lines with -r, messages with -r, status with -r,
    lines without -r, messages without -r, status without -r)."""
    first_end = len(FIRST)
    middle_end = first_end + len(MIDDLE)
    table = [
        ("shell stub", STUB + SOUND, LINES, [skipped_before(len(STUB))], 0, [], [INVALID, HINT],
         2),
        ("zeros before the first header", bytes(4096) + SOUND, LINES, [skipped_before(4096)],
         0, [], [INVALID, HINT], 2),
        ("random junk in front", FRONT_JUNK + SOUND, LINES, [skipped_before(len(FRONT_JUNK))],
         0, [], [INVALID, HINT], 2),
        ("a mebibyte of junk in front", BIG_JUNK + SOUND, LINES,
         [skipped_before(len(BIG_JUNK))], 0, [], [INVALID, HINT], 2),
        ("zeros between two entries", FIRST + bytes(4096) + MIDDLE + LAST + closing(3), LINES,
         [damaged(first_end, 4096)], 2, LINES[:1], [INVALID], 2),
        ("middle header overwritten", overwritten_middle(), [LINES[0], LINES[2]],
         [damaged(first_end, middle_end - first_end)], 2, LINES[:1], [INVALID], 2),
        ("junk and a false header", FIRST + FRONT_JUNK[:500] + FAKE + MIDDLE + LAST + closing(3),
         LINES, [damaged(first_end, 500 + len(FAKE))], 2, LINES[:1], [INVALID], 2),
        ("junk then the central directory", FIRST + FRONT_JUNK[:900] + central_directory(),
         LINES[:1], [damaged(first_end, 900)], 2, LINES[:1], [INVALID], 2),
        # A central directory header of no plausible entry does not end the search.
        ("junk then a blank central header", FIRST + FRONT_JUNK[:900] + closing(1), LINES[:1],
         [nothing_after(first_end)], 2, LINES[:1], [INVALID], 2),
        ("nothing after the damage", FIRST + MIDDLE + bytes(64), LINES[:2],
         [nothing_after(middle_end)], 2, LINES[:2], [INVALID], 2),
        ("a stub and damage", STUB + FIRST + MIDDLE + bytes(30) + LAST + closing(3), LINES,
         [skipped_before(len(STUB)), damaged(len(STUB) + middle_end, 30)], 2, [],
         [INVALID, HINT], 2),
        # Before the first header, one whose data is not followed by a record
        # is not plausible: it goes with the prefix.
        ("a stub, then an entry before damage", STUB + FIRST + bytes(30) + MIDDLE + LAST +
         closing(3), LINES[1:], [skipped_before(len(STUB) + first_end + 30)], 0, [],
         [INVALID, HINT], 2),
        ("a header inside stored data",
         FIRST + stored("holder.zip", HOLDER_DATA, WHEN) + LAST + closing(3),
         [LINES[0], entry_line("holder.zip", len(HOLDER_DATA), WHEN), LINES[2]], [], 0,
         [LINES[0], entry_line("holder.zip", len(HOLDER_DATA), WHEN), LINES[2]], [], 0),
        ("a sound archive", SOUND, LINES, [], 0, LINES, [], 0),
    ]
    for what, name, fields in BOGUS_HEADERS:
        # Without -r the header's fields are taken as they stand.
        bogus = local_header(name, 10, 10, WHEN, **fields) + data_of(10)
        table.append((f"implausible header: {what}", FIRST + bogus + MIDDLE + LAST + closing(3),
                      LINES, [damaged(first_end, len(bogus))], 2,
                      [LINES[0], entry_line(name, 10, WHEN), *LINES[1:]], [], 0))
    return table


class Recovery(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.dir = scratch_dir()

    def check(self, args, path, lines, messages, status, **keywords):
        result = run(args, cwd=self.dir, **keywords)
        self.assertEqual(output_lines(result), lines)
        self.assertEqual(result.stderr, b"".join(message(path, text) for text in messages))
        self.assertEqual(result.returncode, status)

    def test_cases_with_and_without_recovery(self):
        for number, (what, archive, lines, messages, status, plain_lines, plain_messages,
                     plain_status) in enumerate(cases()):
            path = f"case{number:02}.zip"
            with open(os.path.join(self.dir, path), "wb") as file:
                file.write(archive)
            with self.subTest(what, recover=True):
                self.check(["-r", path], path, lines, messages, status)
            with self.subTest(what, recover=False):
                self.check([path], path, plain_lines, plain_messages, plain_status)

    def test_streams_through_a_pipe(self):
        for what, archive, lines, messages, status, *_ in cases():
            with self.subTest(what):
                self.check(["-r", "-"], "-", lines, messages, status, input=archive)

    def test_long_form(self):
        path = "padded.zip"
        with open(os.path.join(self.dir, path), "wb") as file:
            file.write(bytes(4096) + FIRST + MIDDLE + bytes(100) + LAST + closing(3))
        self.check(["-lr", path], path, LONG_LINES,
                   [skipped_before(4096), damaged(4096 + len(FIRST) + len(MIDDLE), 100)], 2)

    def test_zip_self_extracting(self):
        zip_tool = shutil.which("zip")
        if zip_tool is None:
            self.skipTest("zip is not installed")
        source = os.path.join(self.dir, "source")
        os.mkdir(source)
        files = [("alpha.txt", b"alpha\n" * 100, (2016, 1, 2, 3, 4, 6)),
                 ("beta.bin", bytes(range(256)) * 8, (2017, 5, 6, 7, 8, 10))]
        for name, data, when in files:
            with open(os.path.join(source, name), "wb") as file:
                file.write(data)
            stamp = calendar.timegm((*when, 0, 0, 0))
            os.utime(os.path.join(source, name), (stamp, stamp))
        env = dict(os.environ, TZ="UTC")
        archive = os.path.join(self.dir, "inner.zip")
        subprocess.run([zip_tool, "-q", archive, *[name for name, _, _ in files]], cwd=source,
                       env=env, check=True)
        with open(archive, "rb") as file:
            inner = file.read()
        path = "installer.sh"
        with open(os.path.join(self.dir, path), "wb") as file:
            file.write(STUB + inner)
        lines = [entry_line(name, len(data), when) for name, data, when in files]
        # As cat leaves it, and with the offsets adjusted by zip -A.
        self.check(["-r", path], path, lines, [skipped_before(len(STUB))], 0)
        adjusted = subprocess.run([zip_tool, "-A", path], cwd=self.dir, env=env,
                                  capture_output=True)
        self.assertEqual(adjusted.returncode, 0, adjusted.stderr)
        with open(os.path.join(self.dir, path), "rb") as file:
            adjusted_bytes = file.read()
        self.assertEqual(adjusted_bytes[:len(STUB)], STUB)
        self.assertNotEqual(adjusted_bytes, STUB + inner, "zip -A changed nothing")
        self.check(["-r", path], path, lines, [skipped_before(len(STUB))], 0)
        # Without -r the central directory says where the first header is.
        self.check([path], path, lines, [skipped_before(len(STUB))], 0)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
