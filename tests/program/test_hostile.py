"""A hostile world: nodes that are not regular files are never opened under
a wildcard (a FIFO's waiting writer stays waiting, no device under /dev/tty*
is opened), names cannot hide their tails behind NUL or invisible
characters, and a path cannot send its escape sequence to the terminal."""
import glob
import os
import re
import shutil
import subprocess
import sys
import time
import unittest
import zipfile

from zipcheck import (RECOVER_HINT, ZIPSHOW, capture, closing, entry_line, long_line, message,
                      output_lines, run, scratch_dir, stored)

WHEN = (2022, 2, 2, 22, 22)

# A child that waits in open(fifo, O_WRONLY) and says so once released.
WAITING_WRITER = r"""
import os, sys
fd = os.open(sys.argv[1], os.O_WRONLY)
os.write(fd, b"released")
"""


class NeverOpened(unittest.TestCase):
    def setUp(self):
        self.dir = scratch_dir()
        with zipfile.ZipFile(os.path.join(self.dir, "a.zip"), "w") as archive:
            archive.writestr(zipfile.ZipInfo("inside.txt", (*WHEN, 0)), b"12345")
        self.line = entry_line("inside.txt", 5, WHEN) + b"\n"

    def test_waiting_writer_of_a_fifo_under_a_wildcard(self):
        fifo = os.path.join(self.dir, "b-pipe.zip")
        os.mkfifo(fifo)
        writer = subprocess.Popen([sys.executable, "-c", WAITING_WRITER, fifo])
        try:
            time.sleep(0.3)
            self.assertIsNone(writer.poll())
            for args in (["*"], ["*.zip"], ["b-*"], [self.dir + "/*"]):
                with self.subTest(args=args):
                    result = run(["-s", *args], cwd=self.dir, timeout=20)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr, b"")
                    self.assertEqual(result.stdout, b"" if args == ["b-*"] else self.line)
            time.sleep(0.3)
            self.assertIsNone(writer.poll(), "the writer was released: the FIFO was opened")
            # Still waiting: our own open releases it, and its data is there.
            reader = os.open(fifo, os.O_RDONLY)
            try:
                self.assertEqual(os.read(reader, 100), b"released")
            finally:
                os.close(reader)
            self.assertEqual(writer.wait(10), 0)
        finally:
            if writer.poll() is None:
                writer.kill()
                writer.wait()

    def test_no_device_node_opened_under_dev_tty(self):
        strace = shutil.which("strace")
        if strace is None:
            self.skipTest("strace is not installed")
        if not glob.glob("/dev/tty*"):
            self.skipTest("no /dev/tty* here")
        log = os.path.join(self.dir, "trace.log")
        traced = subprocess.run([strace, "-f", "-qq", "-e", "trace=open,openat", "-o", log,
                                 ZIPSHOW, "/dev/tty*"], stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=60)
        if not os.path.exists(log) or b"ptrace" in traced.stderr:
            self.skipTest("strace cannot trace here: " + traced.stderr.decode(errors="replace"))
        with open(log, errors="replace") as file:
            calls = file.read()
        self.assertRegex(calls, r"open(at)?\(", "strace recorded no open at all")
        opened = re.findall(r'open(?:at)?\([^"]*"(/dev/tty[^"]*)"', calls)
        self.assertEqual(opened, [])
        # Devices under a wildcard are passed over without a word.
        self.assertEqual((traced.returncode, traced.stdout, traced.stderr), (0, b"", b""))


class HiddenTails(unittest.TestCase):
    maxDiff = None

    def test_nul_and_invisible_characters_show_as_question_marks(self):
        # (name bytes, what the short line's name column shows, the long form's name)
        cases = [
            (b"invoice.pdf\x00.exe", b"invoice.pdf?.e", b"invoice.pdf?.exe"),
            ("report\u202Efdp.exe".encode(), b"report?fdp.exe", b"report?fdp.exe"),
            ("zero\u200Bwidth.txt".encode(), b"zero?width.txt", b"zero?width.txt"),
            ("\u00e9t\u00e9\x00\u202E.txt".encode(), "\u00e9t\u00e9??.txt".encode() + b"     ",
             "\u00e9t\u00e9??.txt".encode()),
            ("a\u200Db\u2066c\uFEFFd\u061Ce\u2028f".encode(), b"a?b?c?d?e?f   ", b"a?b?c?d?e?f"),
            ("\u2069\u202A\u200F\u2060x".encode(), b"????x         ", b"????x"),
        ]
        archive = (b"".join(stored(name, b"data", WHEN) for name, _, _ in cases) +
                   closing(len(cases)))
        path = os.path.join(scratch_dir(), "hidden.zip")
        with open(path, "wb") as file:
            file.write(archive)
        for args, oracle, shown in ((["-s", "hidden.zip"], entry_line, 1),
                                    (["-l", "hidden.zip"], long_line, 2)):
            with self.subTest(args=args):
                result = run(args, cwd=os.path.dirname(path))
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                expected = [oracle(name, 4, WHEN) for name, _, _ in cases]
                self.assertEqual(output_lines(result), expected)
                if shown == 1:
                    self.assertEqual([line[:-24] for line in expected],
                                     [case[1] for case in cases])
                else:
                    self.assertEqual([line[31:] for line in expected], [case[2] for case in cases])
                for char in "\0\u202A\u202E\u200B\u200D\u2066\u2069\uFEFF\u061C\u2028\u2060":
                    self.assertNotIn(char.encode(), result.stdout)


class SafePaths(unittest.TestCase):
    def test_escape_sequence_in_a_file_name(self):
        directory = scratch_dir()
        hostile = b"\x1b]0;x\x07.zip"
        with open(os.path.join(os.fsencode(directory), hostile), "wb") as file:
            file.write(b"not an archive at all\n")
        with zipfile.ZipFile(os.path.join(directory, "b.zip"), "w") as archive:
            archive.writestr(zipfile.ZipInfo("in-b", (*WHEN, 0)), b"xy")
        bad = message(hostile, "invalid signature!") + message(hostile, RECOVER_HINT)
        self.assertEqual(bad, b"zipshow: ?]0;x?.zip: invalid signature!\n"
                              b"zipshow: ?]0;x?.zip: -r searches past it\n")
        cases = [
            ([hostile], b"", bad),
            ([b"*.zip"], entry_line("in-b", 2, WHEN) + b"\n", bad),
            ([b"-l", b"*"], b"?]0;x?.zip:\n\nb.zip:\n" + long_line("in-b", 2, WHEN) + b"\n", bad),
            ([b"missing-\x1b[2J-*", b"b.zip"], entry_line("in-b", 2, WHEN) + b"\n",
             b"zipshow: missing-?[2J-*: no matching file\n"),
            ([b"\xff\x1b.zip", b"b.zip"], entry_line("in-b", 2, WHEN) + b"\n",
             "zipshow: \u00a0?.zip: no such file\n".encode()),
        ]
        for args, stdout, stderr in cases:
            with self.subTest(args=args):
                result = capture([ZIPSHOW, b"-s", *args], cwd=directory, timeout=20)
                self.assertNotIn(b"\x1b", result.stderr)
                self.assertNotIn(b"\x07", result.stderr)
                self.assertNotIn(b"\x1b", result.stdout)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (2, stdout, stderr))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
