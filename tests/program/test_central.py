"""The central directory in the default walk: an archive behind bytes in
front of it (a shell stub, zip -A, four bytes as a jmod has, 64 KiB) is
listed from the first header its directory points at, with the message of
the bytes skipped and status 0; a file with no directory to say so gets the
hint to -r once in a run; damage in the middle gets the count of entries the
directory lists. The archives are made here, by zipfile and zip and byte by
byte; the lines come from the entries put in."""
import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from central_fixtures import Entry, build
from zipcheck import (RECOVER_HINT, entry_line, long_line, message, output_lines, run,
                      scratch_dir)

WHEN = (2012, 3, 4, 5, 6, 8)
FILES = [("alpha.txt", b"alpha\n" * 50), ("beta/", b""), ("beta/gamma.bin", bytes(range(256)))]
LINES = [entry_line(name, len(data), WHEN) for name, data in FILES]
INVALID = "invalid signature!"
STUB = b"#!/bin/sh\necho 'a self-extracting archive'\nexec unzip \"$0\"\n" + b"#" * 300 + b"\n"


def zipfile_archive(files=FILES, method=zipfile.ZIP_DEFLATED):
    path = os.path.join(scratch_dir(), "made.zip")
    with zipfile.ZipFile(path, "w", method) as writer:
        for name, data in files:
            writer.writestr(zipfile.ZipInfo(name, WHEN), data)
    with open(path, "rb") as file:
        return file.read()


def skipped(count):
    return f"skipped {count} bytes before the first header"


def listed_of(listed, walked):
    return (f"the central directory lists {listed} entries, {walked} were listed; "
            "-r or --check shows the rest")


class Prefix(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.dir = scratch_dir()

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as file:
            file.write(data)
        return name

    def check(self, args, lines, messages, status, **keywords):
        result = run(args, cwd=self.dir, **keywords)
        self.assertEqual(output_lines(result), lines)
        self.assertEqual(result.stderr, b"".join(messages))
        self.assertEqual(result.returncode, status)

    def test_bytes_in_front_are_passed_by_default(self):
        archive = zipfile_archive()
        cases = [
            ("a shell stub", STUB),
            ("four bytes, as a jmod has", b"JM\x01\x00"),
            ("a program", b"\x7fELF\x02\x01\x01" + bytes(2000)),
            ("64 KiB", bytes(range(256)) * 256),
        ]
        for what, prefix in cases:
            with self.subTest(what):
                path = self.write("front.bin", prefix + archive)
                self.check(["-s", path], LINES, [message(path, skipped(len(prefix)))], 0)
                self.check(["-l", path], [long_line(name, len(data), WHEN)
                                          for name, data in FILES],
                           [message(path, skipped(len(prefix)))], 0)

    def test_offsets_that_count_the_prefix(self):
        # As zip -A leaves a self-extracting archive, built by hand here.
        entries = [Entry(name, data, when=WHEN) for name, data in FILES]
        built = build(entries, prefix=STUB, count_prefix=True)
        path = self.write("adjusted.bin", built.data)
        self.check(["-s", path], LINES, [message(path, skipped(len(STUB)))], 0)

    def test_zip_adjusted_and_not(self):
        zip_tool = shutil.which("zip")
        if zip_tool is None:
            self.skipTest("zip is not installed")
        source = tempfile.mkdtemp(dir=self.dir)
        for name, data in FILES:
            if name.endswith("/"):
                continue
            os.makedirs(os.path.dirname(os.path.join(source, name)) or source, exist_ok=True)
            with open(os.path.join(source, name), "wb") as file:
                file.write(data)
        inner = os.path.join(self.dir, "inner.zip")
        subprocess.run([zip_tool, "-qD", inner, "alpha.txt", "beta/gamma.bin"], cwd=source,
                       check=True)
        with open(inner, "rb") as file:
            path = self.write("setup.bin", STUB + file.read())
        names = [b"alpha.txt", b"beta/gamma.bin"]
        for adjusted in (False, True):
            if adjusted:
                subprocess.run([zip_tool, "-qA", path], cwd=self.dir, check=True)
            with self.subTest(adjusted=adjusted):
                result = run(["-s", path], cwd=self.dir)
                self.assertEqual([line[:14].rstrip() for line in output_lines(result)], names)
                self.assertEqual(result.stderr, message(path, skipped(len(STUB))))
                self.assertEqual(result.returncode, 0)

    def test_a_stream_has_no_directory_yet(self):
        self.check(["-"], [], [message("-", INVALID), message("-", RECOVER_HINT)], 2,
                   input=STUB + zipfile_archive())

    def test_the_hint_is_given_once_in_a_run(self):
        for name in ("a.txt", "b.txt", "c.txt"):
            self.write(name, b"plain text, no archive\n")
        self.write("d.zip", zipfile_archive())
        self.check(["-s", "*.txt", "d.zip"], LINES,
                   [message("a.txt", INVALID), message("a.txt", RECOVER_HINT),
                    message("b.txt", INVALID), message("c.txt", INVALID)], 2)

    def test_a_directory_that_points_at_no_header(self):
        # Its offsets lead into the stub: the walk cannot start there.
        entries = [Entry(name, data, when=WHEN) for name, data in FILES]
        for entry in entries:
            entry.offset = 5
        path = self.write("wrong.bin", build(entries, prefix=STUB).data)
        self.check([path], [], [message(path, INVALID), message(path, listed_of(3, 0))], 2)


class Damage(unittest.TestCase):
    maxDiff = None

    def test_damage_in_the_middle_is_counted(self):
        files = [(f"file{n:03}.txt", b"%d\n" % n) for n in range(437)]
        archive = bytearray(zipfile_archive(files, zipfile.ZIP_STORED))
        path = os.path.join(scratch_dir(), "damaged.zip")
        with open(path, "wb") as file:
            file.write(archive)
        with zipfile.ZipFile(path) as reader:
            offset = reader.infolist()[100].header_offset
        archive[offset:offset + 4] = b"XXXX"
        path = os.path.join(scratch_dir(), "damaged.zip")
        with open(path, "wb") as file:
            file.write(archive)
        result = run(["-s", path])
        self.assertEqual(output_lines(result),
                         [entry_line(name, len(data), WHEN) for name, data in files[:100]])
        self.assertEqual(result.stderr, message(path, INVALID) + message(path, listed_of(437, 100)))
        self.assertEqual(result.returncode, 2)

    def test_damage_without_a_directory_adds_nothing(self):
        archive = zipfile_archive()
        second = archive.index(b"PK\x03\x04", 4)
        cut = archive[:second] + b"garbage!" * 8
        path = os.path.join(scratch_dir(), "cut.zip")
        with open(path, "wb") as file:
            file.write(cut)
        result = run(["-s", path])
        self.assertEqual(output_lines(result), LINES[:1])
        self.assertEqual(result.stderr, message(path, INVALID))
        self.assertEqual(result.returncode, 2)


class NoCost(unittest.TestCase):
    def test_a_sound_archive_is_walked_without_its_directory(self):
        strace = shutil.which("strace")
        if strace is None:
            self.skipTest("strace is not installed")
        directory = scratch_dir()
        path = os.path.join(directory, "big.zip")
        with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as writer:
            for n in range(4):
                writer.writestr(zipfile.ZipInfo(f"part{n}.bin", WHEN), os.urandom(100_000))
        size = os.path.getsize(path)
        log = os.path.join(directory, "calls")
        traced = subprocess.run([strace, "-e", "trace=openat,lseek,pread64", "-o", log,
                                 os.environ.get("ZIPSHOW", "zipshow"), path],
                                capture_output=True)
        self.assertEqual(traced.returncode, 0, traced.stderr)
        with open(log) as file:
            calls = file.read()
        # The walk seeks from header to header over the data, and to the
        # directory's first record, where it stops: nowhere else but the
        # tail.
        with zipfile.ZipFile(path) as reader:
            headers = [info.header_offset for info in reader.infolist()]
            directory_start = reader.start_dir
        # The file is read by position: where each read of the archive's
        # descriptor starts is where the walk went.
        opened = re.search(r'openat\(.*"' + re.escape(path) + r'".*\) = (\d+)', calls)
        self.assertIsNotNone(opened, calls)
        fd = opened.group(1)
        calls = calls[opened.end():]
        targets = [int(target) for target in
                   re.findall(r"lseek\(" + fd + r", (\d+), SEEK_SET\)", calls)]
        targets += [int(target) for target in
                    re.findall(r"pread64\(" + fd + r", .*, \d+, (\d+)\) = ", calls)]
        # Where it stops is checked against the last end record: one read of
        # the file's last 64 KiB (with room for the Zip64 records before the
        # end record's), and no other.
        tail_at = max(0, size - (65557 + 20 + 56))
        self.assertEqual(targets, headers + [directory_start, tail_at])

if __name__ == "__main__":
    unittest.main(verbosity=2)
