"""Recovery with -r: archives behind a stub, padding or junk, and archives
damaged in the middle, made here byte by byte (and with zip -A where zip is
installed). The lines are compared with the entries put in, the messages
carry the offsets at which the files were built; without -r the same files
stop at the first record that is no ZIP record, as they always did."""
import calendar
import io
import os
import random
import shutil
import struct
import subprocess
import sys
import unittest
import zipfile

from zipcheck import (CENTRAL, END, STREAMED, closing, dos_date, dos_time, entry_line, local_header,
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
        # A header the chain reaches stands when a record follows its data,
        # whatever its fields; without -r its fields are taken as they stand.
        bogus = local_header(name, 10, 10, WHEN, **fields) + data_of(10)
        bogus_line = entry_line(name, 10, WHEN)
        table.append((f"odd fields, a record after the data: {what}",
                      FIRST + bogus + MIDDLE + LAST + closing(4),
                      [LINES[0], bogus_line, *LINES[1:]], [], 0,
                      [LINES[0], bogus_line, *LINES[1:]], [], 0))
        # Followed by no record, its fields are judged: it goes with the damage.
        table.append((f"odd fields, no record after the data: {what}",
                      FIRST + bogus + bytes(20) + MIDDLE + LAST + closing(3),
                      LINES, [damaged(first_end, len(bogus) + 20)], 2,
                      [LINES[0], bogus_line], [INVALID], 2))
    return table



def run_short(args, **keywords):
    """zipshow with the 38-character lines these cases compare."""
    return run(["-s", *args], **keywords)

class Recovery(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.dir = scratch_dir()

    def check(self, args, path, lines, messages, status, **keywords):
        result = run(["-s", *args], cwd=self.dir, **keywords)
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

    def test_a_header_is_plausible_by_its_method(self):
        # A header the chain reaches, followed by no record, stands by its own
        # fields: among them its method, one the format defines.
        defined = set(range(0, 11)) | {12, 14, 16, 18, 19, 20} | set(range(93, 100))
        first_end = len(FIRST)
        for method in range(0, 101):
            bogus = local_header("m.bin", 10, 10, WHEN, method=method) + data_of(10)
            archive = FIRST + bogus + bytes(20) + MIDDLE + LAST + closing(3)
            path = f"method{method}.zip"
            with open(os.path.join(self.dir, path), "wb") as file:
                file.write(archive)
            with self.subTest(method=method):
                if method in defined:
                    self.check(["-r", path], path,
                               [LINES[0], entry_line("m.bin", 10, WHEN), *LINES[1:]],
                               [damaged(first_end + len(bogus), 20)], 2)
                else:
                    self.check(["-r", path], path, LINES, [damaged(first_end, len(bogus) + 20)],
                               2)

    def test_sizes_that_run_past_the_end_of_the_file(self):
        # The middle header claims more data than the file holds; the central
        # directory, intact, says where the next header stands.
        target = io.BytesIO()
        with zipfile.ZipFile(target, "w") as writer:
            for n, name in enumerate(NAMES):
                writer.writestr(zipfile.ZipInfo(name, WHEN + (0,)), data_of(300 + 100 * n, n + 3))
        data = bytearray(target.getvalue())
        with zipfile.ZipFile(io.BytesIO(bytes(data))) as reader:
            middle = reader.infolist()[1].header_offset
        data[middle + 18:middle + 26] = struct.pack("<II", 0x7FFFFFF0, 0x7FFFFFF0)
        path = "lying.zip"
        with open(os.path.join(self.dir, path), "wb") as file:
            file.write(bytes(data))
        lying = entry_line(NAMES[1], 0x7FFFFFF0, WHEN)
        self.check(["-r", path], path, [LINES[0], lying, LINES[2]],
                   [f"{NAMES[1]}: its sizes run past the end of the file"], 2)
        self.check([path], path, [LINES[0], lying], ["cut off before its central directory"], 2)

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


def patched_header(archive, offset, field, value):
    """`archive` with one 16-bit field (at `field` in the local header at
    `offset`) set to `value`."""
    data = bytearray(archive)
    struct.pack_into("<H", data, offset + field, value)
    return bytes(data)


class SoundEntriesWithOddFields(unittest.TestCase):
    """An archive written whole by zipfile keeps every entry under -r, however
    odd its header's fields, on a file and through a pipe, its data short or
    longer than what the reader holds at once."""
    maxDiff = None

    def setUp(self):
        self.dir = scratch_dir()

    def archive(self, middle_name, middle_data):
        target = io.BytesIO()
        with zipfile.ZipFile(target, "w") as writer:
            for name, data in (("a", b"1"), (middle_name, middle_data), ("c", b"3")):
                writer.writestr(zipfile.ZipInfo(name, WHEN + (0,)), data)
        return target.getvalue()

    def test_every_entry_stays(self):
        long_name = "L" * 5000
        big = data_of(300 * 1024, 7)  # its end lies past a stream's buffer
        middle = 30 + 1 + 1  # the second header's offset: after "a" and its byte
        cases = [
            ("a 5,000-byte name", long_name, b"2", None, long_name),
            ("a 5,000-byte name and long data", long_name, big, None, long_name),
            ("a NUL in the name", "nXl", b"2", None, b"n\0l"),
            ("method 15", "m", b"2", (8, 15), "m"),
            ("version 64", "v", b"2", (4, 64), "v"),
            ("version 64 and long data", "v", big, (4, 64), "v"),
        ]
        for what, name, data, patch, shown in cases:
            archive = self.archive(name, data)
            if isinstance(shown, bytes):
                at = middle + 30 + 1
                archive = archive[:at] + b"\0" + archive[at + 1:]
            if patch is not None:
                archive = patched_header(archive, middle, *patch)
            lines = [entry_line("a", 1, WHEN), entry_line(shown, len(data), WHEN),
                     entry_line("c", 1, WHEN)]
            path = os.path.join(self.dir, "odd.zip")
            with open(path, "wb") as file:
                file.write(archive)
            for args, keywords in ((["-r", path], {}), (["-r", "-"], dict(input=archive)),
                                   ([path], {})):
                with self.subTest(what, args=args[:-1]):
                    result = run_short(args, **keywords)
                    self.assertEqual(output_lines(result), lines)
                    self.assertEqual(result.stderr, b"")
                    self.assertEqual(result.returncode, 0)


def many_entries(count, size):
    """`count` stored entries of `size` bytes: their lines and their bytes."""
    names = [f"real{n:02}.txt" for n in range(count)]
    entries = [stored(name, data_of(size, n % 20 + 1), WHEN) for n, name in enumerate(names)]
    return [entry_line(name, size, WHEN) for name in names], entries


class FalseHeaderInAStub(unittest.TestCase):
    """A header planted in a stub, with fields of a plausible entry, whose data
    would end inside the real archive's entries, where no record stands: on a
    file the bytes there are read, on a stream it waits until they have come.
    It is never listed, and hides nothing."""
    maxDiff = None

    def setUp(self):
        self.dir = scratch_dir()

    def check(self, archive, lines, messages, status):
        path = os.path.join(self.dir, "planted.zip")
        with open(path, "wb") as file:
            file.write(archive)
        for what, args, keywords, shown in (("file", ["-r", path], {}, path),
                                             ("stream", ["-r", "-"], dict(input=archive), "-")):
            with self.subTest(what):
                result = run_short(args, **keywords)
                self.assertEqual(output_lines(result), lines)
                self.assertEqual(result.stderr,
                                 b"".join(message(shown, text) for text in messages))
                self.assertEqual(result.returncode, status)

    def test_sizes_ending_inside_the_entries(self):
        lines, entries = many_entries(50, 25000)
        body = b"".join(entries) + closing(50)
        # Within the first block the reader holds, past it, and far past a
        # stream's buffer; each size ends inside an entry's data.
        for size in (123456, 300000, 1000003):
            with self.subTest(size=size):
                fake = local_header("README.txt", size, 123456, WHEN)
                prefix = STUB + fake + b"#" * 40
                self.check(prefix + body, lines, [skipped_before(len(prefix))], 0)

    def test_a_real_entry_past_the_buffer_after_a_stub(self):
        # Found by the search, its data longer than a stream's buffer holds,
        # and a header after its data: it stands.
        lines, entries = many_entries(3, 400000)
        self.check(STUB + b"".join(entries) + closing(3), lines, [skipped_before(len(STUB))], 0)

    def test_a_streamed_header_whose_descriptor_never_comes(self):
        # A planted header of open length: no descriptor of its data's length
        # comes. On a file the search goes on after it; a stream has been read
        # to its end by then, and nothing is listed.
        lines, entries = many_entries(5, 1000)
        fake = local_header("README.txt", 0, 0, WHEN, flags=STREAMED)
        prefix = STUB + fake
        archive = prefix + b"".join(entries) + closing(5)
        path = os.path.join(self.dir, "open.zip")
        with open(path, "wb") as file:
            file.write(archive)
        result = run_short(["-r", path])
        self.assertEqual(output_lines(result), lines)
        self.assertEqual(result.stderr, message(path, skipped_before(len(prefix))))
        self.assertEqual(result.returncode, 0)
        result = run_short(["-r", "-"], input=archive)
        self.assertEqual(output_lines(result), [])
        self.assertEqual(result.stderr, message("-", nothing_after(0)))
        self.assertEqual(result.returncode, 2)


def zipfile_archive(names, comment=b"", zip64_end=False):
    """An archive written by zipfile, one small entry per name; with
    `zip64_end`, closed by the Zip64 end record and locator before the end
    record."""
    target = io.BytesIO()
    limit = zipfile.ZIP_FILECOUNT_LIMIT
    if zip64_end:
        zipfile.ZIP_FILECOUNT_LIMIT = 0
    try:
        with zipfile.ZipFile(target, "w") as writer:
            for n, name in enumerate(names):
                writer.writestr(zipfile.ZipInfo(name, WHEN + (0,)), b"x" * (n + 1))
            writer.comment = comment
    finally:
        zipfile.ZIP_FILECOUNT_LIMIT = limit
    return target.getvalue(), [entry_line(name, n + 1, WHEN) for n, name in enumerate(names)]


def another(offset):
    return f"another archive at offset {offset}"


class ArchivesOneAfterAnother(unittest.TestCase):
    """Under -r the walk reads over an archive's central directory, its end
    record and comment, and lists every archive that follows. Without -r it
    goes on past a directory only into an archive that the last end record
    names right after it; where the last end record names something else
    there, what was listed is damage."""
    maxDiff = None

    def setUp(self):
        self.dir = scratch_dir()

    def cases(self):
        stub, stub_lines = zipfile_archive(["s1", "s2"])
        payload, payload_lines = zipfile_archive([f"p{n:02}" for n in range(30)])
        # A comment that holds what looks like a whole entry and a record.
        ghost = stored("ghost.txt", b"boo", WHEN) + struct.pack("<I", END)
        commented, commented_lines = zipfile_archive(["c1"], comment=ghost)
        wide, wide_lines = zipfile_archive(["w1", "w2"], comment=ghost, zip64_end=True)
        cut = payload[:payload.index(struct.pack("<I", CENTRAL))]
        gap = junk(700, 41)
        lists = "the central directory lists {} entries, {} were listed; {}"
        return [
            ("a stub that is an archive", stub + payload, stub_lines + payload_lines,
             [another(len(stub))], 0, stub_lines + payload_lines, [another(len(stub))], 0),
            ("a comment that holds an entry", commented + payload,
             commented_lines + payload_lines, [another(len(commented))], 0,
             commented_lines + payload_lines, [another(len(commented))], 0),
            ("a Zip64 end record", wide + payload, wide_lines + payload_lines,
             [another(len(wide))], 0, wide_lines + payload_lines, [another(len(wide))], 0),
            ("a Zip64 end record last", wide, wide_lines, [], 0, wide_lines, [], 0),
            # The last directory names its entries after the junk: not right
            # after the first archive's end.
            ("junk between the archives", stub + gap + payload, stub_lines + payload_lines,
             [another(len(stub) + len(gap))], 0, stub_lines,
             [lists.format(30, 2, "-r or --check shows the rest")], 2),
            # The last end record is the third archive's: the second is not
            # where it puts its own.
            ("three archives", stub + payload + commented,
             stub_lines + payload_lines + commented_lines,
             [another(len(stub)), another(len(stub) + len(payload))], 0, stub_lines,
             [lists.format(1, 2, "--check shows which")], 2),
            ("junk after the end", payload + gap, payload_lines, [], 0, payload_lines, [], 0),
            ("the second cut off", stub + cut, stub_lines + payload_lines,
             [another(len(stub)), "cut off before its central directory"], 2, stub_lines, [], 0),
            ("one archive", payload, payload_lines, [], 0, payload_lines, [], 0),
        ]

    def test_every_archive_is_listed(self):
        for (what, archive, lines, messages, status, plain_lines, plain_messages,
             plain_status) in self.cases():
            path = os.path.join(self.dir, "joined.zip")
            with open(path, "wb") as file:
                file.write(archive)
            runs = ((["-r", path], {}, path, lines, messages, status),
                    (["-r", "-"], dict(input=archive), "-", lines, messages, status),
                    ([path], {}, path, plain_lines, plain_messages, plain_status))
            for args, keywords, shown, want_lines, want_messages, want_status in runs:
                with self.subTest(what, args=args[:-1], stream=shown == "-"):
                    result = run_short(args, **keywords)
                    self.assertEqual(output_lines(result), want_lines)
                    self.assertEqual(result.stderr,
                                     b"".join(message(shown, text) for text in want_messages))
                    self.assertEqual(result.returncode, want_status)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
