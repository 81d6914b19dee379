"""Archives read as streams: "-", /dev/stdin on a pipe and on a socket, the
/dev/fd/N of a process substitution. Lines come out while the stream
arrives: a writer holds back the rest of the archive until the first line
has been read from zipshow's output."""
import os
import pty
import select
import socket
import subprocess
import sys
import threading
import time
import unittest
import zipfile

from zipcheck import (RECOVER_HINT, STREAMED, ZIPSHOW, capture, entry_line, local_header, message,
                      output_lines, run, scratch_dir, stored, zip_bytes)

WHEN = (2015, 8, 9, 10, 11)
ENTRIES = [("first.txt", b"the first entry\n" * 20), ("second.bin", bytes(range(256)) * 50),
           ("dir/third.txt", b"third\n")]
LINES = [entry_line(name, len(data), WHEN) for name, data in ENTRIES]


def archive_bytes(streamed):
    return zip_bytes(ENTRIES, (*WHEN, 0), zipfile.ZIP_DEFLATED, streamed)


def first_entry_end(archive):
    """Where the second local header starts: the first entry, whole (with its
    descriptor where it has one), ends there."""
    return archive.index(b"PK\x03\x04", 4)


HEADER = 30  # the fixed part of a local header


# The writer sends its first part, then waits for "go" before the rest.
WRITER = r"""
import sys
first, rest = open(sys.argv[1], "rb").read(), open(sys.argv[2], "rb").read()
sys.stdout.buffer.write(first)
sys.stdout.buffer.flush()
sys.stdin.readline()
sys.stdout.buffer.write(rest)
"""


def read_line(stream, seconds):
    """One line from a pipe, or what came before the time ran out."""
    got = b""
    deadline = time.monotonic() + seconds
    while not got.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([stream], [], [], left)[0]:
            break
        chunk = os.read(stream.fileno(), 1)
        if not chunk:
            break
        got += chunk
    return got


class Streams(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.dir = scratch_dir()
        self.known = archive_bytes(streamed=False)
        self.streamed = archive_bytes(streamed=True)
        self.path = os.path.join(self.dir, "a.zip")
        with open(self.path, "wb") as file:
            file.write(self.known)

    def test_the_archives_are_what_the_cases_need(self):
        flags = lambda data: int.from_bytes(data[6:8], "little")
        self.assertFalse(flags(self.known) & STREAMED)
        self.assertTrue(flags(self.streamed) & STREAMED)

    def first_line_while_writing(self, archive, cut, wait=20):
        """Runs a writer that sends archive[:cut], then the rest once told
        to, into `zipshow -`: (the first line read before the writer was
        told, whether the writer was still waiting then, the whole output,
        standard error, zipshow's status)."""
        parts = []
        for name, part in (("first", archive[:cut]), ("rest", archive[cut:])):
            parts.append(os.path.join(self.dir, f"{name}-{len(parts)}-{cut}"))
            with open(parts[-1], "wb") as file:
                file.write(part)
        writer = subprocess.Popen([sys.executable, "-c", WRITER, *parts],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        lister = subprocess.Popen([ZIPSHOW, "-s", "-"], stdin=writer.stdout,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        writer.stdout.close()
        try:
            first = read_line(lister.stdout, wait)
            still_writing = writer.poll() is None
            time.sleep(1)
            writer.stdin.write(b"go\n")
            writer.stdin.close()
            rest, errors = lister.communicate(timeout=60)
            self.assertEqual(writer.wait(30), 0)
        finally:
            for process in (writer, lister):
                if process.poll() is None:
                    process.kill()
                process.wait()
        return first, still_writing, first + rest, errors, lister.returncode

    def test_first_line_out_before_the_writer_ends(self):
        # The first entry whole and the next header's fixed part: enough to
        # build the first line, not the second.
        for streamed in (False, True):
            with self.subTest(streamed=streamed):
                archive = self.streamed if streamed else self.known
                first, still_writing, output, errors, status = self.first_line_while_writing(
                    archive, first_entry_end(archive) + HEADER)
                self.assertEqual(first, LINES[0] + b"\n", "the first line waited for the stream")
                self.assertTrue(still_writing)
                self.assertEqual((status, errors), (0, b""))
                self.assertEqual(output.split(b"\n")[:-1], LINES)

    def test_streamed_line_out_soon_after_its_descriptor(self):
        # The scan takes the earliest descriptor that fits, and a wide signed
        # one (24 bytes) starting where the signed narrow one found starts
        # would end 8 bytes later and need its following signature: so the
        # line is out once 12 bytes after the descriptor have come.
        archive = self.streamed
        first, still_writing, output, errors, status = self.first_line_while_writing(
            archive, first_entry_end(archive) + 12, wait=3)
        self.assertEqual(output.split(b"\n")[:-1], LINES)
        self.assertEqual(first, LINES[0] + b"\n")
        self.assertTrue(still_writing)

    def test_stream_arguments(self):
        cases = [
            ("standard input", [ZIPSHOW, "-s", "-"], "cat"),
            ("/dev/stdin on a pipe", [ZIPSHOW, "-s", "/dev/stdin"], "cat"),
            ("-l and -", [ZIPSHOW, "-l", "-"], "cat"),
            ("process substitution",
             ["bash", "-c", 'exec "$0" -s <(cat "$1")', ZIPSHOW, self.path], None),
            ("two arguments", ["bash", "-c", 'exec "$0" -s - "$1" < "$1"', ZIPSHOW, self.path],
             None),
        ]
        for streamed in (False, True):
            data = self.streamed if streamed else self.known
            with open(self.path, "wb") as file:
                file.write(data)
            for what, command, feeder in cases:
                with self.subTest(what, streamed=streamed):
                    if feeder:
                        source = subprocess.Popen([feeder, self.path], stdout=subprocess.PIPE)
                        result = capture(command, stdin=source.stdout)
                        source.stdout.close()
                        source.wait()
                    else:
                        result = capture(command)
                    self.assertEqual((result.returncode, result.stderr), (0, b""))
                    if "-l" in command:
                        self.assertEqual(len(output_lines(result)), len(ENTRIES))
                        for line, (name, data) in zip(output_lines(result), ENTRIES):
                            self.assertEqual(line, f"{len(data):>12} 2015-08-09 10:11  {name}"
                                             .encode())
                    elif what == "two arguments":
                        self.assertEqual(output_lines(result), LINES + LINES)
                    else:
                        self.assertEqual(output_lines(result), LINES)

    def test_standard_input_is_read_once(self):
        with open(self.path, "wb") as file:
            file.write(self.streamed)
        for args in (["-", "-"], ["-", self.path, "-"], ["-l", "-", "--", "-"]):
            with self.subTest(args=args):
                with open(self.path, "rb") as source:
                    result = capture([ZIPSHOW, "-s", *args], stdin=source)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr, message("-", "standard input already read"))
                listed = 2 if self.path in args else 1
                self.assertEqual(len(output_lines(result)), listed * len(ENTRIES))

    def test_socket_behind_dev_stdin(self):
        # A socket cannot be opened through /dev/stdin: descriptor 0 is read.
        ours, theirs = socket.socketpair()
        sender = threading.Thread(target=lambda: (ours.sendall(self.streamed), ours.close()))
        sender.start()
        try:
            result = capture([ZIPSHOW, "-s", "/dev/stdin"], stdin=theirs)
        finally:
            theirs.close()
            sender.join(10)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(output_lines(result), LINES)

    def test_streams_that_are_not_whole(self):
        cut_streamed = (stored("kept.txt", b"kept", WHEN) +
                        local_header("open-ended.bin", 0, 0, WHEN, flags=STREAMED) + b"x" * 5000)
        cases = [
            (self.known[:self.known.index(b"PK\x01\x02")], LINES,
             "cut off before its central directory"),
            (cut_streamed, [entry_line("kept.txt", 4, WHEN),
                            entry_line("open-ended.bin", None, WHEN)],
             "cut off before its central directory"),
            (b"", [], "not a ZIP archive"),
            (b"this is text\n", [], "invalid signature!"),
        ]
        for data, lines, problem in cases:
            with self.subTest(problem=problem, length=len(data)):
                result = run(["-s", "-"], input=data)
                self.assertEqual(output_lines(result), lines)
                # A stream's directory is not there yet to say where a header is.
                hint = message("-", RECOVER_HINT) if problem == "invalid signature!" else b""
                self.assertEqual((result.returncode, result.stderr),
                                 (2, message("-", problem) + hint))

    def test_standard_input_on_a_terminal(self):
        leader, follower = pty.openpty()
        try:
            result = capture([ZIPSHOW, "-"], stdin=follower, timeout=20)
        finally:
            os.close(follower)
            os.close(leader)
        self.assertEqual((result.returncode, result.stdout),  (2, b""))
        self.assertEqual(result.stderr, message("-", "standard input is a terminal"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
