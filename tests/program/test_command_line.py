"""The command line: help, options, exit statuses, messages, and the things a
specification can name that are not archives."""
import os
import pathlib
import re
import subprocess
import sys
import unittest
import zipfile

from zipcheck import ZIPSHOW, entry_line, run, scratch_dir

HELP = (b"This utility shows contents of PKzip files\n"
        b"Created by Tamsin Q. Orrelund\n"
        b"Pass fullname of zipfile to examine with extention\n")
NO_MATCH = b"ERROR reading input file\n"
ENTRY = ("INSIDE.TXT", b"inside\n" * 10, (1997, 4, 5, 6, 7, 8))
ENTRY_LINE = entry_line(ENTRY[0], len(ENTRY[1]), ENTRY[2])


def project_version():
    cmake = pathlib.Path(__file__).resolve().parents[2] / "CMakeLists.txt"
    return re.search(r"project\(zipshow VERSION ([0-9.]+)", cmake.read_text()).group(1)


def make_archive(path):
    with zipfile.ZipFile(path, "w") as archive:
        archive.writestr(zipfile.ZipInfo(ENTRY[0], ENTRY[2]), ENTRY[1])


class Help(unittest.TestCase):
    def test_question_mark_anywhere(self):
        directory = scratch_dir()
        make_archive(os.path.join(directory, "a.zip"))
        cases = [["?"], ["a?.zip"], [" ?"], ["a.zip", "?"], ["*", "x", "y?z"],
                 ["?" + "x" * 300], ["a.zip", "x" * 300, "?"]]
        for args in cases:
            with self.subTest(args=[arg[:20] for arg in args]):
                result = run(args, cwd=directory)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, HELP)
                self.assertEqual(result.stderr, b"")

    def test_help_options(self):
        directory = scratch_dir()
        make_archive(os.path.join(directory, "a.zip"))
        for args in (["-h"], ["--help"], ["a.zip", "-h"], ["--help", "a.zip"]):
            with self.subTest(args=args):
                result = run(args, cwd=directory)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, HELP)
                self.assertEqual(result.stderr, b"")

    def test_version(self):
        for args in (["--version"], ["--version", "?"], ["x.zip", "--version"]):
            with self.subTest(args=args):
                result = run(args)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout, f"zipshow {project_version()}\n".encode())
                self.assertEqual(result.stderr, b"")

    def test_options_end_at_double_dash(self):
        directory = scratch_dir()
        make_archive(os.path.join(directory, "-h"))
        result = run(["--", "-h"], cwd=directory)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, ENTRY_LINE + b"\n")
        result = run(["--", "--version"], cwd=directory)
        self.assertEqual((result.returncode, result.stdout, result.stderr), (2, b"", NO_MATCH))


class NoMatch(unittest.TestCase):
    def test_error_once_and_status_2(self):
        directory = scratch_dir()
        os.mkdir(os.path.join(directory, "empty"))
        cases = [[], [""], ["   "], ["\t \t"], ["missing.zip"], ["*.zip"],
                 ["missing.zip", "also-missing-*"], ["empty/*"], ["no-such-dir/*.zip"]]
        for args in cases:
            with self.subTest(args=args):
                result = run(args, cwd=directory)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr, NO_MATCH)

    def test_one_match_is_enough(self):
        directory = scratch_dir()
        make_archive(os.path.join(directory, "a.zip"))
        result = run(["missing.zip", "a.zip", "gone-*"], cwd=directory)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout, ENTRY_LINE + b"\n")


class LongArgument(unittest.TestCase):
    def test_256_characters_refused_before_any_search(self):
        directory = scratch_dir()
        # A real archive whose path is exactly 255 characters, and one of 256.
        parts = ["d" * 100, "e" * 100]
        os.makedirs(os.path.join(directory, *parts))
        prefix = "/".join(parts) + "/"
        fits = prefix + "f" * (255 - len(prefix) - 4) + ".zip"
        too_long = prefix + "g" * (256 - len(prefix) - 4) + ".zip"
        self.assertEqual((len(fits), len(too_long)), (255, 256))
        make_archive(os.path.join(directory, fits))
        make_archive(os.path.join(directory, too_long))

        result = run([fits], cwd=directory)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout, ENTRY_LINE + b"\n")

        for args in ([too_long], [fits, too_long], [too_long + "x" * 1000]):
            with self.subTest(lengths=[len(arg) for arg in args]):
                result = run(args, cwd=directory)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertIn(b"too long", result.stderr)
                self.assertNotIn(b"ERROR reading input file", result.stderr)


class NotArchives(unittest.TestCase):
    """Things a specification names that give no lines, and never a hang."""

    def setUp(self):
        self.directory = scratch_dir()

    def assert_quiet_listing(self, args, cwd=None):
        result = run(args, cwd=cwd or self.directory, timeout=20)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr, b"")

    def test_directory_matches(self):
        os.mkdir(os.path.join(self.directory, "subdir"))
        os.symlink("subdir", os.path.join(self.directory, "link-to-dir"))
        for args in (["subdir"], ["sub*"], ["link-to-dir"], ["*"]):
            with self.subTest(args=args):
                self.assert_quiet_listing(args)

    def test_special_files(self):
        os.mkfifo(os.path.join(self.directory, "fifo.zip"))
        os.symlink("/dev/zero", os.path.join(self.directory, "zero.zip"))
        for args, cwd in ((["fifo.zip"], None), (["fifo*"], None), (["/dev/null"], "/"),
                          (["null"], "/dev"), (["zero.zip"], None)):
            with self.subTest(args=args):
                self.assert_quiet_listing(args, cwd)

    def test_file_without_read_permission(self):
        path = os.path.join(self.directory, "locked.zip")
        make_archive(path)
        os.chmod(path, 0)
        os.chmod(self.directory, 0o755)

        def as_nobody():
            # root reads a file of mode 000: run as nobody instead.
            if os.geteuid() == 0:
                os.setgroups([])
                os.setgid(65534)
                os.setuid(65534)

        probe = subprocess.run(["cat", path], preexec_fn=as_nobody, capture_output=True)
        if probe.returncode == 0:
            self.skipTest("the file stays readable to this user")
        try:
            result = subprocess.run([ZIPSHOW, "locked.zip"], cwd=self.directory,
                                    preexec_fn=as_nobody, capture_output=True, timeout=20,
                                    stdin=subprocess.DEVNULL)
        except PermissionError:
            self.skipTest("nobody cannot run zipshow")
        if result.stderr == NO_MATCH:
            self.skipTest("nobody cannot run zipshow or reach the scratch directory")
        self.assertEqual((result.returncode, result.stdout, result.stderr), (0, b"", b""))

    def test_archive_without_entries(self):
        # zipfile writes nothing but the end of central directory record.
        path = os.path.join(self.directory, "nothing.zip")
        with zipfile.ZipFile(path, "w"):
            pass
        self.assertEqual(os.path.getsize(path), 22)
        self.assert_quiet_listing(["nothing.zip"])

    def test_status_stays_0_after_invalid_signature(self):
        with open(os.path.join(self.directory, "text.zip"), "wb") as file:
            file.write(b"hello, this is no archive\n")
        result = run(["text.zip"], cwd=self.directory)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stdout, b"")
        self.assertEqual([line for line in result.stderr.split(b"\n") if line],
                         [b"invalid signature!"])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
