"""The command line: help, options, exit statuses, messages, and the things a
specification can name that are not archives."""
import io
import os
import pathlib
import re
import shutil
import subprocess
import sys
import threading
import unittest
import zipfile

from zipcheck import RECOVER_HINT, ZIPSHOW, capture, entry_line, message, run, scratch_dir

HELP = (b"This utility shows contents of PKzip files\n"
        b"Created by Tamsin Q. Orrelund\n"
        b"Pass fullname of zipfile to examine with extention\n")
NO_MATCH = b"ERROR reading input file\n"
UNKNOWN_HINT = b"Try 'zipshow --help' for more information.\n"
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
        # "-?" among the short options too, also where a file of that name
        # exists: options are options.
        make_archive(os.path.join(directory, "-?"))
        cases = [["?"], ["a?.zip"], [" ?"], ["a.zip", "?"], ["*", "x", "y?z"],
                 ["?" + "x" * 300], ["a.zip", "x" * 300, "?"], ["-?"], ["a.zip", "-?"],
                 ["-?", "a.zip"], ["-l?"], ["-?y"], ["-s", "-?", "-r"]]
        for args in cases:
            with self.subTest(args=[arg[:20] for arg in args]):
                result = run(args, cwd=directory)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stdout, HELP)
                self.assertEqual(result.stderr, b"")

    def test_help_options(self):
        directory = scratch_dir()
        make_archive(os.path.join(directory, "a.zip"))
        for args in (["-h"], ["--help"], ["a.zip", "-h"], ["--help", "a.zip"], ["-lh"]):
            with self.subTest(args=args):
                result = run(args, cwd=directory)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stderr, b"")
                usage = result.stdout.decode()
                self.assertTrue(usage.startswith("Usage: zipshow"), usage[:80])
                for option in ("-s, --short", "-l, --long", "-v, --verbose", "    --json",
                               "-i, --include GLOB", "-x, --exclude GLOB", "-r, --recover",
                               "-O, --charset SET",
                               "-h, --help", "-V, --version", "--"):
                    self.assertIn(option, usage)
                self.assertIn("zipshow -O CP932 archive.zip", usage)
                # The exit statuses, each at the start of its line.
                for status in "0123":
                    self.assertRegex(usage, rf"(?m)^ *{status}  \S")
                self.assertIn("128+N", usage)
                self.assertNotIn(ENTRY_LINE, result.stdout)
                self.assertLessEqual(len(result.stdout.splitlines()), 40, "not on one screen")
                for line in usage.splitlines():
                    self.assertLessEqual(len(line), 79, line)
                # The window's keys are its keys' box's and the manual's.
                for key in ("PgUp", "Home, g", "n / N", "Enter, Esc"):
                    self.assertNotIn(key, usage)

    def test_version(self):
        for args in (["--version"], ["-V"], ["--version", "?"], ["x.zip", "--version"],
                     ["-lV"]):
            with self.subTest(args=args):
                result = run(args)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout, f"zipshow {project_version()}\n".encode())
                self.assertEqual(result.stderr, b"")

    def test_options_end_at_double_dash(self):
        directory = scratch_dir()
        make_archive(os.path.join(directory, "-h"))
        make_archive(os.path.join(directory, "what?.zip"))
        result = run(["-s", "--", "-h"], cwd=directory)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, ENTRY_LINE + b"\n")
        result = run(["--", "--version"], cwd=directory)
        self.assertEqual((result.returncode, result.stdout, result.stderr),
                         (2, b"", message("--version", "no such file") + NO_MATCH))
        # After "--" a "?" is part of a name and asks for no help.
        for args in (["-s", "--", "what?.zip"], ["-l", "--", "what?.zip"], ["-s", "--", "what*"]):
            with self.subTest(args=args):
                result = run(args, cwd=directory)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertNotIn(b"This utility", result.stdout)
                self.assertEqual(len(result.stdout.splitlines()), 1)
                self.assertTrue(result.stdout.rstrip(b"\n").endswith(
                    b"INSIDE.TXT" if "-l" in args else ENTRY_LINE))

    def test_unknown_options(self):
        directory = scratch_dir()
        make_archive(os.path.join(directory, "a.zip"))
        cases = [(["-y"], "-y"), (["-y", "a.zip"], "-y"), (["a.zip", "-lq"], "-q"),
                 (["--frobnicate", "a.zip"], "--frobnicate"), (["-rlz"], "-z"),
                 # Control bytes in an option cannot forge a line of their own.
                 (["--\rzipshow: all archives OK"], "--?zipshow: all archives OK"),
                 (["-\x1b"], "-?"), (["--\x1b[2J\n"], "--?[2J?")]
        for args, shown in cases:
            with self.subTest(args=args):
                result = run(args, cwd=directory)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr, f"zipshow: unknown option {shown}\n".encode() +
                                 UNKNOWN_HINT)

    def test_long_and_recover_options_combine(self):
        # Every spelling of -l and -r gives the same listing: the long line.
        directory = scratch_dir()
        make_archive(os.path.join(directory, "a.zip"))
        long_line = f"{len(ENTRY[1]):>12} 1997-04-05 06:07  INSIDE.TXT\n".encode()
        for args in (["-lr"], ["-rl"], ["-l", "-r"], ["--long", "--recover"], ["-r", "--long"]):
            with self.subTest(args=args):
                result = run([*args, "a.zip"], cwd=directory)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout, long_line)
        for args in (["-r", "-s"], ["--recover", "--short"], ["-rs"]):
            with self.subTest(args=args):
                result = run([*args, "a.zip"], cwd=directory)
                self.assertEqual((result.returncode, result.stderr, result.stdout),
                                 (0, b"", ENTRY_LINE + b"\n"))


class NoMatch(unittest.TestCase):
    def test_error_once_and_status_2(self):
        directory = scratch_dir()
        os.mkdir(os.path.join(directory, "empty"))
        # Each argument that names something is named first, then the one
        # line of old.
        cases = [([], b""), ([""], b""), (["   "], b""), (["\t \t"], b""),
                 (["missing.zip"], message("missing.zip", "no such file")),
                 (["*.zip"], message("*.zip", "no matching file")),
                 (["missing.zip", "also-missing-*"],
                  message("missing.zip", "no such file") +
                  message("also-missing-*", "no matching file")),
                 (["empty/*"], message("empty/*", "no matching file")),
                 (["no-such-dir/*.zip"], message("no-such-dir/*.zip", "no matching file"))]
        for args, named in cases:
            with self.subTest(args=args):
                result = run(args, cwd=directory)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr, named + NO_MATCH)

    def test_one_match_lists_and_names_the_others(self):
        directory = scratch_dir()
        make_archive(os.path.join(directory, "a.zip"))
        result = run(["-s", "missing.zip", "a.zip", "gone-*"], cwd=directory)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr, message("missing.zip", "no such file") +
                         message("gone-*", "no matching file"))
        self.assertEqual(result.stdout, ENTRY_LINE + b"\n")


class LongArgument(unittest.TestCase):
    def test_paths_up_to_4095_bytes_listed_whole(self):
        directory = scratch_dir()
        # Components of 200 bytes (a name may have 255) down to one path of
        # exactly 4,095 bytes, the most Linux takes; one of 256 on the way.
        parts = ["d" * 200] * 20
        os.makedirs(os.path.join(directory, *parts))
        prefix = "/".join(parts) + "/"
        longest = prefix + "f" * (4095 - len(prefix) - 4) + ".zip"
        short = parts[0] + "/" + "e" * 51 + ".zip"
        self.assertEqual((len(longest), len(short)), (4095, 256))
        # The whole path of the longest passes what the platform takes: it is
        # written relative to the scratch directory.
        archive = io.BytesIO()
        make_archive(archive)
        directory_fd = os.open(directory, os.O_RDONLY)
        try:
            fd = os.open(longest, os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=directory_fd)
            os.write(fd, archive.getvalue())
            os.close(fd)
        finally:
            os.close(directory_fd)
        make_archive(os.path.join(directory, short))
        for args in ([longest], [short], [short[:-4] + "*"]):
            with self.subTest(lengths=[len(arg) for arg in args]):
                result = run(["-s", *args], cwd=directory)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(result.stdout, ENTRY_LINE + b"\n")
        # One byte more than the platform takes is refused before any search.
        for args in ([longest + "x"], [short, longest + "x" * 1000]):
            with self.subTest(lengths=[len(arg) for arg in args]):
                result = run(args, cwd=directory)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertEqual(result.stderr, b"zipshow: argument too long: %d bytes, "
                                 b"at most 4095\n" % max(len(arg) for arg in args))


class ArgumentsThatNameFiles(unittest.TestCase):
    """An argument that names an existing entry is that entry, whatever it
    holds: a "?" there asks for no help and its blanks in front stay."""

    def test_question_mark_in_an_existing_name(self):
        directory = scratch_dir()
        make_archive(os.path.join(directory, "a.whl"))
        make_archive(os.path.join(directory, "a.whl?raw=true"))
        for args, lines in ((["a.whl?raw=true"], 1), (["-s", "a.whl", "a.whl?raw=true"], 2),
                            (["-l", "a.whl*"], 5), (["a.whl?raw=true", "?"], None),
                            (["x?"], None), (["a.whl?raw=false"], None)):
            with self.subTest(args=args):
                result = run(args, cwd=directory)
                if lines is None:
                    self.assertEqual((result.returncode, result.stdout), (1, HELP))
                    continue
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                self.assertEqual(len(result.stdout.splitlines()), lines, result.stdout)

    def test_options_stay_options_beside_files_of_their_names(self):
        directory = scratch_dir()
        make_archive(os.path.join(directory, "a.zip"))
        for name in ("-l", "-V", "--help"):
            make_archive(os.path.join(directory, name))
        result = run(["-l", "a.zip"], cwd=directory)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertTrue(result.stdout.endswith(b"  INSIDE.TXT\n"), result.stdout)
        result = run(["-V"], cwd=directory)
        self.assertEqual(result.stdout, f"zipshow {project_version()}\n".encode())

    def assert_names(self, args, names, cwd):
        result = run(["-s", *args], cwd=cwd)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual([line.split(b" ")[0] for line in result.stdout.splitlines()], names)

    def test_blanks_in_front_stay_when_the_name_has_them(self):
        directory = scratch_dir()
        with zipfile.ZipFile(os.path.join(directory, " a.zip"), "w") as archive:
            archive.writestr(zipfile.ZipInfo("BLANK.TXT", ENTRY[2]), b"x")
        for args in ([" a.zip"], ["*.zip"]):
            with self.subTest(alone=args):
                self.assert_names(args, [b"BLANK.TXT"], directory)
        make_archive(os.path.join(directory, "a.zip"))
        cases = [([" a.zip", "a.zip"], [b"BLANK.TXT", b"INSIDE.TXT"]),
                 (["*.zip"], [b"BLANK.TXT", b"INSIDE.TXT"]),
                 # Blanks in front of a name that has none are dropped.
                 (["  a.zip"], [b"INSIDE.TXT"]), (["\t a.zip"], [b"INSIDE.TXT"])]
        for args, names in cases:
            with self.subTest(args=args):
                self.assert_names(args, names, directory)

    def test_version_and_usage_win_over_a_question_mark(self):
        for args, want in ((["?", "--version"], "version"), (["?", "-V"], "version"),
                           (["-?", "-V"], "version"), (["-h", "-?"], "usage"),
                           (["-V", "?"], "version"), (["?", "-h"], "usage"),
                           (["?", "--help"], "usage"), (["x?", "-lV"], "version")):
            with self.subTest(args=args):
                result = run(args)
                self.assertEqual((result.returncode, result.stderr), (0, b""))
                if want == "version":
                    self.assertEqual(result.stdout, f"zipshow {project_version()}\n".encode())
                else:
                    self.assertTrue(result.stdout.startswith(b"Usage: zipshow"))


class AnswerWrites(unittest.TestCase):
    """The usage, the version and the help report a write that fails."""

    def run_shell(self, args, redirect):
        command = " ".join(["exec", '"$0"', *[f"'{arg}'" for arg in args], redirect])
        return capture(["sh", "-c", command, ZIPSHOW], timeout=20, stdin=None)

    def test_failed_writes_give_status_2(self):
        cases = [(["-h"], ">/dev/full", "No space left on device"),
                 (["--version"], ">/dev/full", "No space left on device"),
                 (["-V"], ">&-", "Bad file descriptor"),
                 (["?"], ">/dev/full", "No space left on device"),
                 (["?"], ">&-", "Bad file descriptor")]
        for args, redirect, reason in cases:
            with self.subTest(args=args, redirect=redirect):
                result = self.run_shell(args, redirect)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stderr, f"zipshow: write error: {reason}\n".encode())

    def test_help_that_is_written_keeps_status_1(self):
        result = self.run_shell(["?"], ">/dev/null")
        self.assertEqual((result.returncode, result.stderr), (1, b""))


def as_nobody():
    """preexec_fn that drops root for nobody, who cannot read a file of mode 000."""
    if os.geteuid() == 0:
        os.setgroups([])
        os.setgid(65534)
        os.setuid(65534)


class NotArchives(unittest.TestCase):
    """Things a specification names that give no lines, and never a hang:
    passed over without a word under a wildcard, reported when named outright."""

    def setUp(self):
        self.directory = scratch_dir()

    def assert_quiet_listing(self, args, cwd=None):
        result = run(args, cwd=cwd or self.directory, timeout=20)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr, b"")

    def assert_refused(self, args, path, reason, cwd=None):
        result = run(args, cwd=cwd or self.directory, timeout=20)
        self.assertEqual(result.returncode, 2, result.stderr)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr, message(path, "cannot open: " + reason))

    def test_directory_matches(self):
        os.mkdir(os.path.join(self.directory, "subdir"))
        os.symlink("subdir", os.path.join(self.directory, "link-to-dir"))
        for args in (["sub*"], ["*"], ["link*"]):
            with self.subTest(args=args):
                self.assert_quiet_listing(args)
        for name in ("subdir", "link-to-dir"):
            with self.subTest(args=[name]):
                self.assert_refused([name], name, "Is a directory")

    def test_directory_beside_an_archive_under_a_wildcard(self):
        os.mkdir(os.path.join(self.directory, "b-dir.zip"))
        make_archive(os.path.join(self.directory, "a.zip"))
        make_archive(os.path.join(self.directory, "c.zip"))
        result = run(["-s", "*.zip"], cwd=self.directory)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout, (ENTRY_LINE + b"\n") * 2)

    def test_special_files(self):
        os.mkfifo(os.path.join(self.directory, "fifo.zip"))
        os.symlink("/dev/zero", os.path.join(self.directory, "zero.zip"))
        self.assert_quiet_listing(["fifo*"])
        for args, path, cwd in ((["/dev/null"], "/dev/null", "/"), (["null"], "null", "/dev"),
                                (["zero.zip"], "zero.zip", None), (["/dev/zero"], "/dev/zero", "/")):
            with self.subTest(args=args):
                self.assert_refused(args, path, "not a regular file", cwd)

    def test_fifo_named_outright_is_read_as_a_stream(self):
        # A FIFO named outright is opened as cat opens it: it waits for a writer.
        fifo = os.path.join(self.directory, "fifo.zip")
        os.mkfifo(fifo)
        archive = os.path.join(self.directory, "a.zip")
        make_archive(archive)
        with open(archive, "rb") as file:
            content = file.read()

        def writer():
            with open(fifo, "wb") as out:
                out.write(content)

        thread = threading.Thread(target=writer, daemon=True)
        thread.start()
        result = run(["-s", "fifo.zip"], cwd=self.directory, timeout=20)
        thread.join(10)
        self.assertFalse(thread.is_alive())
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(result.stdout, ENTRY_LINE + b"\n")

    def test_lines_go_out_before_a_fifo_is_opened(self):
        # Opening the FIFO waits for a writer; what was listed before it must
        # not wait in a buffer meanwhile. The writer comes once the first line
        # is read, or after 5 s, so that a fault cannot hang the test.
        fifo = os.path.join(self.directory, "later.zip")
        os.mkfifo(fifo)
        make_archive(os.path.join(self.directory, "a.zip"))
        first_read = threading.Event()
        writer_opened = threading.Event()

        def writer():
            first_read.wait(5)
            with open(fifo, "wb") as out:
                writer_opened.set()
                make_archive(out)

        thread = threading.Thread(target=writer, daemon=True)
        thread.start()
        process = subprocess.Popen([ZIPSHOW, "-s", "a.zip", "later.zip"], cwd=self.directory,
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   stdin=subprocess.DEVNULL)
        try:
            first = process.stdout.readline()
            before_writer = not writer_opened.is_set()
            first_read.set()
            rest, errors = process.communicate(timeout=20)
        finally:
            process.kill()
            process.wait()
        thread.join(10)
        self.assertTrue(before_writer, "the first archive's line waited for the FIFO's writer")
        self.assertEqual(first, ENTRY_LINE + b"\n")
        self.assertEqual((process.returncode, rest, errors), (0, ENTRY_LINE + b"\n", b""))

    def run_as_nobody(self, args):
        """zipshow run by an unprivileged user: setpriv, or setuid when root."""
        if os.geteuid() != 0:
            return capture([ZIPSHOW, *args], cwd=self.directory, timeout=20)
        setpriv = shutil.which("setpriv")
        if setpriv:
            command = [setpriv, "--reuid=65534", "--regid=65534", "--clear-groups", ZIPSHOW]
            return capture([*command, *args], cwd=self.directory, timeout=20)
        return capture([ZIPSHOW, *args], cwd=self.directory, timeout=20, preexec_fn=as_nobody)

    def test_file_without_read_permission(self):
        path = os.path.join(self.directory, "locked.zip")
        make_archive(path)
        make_archive(os.path.join(self.directory, "open.zip"))
        os.chmod(path, 0)
        os.chmod(self.directory, 0o755)
        probe = subprocess.run(["cat", path], preexec_fn=as_nobody, capture_output=True)
        if probe.returncode == 0:
            self.skipTest("the file stays readable to this user")
        try:
            reachable = self.run_as_nobody(["open.zip"])
        except (PermissionError, OSError):
            self.skipTest("nobody cannot run zipshow")
        if reachable.returncode != 0 or reachable.stdout != ENTRY_LINE + b"\n":
            self.skipTest("nobody cannot run zipshow or reach the scratch directory: " +
                          repr(reachable.stderr))
        refused = message("locked.zip", "cannot open: Permission denied")
        # Named outright, and matched by a wildcard: the same message.
        for args, lines in ((["locked.zip"], b""), (["*.zip"], ENTRY_LINE + b"\n"),
                            (["open.zip", "locked.zip"], ENTRY_LINE + b"\n")):
            with self.subTest(args=args):
                result = self.run_as_nobody(args)
                self.assertEqual((result.returncode, result.stdout, result.stderr),
                                 (2, lines, refused))

    def test_archive_without_entries(self):
        # zipfile writes nothing but the end of central directory record.
        path = os.path.join(self.directory, "nothing.zip")
        with zipfile.ZipFile(path, "w"):
            pass
        self.assertEqual(os.path.getsize(path), 22)
        self.assert_quiet_listing(["nothing.zip"])

    def test_invalid_signature_names_the_file_and_gives_status_2(self):
        with open(os.path.join(self.directory, "text.zip"), "wb") as file:
            file.write(b"hello, this is no archive\n")
        result = run(["text.zip"], cwd=self.directory)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stdout, b"")
        self.assertEqual(result.stderr, message("text.zip", "invalid signature!") +
                         message("text.zip", RECOVER_HINT))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
