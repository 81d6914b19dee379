"""Messages and exit statuses in plain output: each case with its whole
message lines (naming the file), its status and its lines; the order of
lines and messages when both go to one pipe; write errors; SIGPIPE."""
import os
import signal
import subprocess
import sys
import unittest
import zipfile

from zipcheck import (NO_MATCH, RECOVER_HINT, STREAMED, ZIPSHOW, closing, entry_line,
                      local_header, long_line, message, output_lines, run, scratch_dir, stored)

WHEN = (2003, 4, 5, 6, 7)
A_ENTRIES = [("README.TXT", b"read me\n" * 9), ("src/main.c", b"int main;\n" * 40)]
B_ENTRIES = [("b-only.dat", b"\x00\x01" * 300)]
CUT_OFF = "cut off before its central directory"
INVALID = "invalid signature!"
NOT_ARCHIVE = "not a ZIP archive"


def zip_bytes(entries):
    path = os.path.join(scratch_dir(), "made.zip")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in entries:
            archive.writestr(zipfile.ZipInfo(name, (*WHEN, 0)), data)
    with open(path, "rb") as file:
        return file.read()


def lines_of(entries):
    return [entry_line(name, len(data), WHEN) for name, data in entries]


A_ZIP = zip_bytes(A_ENTRIES)
B_ZIP = zip_bytes(B_ENTRIES)
A_CUT = A_ZIP[:A_ZIP.index(b"PK\x01\x02")]
A_LINES = lines_of(A_ENTRIES)
B_LINES = lines_of(B_ENTRIES)
STREAMED_CUT = stored("whole.txt", b"1234", WHEN) + local_header(
    "streamed.bin", 0, 0, WHEN, flags=STREAMED) + b"no descriptor ever comes"
STREAMED_CUT_LINES = [entry_line("whole.txt", 4, WHEN), entry_line("streamed.bin", None, WHEN)]

FILES = {
    "a.zip": A_ZIP,
    "b.zip": B_ZIP,
    "cut.zip": A_CUT,
    "notes.txt": b"these are my notes, not an archive\n",
    "empty.zip": b"",
    "three.zip": b"PK\x03",
    "streamed-cut.zip": STREAMED_CUT,
    "sub/c.zip": B_ZIP,
    "sub/bad.zip": b"bad!" * 10,
    "folder.zip/": None,
}

# (arguments, lines, messages in order, status)
CASES = [
    (["a.zip"], A_LINES, [], 0),
    (["a.zip", "b.zip"], A_LINES + B_LINES, [], 0),
    (["notes.txt"], [], [message("notes.txt", INVALID), message("notes.txt", RECOVER_HINT)], 2),
    (["empty.zip"], [], [message("empty.zip", NOT_ARCHIVE)], 2),
    (["three.zip"], [], [message("three.zip", NOT_ARCHIVE)], 2),
    (["cut.zip"], A_LINES, [message("cut.zip", CUT_OFF)], 2),
    (["streamed-cut.zip"], STREAMED_CUT_LINES, [message("streamed-cut.zip", CUT_OFF)], 2),
    (["-l", "streamed-cut.zip"],
     [long_line("whole.txt", 4, WHEN), long_line("streamed.bin", None, WHEN)],
     [message("streamed-cut.zip", CUT_OFF)], 2),
    (["notes.txt", "a.zip"], A_LINES,
     [message("notes.txt", INVALID), message("notes.txt", RECOVER_HINT)], 2),
    (["a.zip", "missing.zip"], A_LINES, [message("missing.zip", "no such file")], 2),
    (["gone-*", "b.zip"], B_LINES, [message("gone-*", "no matching file")], 2),
    (["missing.zip"], [], [message("missing.zip", "no such file"), NO_MATCH], 2),
    (["gone-*", "missing.zip"], [],
     [message("gone-*", "no matching file"), message("missing.zip", "no such file"), NO_MATCH], 2),
    (["folder.zip"], [], [message("folder.zip", "cannot open: Is a directory")], 2),
    (["/dev/zero"], [], [message("/dev/zero", "cannot open: not a regular file")], 2),
    (["*.zip"], A_LINES + B_LINES + A_LINES + STREAMED_CUT_LINES,
     [message("cut.zip", CUT_OFF), message("empty.zip", NOT_ARCHIVE),
      message("streamed-cut.zip", CUT_OFF), message("three.zip", NOT_ARCHIVE)], 2),
    (["sub/*"], B_LINES, [message("sub/bad.zip", INVALID), message("sub/bad.zip", RECOVER_HINT)],
     2),
    (["sub/c*"], B_LINES, [], 0),
    (["f*"], [], [], 0),
]


class Messages(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.dir = scratch_dir()
        for name, content in FILES.items():
            path = os.path.join(cls.dir, name)
            if content is None:
                os.makedirs(path)
                continue
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as file:
                file.write(content)

    def test_cases(self):
        for args, lines, messages, status in CASES:
            with self.subTest(args=args):
                result = run(["-s", *args], cwd=self.dir)
                self.assertEqual(output_lines(result), lines)
                self.assertEqual(result.stderr, b"".join(messages))
                self.assertEqual(result.returncode, status)

    def test_the_shown_size_of_an_unknown_streamed_entry(self):
        # The oracle's "?" stands where the number would, right-aligned.
        self.assertEqual(entry_line("x", None, WHEN)[14:24], b"        ? ")
        self.assertEqual(long_line("x", None, WHEN)[:13], b"           ? ")

    def merged(self, args):
        """Standard output and standard error on one pipe."""
        return subprocess.run([ZIPSHOW, "-s", *args], cwd=self.dir, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)

    def test_merged_order(self):
        # A message comes after the lines of the files walked before it, on
        # a line of its own; arguments that match nothing are named first.
        def text(lines):
            return b"".join(line + b"\n" for line in lines)

        invalid = message("notes.txt", INVALID) + message("notes.txt", RECOVER_HINT)

        cases = [
            (["notes.txt", "a.zip"], invalid + text(A_LINES)),
            (["a.zip", "notes.txt", "b.zip", "cut.zip"],
             text(A_LINES) + invalid + text(B_LINES) + text(A_LINES) +
             message("cut.zip", CUT_OFF)),
            (["cut.zip", "empty.zip", "notes.txt"],
             text(A_LINES) + message("cut.zip", CUT_OFF) + message("empty.zip", NOT_ARCHIVE) +
             invalid),
            (["a.zip", "missing.zip", "notes.txt"],
             message("missing.zip", "no such file") + text(A_LINES) + invalid),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                result = self.merged(args)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, expected)

    def test_write_error(self):
        for args in (["a.zip"], ["a.zip", "cut.zip"], ["-l", "a.zip", "b.zip"]):
            with self.subTest(args=args):
                with open("/dev/full", "wb") as full:
                    result = subprocess.run([ZIPSHOW, *args], cwd=self.dir, stdout=full,
                                            stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                            timeout=60)
                self.assertEqual(result.returncode, 2)
                messages = result.stderr.split(b"\n")[:-1]
                self.assertIn(b"zipshow: write error: No space left on device", messages)
                self.assertEqual(messages.count(
                    b"zipshow: write error: No space left on device"), 1)

    def test_write_error_in_a_long_listing(self):
        # Enough lines that output is written while the walk goes on.
        many = (b"".join(stored(f"n{i:06}".encode(), b"", WHEN) for i in range(20000)) +
                closing(20000))
        path = os.path.join(scratch_dir(), "many.zip")
        with open(path, "wb") as file:
            file.write(many)
        with open("/dev/full", "wb") as full:
            result = subprocess.run([ZIPSHOW, path], stdout=full, stderr=subprocess.PIPE,
                                    stdin=subprocess.DEVNULL, timeout=60)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr, b"zipshow: write error: No space left on device\n")

    def test_closed_pipe_ends_quietly(self):
        many = (b"".join(stored(f"n{i:06}".encode(), b"", WHEN) for i in range(50000)) +
                closing(50000))
        path = os.path.join(scratch_dir(), "many.zip")
        with open(path, "wb") as file:
            file.write(many)
        process = subprocess.Popen([ZIPSHOW, "-s", path], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, stdin=subprocess.DEVNULL,
                                   restore_signals=True)
        first = process.stdout.read(38)
        process.stdout.close()
        stderr = process.stderr.read()
        process.stderr.close()
        status = process.wait(60)
        self.assertEqual(first, entry_line("n000000", 0, WHEN))
        self.assertEqual(stderr, b"")
        self.assertIn(status, (-signal.SIGPIPE, 128 + signal.SIGPIPE))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
