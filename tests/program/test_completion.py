"""Shell completion: the bash function offers zipshow's options and the
archives and directories for a specification, nothing after -i or -x,
common character sets after -O, and no options after "--"; the zsh function is read by zsh where zsh is there;
every option --help lists (the forms' lines come from their table) is in
both functions and has an entry of its own in the man page; and
`cmake --install` puts both where the shells look for them."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from zipcheck import ZIPSHOW, capture, scratch_dir

TOP = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BASH_FILE = os.path.join(TOP, "completions", "zipshow.bash")
ZSH_FILE = os.path.join(TOP, "completions", "_zipshow")
MAN_FILE = os.path.join(TOP, "zipshow.1")
OPTIONS = ["-s", "--short", "-l", "--long", "-v", "--verbose", "--json", "-i", "--include",
           "-x", "--exclude", "-r", "--recover", "-c", "--check", "-t", "--test", "-j", "--jobs",
           "-p", "--print", "-R", "--nested",
           "--nested-limit", "-O", "--charset", "--timeout", "-h", "--help", "-V", "--version",
           "--"]

# Runs the completion function on the words given as arguments (the last
# one being completed) and prints what it offers, one per line.
COMPLETE = r'''
source "$0"
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
_zipshow
((${#COMPREPLY[@]} == 0)) || printf '%s\n' "${COMPREPLY[@]}"
'''


def usage_options():
    """The options as --help lists them, from the built program."""
    usage = capture([ZIPSHOW, "--help"]).stdout.decode()
    found = set()
    for line in usage.splitlines():
        stripped = line.strip()
        if stripped.startswith("-"):
            head = stripped.split("  ")[0]
            found |= {word.strip(",") for word in head.split() if word.startswith("-")}
    return found


def usage_form_options():
    """The options of the usage's lines of forms: the indented lines that
    follow the paragraph starting with "Forms"."""
    usage = capture([ZIPSHOW, "--help"]).stdout.decode()
    lines = usage.splitlines()
    at = next(i for i, line in enumerate(lines) if line.startswith("Forms"))
    while at < len(lines) and not lines[at].startswith(" "):
        at += 1
    found = set()
    while at < len(lines) and lines[at].startswith(" "):
        head = lines[at].strip().split("  ")[0]
        found |= {word.strip(",") for word in head.split() if word.startswith("-")}
        at += 1
    return found


def offered_by_bash(word):
    result = subprocess.run(["bash", "-c", COMPLETE, BASH_FILE, "zipshow", word],
                            capture_output=True, text=True, timeout=20)
    return set(result.stdout.splitlines())


def zsh_options():
    """The options the zsh function's specifications name: each quoted spec
    line after `_arguments`, without its [description], (exclusions) and
    :message:action parts, and "-L+" or "--name=" read as the option."""
    with open(ZSH_FILE) as file:
        text = file.read()
    found = set()
    for line in text[text.index("_arguments"):].splitlines()[1:]:
        spec = re.sub(r"\[[^\]]*\]|\([^)]*\)|:[^'\"]*", "", line)
        found |= set(re.findall(r"(?<![\w-])--?[A-Za-z][\w-]*", spec))
    return found


def man_options():
    """The options that head an entry (the line after .TP or .TQ) in the man
    page's OPTIONS section."""
    with open(MAN_FILE) as file:
        text = file.read()
    section = text[text.index("\n.SH OPTIONS\n") + 1:]
    section = section[:section.find("\n.SH ", 1)]
    lines = section.splitlines()
    found = set()
    for before, tag in zip(lines, lines[1:]):
        if before.split(" ")[0] in (".TP", ".TQ"):
            tag = re.sub(r"\\f[A-Z]", "", tag.replace("\\-", "-"))
            found |= set(re.findall(r"(?<![\w-])--?(?:[A-Za-z][\w-]*)?", tag))
    return found


class Documented(unittest.TestCase):
    def test_every_option_of_the_usage_is_completed_and_described(self):
        options = usage_options()
        forms = usage_form_options()
        # The forms' lines are there, and are options of the usage.
        self.assertTrue({"--json", "-s"} <= forms <= options, sorted(forms))
        # zsh's _arguments ends the options at "--" itself.
        for where, found, wanted in (
                ("completions/zipshow.bash", offered_by_bash("-"), options),
                ("completions/_zipshow", zsh_options(), options - {"--"}),
                ("the OPTIONS of zipshow.1", man_options(), options)):
            for option in sorted(wanted):
                with self.subTest(option=option, where=where):
                    self.assertIn(option, found)


class Bash(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = scratch_dir()
        for name in ("a.zip", "b.txt", "c.jar", "my file.zip", "wheel.whl", "sub/x.zip",
                     "sub/y.txt", "space dir/z.zip"):
            path = os.path.join(cls.dir, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            open(path, "wb").close()

    def offered(self, *words):
        result = subprocess.run(["bash", "-c", COMPLETE, BASH_FILE, "zipshow", *words],
                                cwd=self.dir, capture_output=True, text=True, timeout=20)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        return sorted(result.stdout.splitlines())

    def test_every_option_of_the_usage(self):
        self.assertEqual(set(OPTIONS), usage_options())
        self.assertEqual(self.offered("-"), sorted(OPTIONS))
        self.assertEqual(self.offered("--v"), ["--verbose", "--version"])
        self.assertEqual(self.offered("a.zip", "--js"), ["--json"])

    def test_archives_and_directories(self):
        self.assertEqual(self.offered(""), sorted(["a.zip", "c.jar", "my file.zip", "wheel.whl",
                                                   "sub", "space dir"]))
        self.assertEqual(self.offered("-v", "sub/"), ["sub/x.zip"])
        self.assertEqual(self.offered("m"), ["my file.zip"])

    def test_nothing_for_a_glob_and_no_options_after_the_end(self):
        for words in (("-i", ""), ("--exclude", "a"), ("--include=",), ("-x", "-")):
            with self.subTest(words=words):
                self.assertEqual(self.offered(*words), [])
        self.assertEqual(self.offered("--", "-"), [])
        self.assertEqual(self.offered("--", ""), self.offered(""))

    def test_nothing_for_seconds_or_a_url(self):
        for words in (("--timeout", ""), ("--timeout=",), ("--timeout", "=", "3"),
                      ("http://example.org/a",), ("https://",), ("http", ":", "//host/")):
            with self.subTest(words=words):
                self.assertEqual(self.offered(*words), [])

    def test_character_sets_after_the_charset_option(self):
        self.assertEqual(self.offered("-O", "CP9"), ["CP932", "CP949"])
        self.assertEqual(self.offered("a.zip", "--charset", "G"), ["GB18030", "GBK"])
        self.assertEqual(self.offered("--charset=SH"), ["--charset=SHIFT_JIS"])
        # As bash splits the word at its "=".
        self.assertEqual(self.offered("a.zip", "--charset", "=", "SH"), ["SHIFT_JIS"])
        self.assertIn("CP932", self.offered("a.zip", "--charset", "="))
        self.assertEqual(self.offered("--include", "=", "x"), [])
        self.assertIn("ISO-8859-2", self.offered("-O", ""))


class Zsh(unittest.TestCase):
    def test_zsh_reads_the_function(self):
        zsh = shutil.which("zsh")
        if zsh is None:
            print("zsh is not installed: its completion is not tried", file=sys.stderr)
            raise unittest.SkipTest("zsh is not installed")
        result = subprocess.run([zsh, "-n", ZSH_FILE], capture_output=True, text=True)
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        with open(ZSH_FILE) as file:
            self.assertEqual(file.readline(), "#compdef zipshow\n")


class Install(unittest.TestCase):
    def test_make_install_puts_both_where_the_shells_look(self):
        build = os.path.dirname(os.path.abspath(ZIPSHOW))
        if not os.path.exists(os.path.join(build, "cmake_install.cmake")):
            raise unittest.SkipTest("not a CMake build directory")
        with tempfile.TemporaryDirectory(prefix="zipshow-install-") as prefix:
            result = subprocess.run(["cmake", "--install", build, "--prefix", prefix],
                                    capture_output=True, text=True, timeout=120)
            self.assertEqual(result.returncode, 0, result.stderr)
            for installed, source in (
                    ("share/bash-completion/completions/zipshow", BASH_FILE),
                    ("share/zsh/site-functions/_zipshow", ZSH_FILE)):
                with open(os.path.join(prefix, installed), "rb") as got, \
                        open(source, "rb") as want:
                    self.assertEqual(got.read(), want.read(), installed)
            self.assertTrue(os.access(os.path.join(prefix, "bin", "zipshow"), os.X_OK))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
