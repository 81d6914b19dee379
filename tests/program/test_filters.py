"""Member filters: -i/--include and -x/--exclude GLOB, each as often as
wanted, in every plain form (short, long, verbose, JSON) and on a stream.
Which names each glob picks is worked out here with a matcher of its own
over the decoded names, so the expected listing never comes from zipshow."""
import json
import os
import re
import sys
import unittest
import zipfile

from formcheck import facts_of, json_archive, json_entry, totals_line, verbose_line
from zipcheck import (UTF8_FLAG, closing, entry_line, local_header, long_line, message,
                      output_lines, run, scratch_dir, stored)

WHEN = (2022, 1, 2, 3, 4, 6)
NAMES = ["README", "docs/", "docs/guide.txt", "docs/api/index.html", "src/main.c",
         "src/main.h", "src/util/strings.c", "a.class", "org/x/Y.class", "org/x/Y$1.class",
         "K\u00e4se.txt", "\u4e00\u4e8c.txt", "[odd]*?.txt", "back\\slash.txt"]
HELP = b"This utility shows contents of PKzip files"


def glob_regex(pattern):
    """The glob as a regular expression over characters: "*" any run, "/"
    too; "?" one character; "[...]" a set, "!" or "^" first negating it,
    "]" first standing for itself; an unclosed "[" is itself."""
    out, at = [], 0
    while at < len(pattern):
        char = pattern[at]
        if char == "*":
            out.append(".*")
        elif char == "?":
            out.append(".")
        elif char == "[":
            end = at + 1
            if end < len(pattern) and pattern[end] in "!^":
                end += 1
            if end < len(pattern) and pattern[end] == "]":
                end += 1
            end = pattern.find("]", end)
            if end < 0:
                out.append(re.escape(char))
            else:
                body = pattern[at + 1:end]
                negate = body[:1] in ("!", "^")
                body = body[1:] if negate else body
                out.append("[" + ("^" if negate else "") +
                           "".join("\\" + c if c in "\\^[]" else c for c in body) + "]")
                at = end
        else:
            out.append(re.escape(char))
        at += 1
    return re.compile("".join(out), re.DOTALL)


def picked(includes, excludes, names=NAMES):
    def any_match(globs, name):
        return any(glob_regex(glob).fullmatch(name) for glob in globs)

    return [name for name in names
            if (not includes or any_match(includes, name)) and not any_match(excludes, name)]


def filter_args(includes, excludes, long_options=False):
    args = []
    for glob in includes:
        args += ["--include", glob] if long_options else ["-i", glob]
    for glob in excludes:
        args += [f"--exclude={glob}"] if long_options else ["-x" + glob]
    return args


CASES = [
    # (includes, excludes)
    (["*.c"], []),
    (["src/*"], []),  # "*" runs across "/"
    (["*.class"], []),
    (["org/*/Y*.class"], []),
    ([], ["*/"]),
    ([], ["docs/*", "src/*"]),
    (["*.c", "*.h"], []),
    (["*.c", "*.h"], ["*util*"]),
    (["src/*"], ["*.h"]),
    (["????.txt"], []),  # "?" is a character: K\u00e4se has four
    (["??.txt"], []),
    (["[a-m]*"], []),
    (["[!a-m]*"], []),
    (["[[]odd][*][?].txt"], []),
    (["back\\*"], []),
    (["readme"], []),  # case counts
    (["nothing*"], []),
    ([], ["*"]),
]


class Filters(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.dir = scratch_dir()
        cls.path = os.path.join(cls.dir, "tree.zip")
        with zipfile.ZipFile(cls.path, "w") as archive:
            for n, name in enumerate(NAMES):
                archive.writestr(zipfile.ZipInfo(name, WHEN), b"x" * n,
                                 compress_type=zipfile.ZIP_DEFLATED)
        cls.facts = {fact.name.decode(): fact for fact in facts_of(cls.path)}
        with open(cls.path, "rb") as file:
            cls.data = file.read()

    def listing(self, args, **keywords):
        result = run(args, cwd=self.dir, **keywords)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        return output_lines(result)

    def test_the_oracle_picks_as_described(self):
        self.assertEqual(picked(["src/*"], []), ["src/main.c", "src/main.h",
                                                 "src/util/strings.c"])
        self.assertEqual(picked(["????.txt"], []), ["K\u00e4se.txt"])
        self.assertEqual(picked(["[[]odd][*][?].txt"], []), ["[odd]*?.txt"])
        self.assertEqual(picked([], ["*"]), [])

    def test_every_form_lists_what_the_filters_pick(self):
        for includes, excludes in CASES:
            names = picked(includes, excludes)
            facts = [self.facts[name] for name in names]
            for long_options in (False, True):
                args = filter_args(includes, excludes, long_options)
                with self.subTest(args=args):
                    self.assertEqual(self.listing([*args, "tree.zip"]),
                                     [long_line(name, self.facts[name].size, WHEN)
                                      for name in names])
                    self.assertEqual(self.listing(["-s", *args, "tree.zip"]),
                                     [entry_line(name, self.facts[name].size, WHEN)
                                      for name in names])
                    self.assertEqual(self.listing(["-v", *args, "tree.zip"]),
                                     [verbose_line(fact) for fact in facts] + [totals_line(facts)])
                    got = [json.loads(line) for line in
                           self.listing(["--json", *args, "tree.zip"])]
                    self.assertEqual(got, [json_entry(fact, "tree.zip") for fact in facts] +
                                     [json_archive(facts, "tree.zip")])

    def test_no_match_is_no_error(self):
        other = os.path.join(self.dir, "other.zip")
        with zipfile.ZipFile(other, "w") as archive:
            archive.writestr(zipfile.ZipInfo("other.c", WHEN), b"abc")
        args = ["-i", "*.c", "tree.zip", "other.zip"]
        c_lines = [long_line(name, self.facts[name].size, WHEN) for name in picked(["*.c"], [])]
        self.assertEqual(self.listing(args), [b"tree.zip:", *c_lines, b"",
                                              b"other.zip:", long_line("other.c", 3, WHEN)])
        self.assertEqual(self.listing(["-i", "*.none", "tree.zip", "other.zip"]),
                         [b"tree.zip:", b"", b"other.zip:"])
        self.assertEqual(self.listing(["-v", "-x", "*", "tree.zip", "other.zip"]),
                         [b"tree.zip:", totals_line([]), b"", b"other.zip:", totals_line([]),
                          b"", totals_line([], 2)])
        self.assertEqual(self.listing(["-i", "*.none", "tree.zip"]), [])

    def test_the_value_is_a_pattern_never_a_question(self):
        # A "?" in a value asks for no help, and the value names no file.
        self.assertEqual(self.listing(["-i", "?", "tree.zip"]), [])
        self.assertEqual(self.listing(["-i????.txt", "tree.zip"]),
                         [long_line("K\u00e4se.txt", self.facts["K\u00e4se.txt"].size, WHEN)])
        self.assertEqual(self.listing(["--include=tree.zip", "tree.zip"]), [])
        self.assertEqual(self.listing(["-x", "tree.zip", "-i", "README", "tree.zip"]),
                         [long_line("README", 0, WHEN)])
        for args, option in ((["tree.zip", "-i"], "-i"), (["tree.zip", "--exclude"],
                                                          "--exclude")):
            with self.subTest(args=args):
                result = run(args, cwd=self.dir)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertTrue(result.stderr.startswith(
                    f"zipshow: option needs a value: {option}\n".encode()), result.stderr)
        result = run(["-i", "?", "?"], cwd=self.dir)
        self.assertEqual((result.returncode, result.stdout[:len(HELP)]), (1, HELP))

    def test_a_stream_is_filtered_as_it_comes(self):
        names = picked(["docs/*"], [])
        self.assertEqual(self.listing(["-s", "-i", "docs/*", "-"], input=self.data),
                         [entry_line(name, self.facts[name].size, WHEN) for name in names])

    def test_the_wildcard_of_an_archive_argument_is_another_thing(self):
        # "*" in an archive argument picks archives; -i picks members.
        self.assertEqual(self.listing(["-s", "-i", "*.zip", "tree*"]), [])
        names = picked(["README"], [])
        self.assertEqual(self.listing(["-s", "-i", "README", "tree*"]),
                         [entry_line(name, 0, WHEN) for name in names])

    def test_names_are_matched_as_they_decode(self):
        # Code page 437 by its characters; flag bit 11 on bytes that are not
        # UTF-8 gives one U+FFFD, one character, for each stray byte.
        when = WHEN[:5]
        data = (stored(b"caf\x82.txt", b"1", when) + stored(b"x\xff\xfe.txt", b"2", when) +
                local_header(b"y\xff\xfe.txt", 1, 1, when, flags=UTF8_FLAG) + b"3" + closing(3))
        with open(os.path.join(self.dir, "odd.zip"), "wb") as file:
            file.write(data)
        cases = [("caf\u00e9*", ["caf\u00e9.txt"]), ("caf?.txt", ["caf\u00e9.txt"]),
                 ("x?\u25a0*", ["x\u00a0\u25a0.txt"]), ("y??.txt", ["y\u00a0\u25a0.txt"]),
                 ("y\ufffd\ufffd.txt", ["y\u00a0\u25a0.txt"]), ("caf\x82*", []),
                 ("y\u00a0*", [])]
        for glob, shown in cases:
            with self.subTest(glob=glob):
                lines = self.listing(["-i", glob, "odd.zip"])
                self.assertEqual([line[31:].decode() for line in lines], shown)

    def test_a_cut_off_archive_keeps_its_message(self):
        cut = os.path.join(self.dir, "cut.zip")
        with open(cut, "wb") as file:
            file.write(self.data[:self.data.index(b"PK\x01\x02")])
        result = run(["-s", "-i", "src/*", "cut.zip"], cwd=self.dir)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr, message("cut.zip", "cut off before its central directory"))
        self.assertEqual(output_lines(result), [entry_line(name, self.facts[name].size, WHEN)
                                                for name in picked(["src/*"], [])])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
