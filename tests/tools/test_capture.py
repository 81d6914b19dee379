"""The program tests' capture of what a process writes (zipcheck.capture):
past 64 MiB on standard output or error, or past its time, the process is
killed and the test fails with how much it wrote; below, it gives what
subprocess.run gives, input fed in."""
import pathlib
import sys
import tempfile
import time
import unittest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[1] / "program"))
from zipcheck import OUTPUT_CAP, capture  # noqa: E402

# Writes its pid to the file named, then `count` MiB to the stream named,
# then waits to be killed.
FLOOD = """
import sys, os, time
with open(sys.argv[3], "w") as pid:
    pid.write(str(os.getpid()))
stream = sys.stdout if sys.argv[1] == "out" else sys.stderr
block = b"x" * (1 << 20)
for _ in range(int(sys.argv[2])):
    stream.buffer.write(block)
stream.flush()
time.sleep(60)
"""


def running(pid):
    """Whether process `pid` still runs (its zombie does not count)."""
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] != "Z"
    except FileNotFoundError:
        return False


class Capture(unittest.TestCase):
    def flood(self, stream, mebibytes, timeout):
        """Runs FLOOD; the AssertionError that capture fails with, and the
        flood's pid."""
        with tempfile.NamedTemporaryFile(prefix="flood-pid-") as pid_file:
            with self.assertRaises(AssertionError) as failed:
                capture([sys.executable, "-c", FLOOD, stream, str(mebibytes), pid_file.name],
                        timeout=timeout)
            pid = int(pathlib.Path(pid_file.name).read_text())
        return str(failed.exception), pid

    def test_what_a_process_writes_and_how_it_ended(self):
        result = capture([sys.executable, "-c",
                          "import sys; data = sys.stdin.buffer.read(); "
                          "sys.stdout.buffer.write(data[::-1]); sys.stderr.write('e'); "
                          "sys.exit(3)"], input=b"abc" * 100000)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (3, b"cba" * 100000, b"e"))

    def test_output_past_the_cap_fails_with_its_size(self):
        self.assertEqual(OUTPUT_CAP, 64 * 1024 * 1024)
        for stream, name in (("out", "standard output"), ("err", "standard error")):
            with self.subTest(stream=stream):
                started = time.monotonic()
                text, pid = self.flood(stream, 200, 50)
                self.assertLess(time.monotonic() - started, 40, "the flood was not stopped")
                self.assertIn(f"more than 67,108,864 bytes to {name} and was killed", text)
                self.assertRegex(text, rf"\b(6[7-9]|[7-9]\d),\d{{3}},\d{{3}} bytes to {name}")
                self.assertFalse(running(pid))

    def test_a_process_past_its_time_is_killed(self):
        started = time.monotonic()
        text, pid = self.flood("out", 1, 2)
        self.assertLess(time.monotonic() - started, 20)
        self.assertIn("did not end within 2 s and was killed", text)
        self.assertIn("1,048,576 bytes to standard output, 0 bytes to standard error", text)
        self.assertFalse(running(pid))


if __name__ == "__main__":
    unittest.main(verbosity=2)
