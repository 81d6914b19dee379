"""The forms of plain output: the long form by default in a pipe, -s for the
38-character lines, -l accepted, the last form option winning; and -v with
every header fact and totals, against the facts Python's zipfile and the
local headers give for archives made here by zipfile, zip and by hand:
stored, deflated at each level, bzip2, LZMA, encrypted, Zip64, streamed with
and without its descriptor, UTF-8 names."""
import os
import shutil
import struct
import subprocess
import sys
import unittest
import zipfile

from formcheck import Fact, facts_of, totals_line, verbose_line
from zipcheck import (STREAMED, closing, entry_line, local_header, long_line, message,
                      output_lines, run, scratch_dir, zip_bytes)

WHEN = (2021, 3, 4, 5, 6, 8)
TEXT = b"".join(b"line %d of some text that packs well\n" % n for n in range(400))


def write(path, data):
    with open(path, "wb") as file:
        file.write(data)
    return path


def python_archive(path):
    """Stored, deflated at every level, bzip2, LZMA, an empty file, a
    directory, UTF-8 names, and data that grows when packed."""
    with zipfile.ZipFile(path, "w") as archive:
        entries = [("stored.txt", zipfile.ZIP_STORED, None, TEXT)]
        entries += [(f"level-{level}.txt", zipfile.ZIP_DEFLATED, level, TEXT)
                    for level in range(10)]
        entries += [("bzip2.txt", zipfile.ZIP_BZIP2, None, TEXT),
                    ("lzma.txt", zipfile.ZIP_LZMA, None, TEXT),
                    ("empty", zipfile.ZIP_DEFLATED, None, b""),
                    ("grows.bin", zipfile.ZIP_DEFLATED, None, os.urandom(64)),
                    ("dir/", zipfile.ZIP_STORED, None, b""),
                    ("dir/K\u00e4se \u4e00\u4e8c.txt", zipfile.ZIP_DEFLATED, None, TEXT[:999])]
        for name, method, level, data in entries:
            archive.writestr(zipfile.ZipInfo(name, WHEN), data, compress_type=method,
                             compresslevel=level)
    return path


def set_flags(path, index, flags):
    """Sets the flags of entry `index` in its local and central headers."""
    with open(path, "r+b") as file:
        data = bytearray(file.read())
        with zipfile.ZipFile(path) as archive:
            info = archive.infolist()[index]
        struct.pack_into("<H", data, info.header_offset + 6, flags)
        central = data.index(b"PK\x01\x02")
        for _ in range(index):
            name_length, extra_length, comment_length = struct.unpack_from("<HHH", data,
                                                                           central + 28)
            central += 46 + name_length + extra_length + comment_length
        struct.pack_into("<H", data, central + 8, flags)
        file.seek(0)
        file.write(data)


def zip_tool_archive(directory, options, name):
    """An archive `zip` makes of a few files, with `options` (levels, -P)."""
    source = os.path.join(directory, "zip-source")
    os.makedirs(source, exist_ok=True)
    for file_name, data in (("a.txt", TEXT), ("b.txt", TEXT[:500])):
        write(os.path.join(source, file_name), data)
    path = os.path.join(directory, name)
    subprocess.run(["zip", "-q", "-X", *options, path, "a.txt", "b.txt"], cwd=source, check=True)
    return path


class DefaultForm(unittest.TestCase):
    def setUp(self):
        self.dir = scratch_dir()
        self.entries = [("a.txt", TEXT), ("dir/a-name-far-longer-than-fourteen.txt", b"xy")]
        write(os.path.join(self.dir, "a.zip"), zip_bytes(self.entries, WHEN))
        write(os.path.join(self.dir, "b.zip"), zip_bytes(self.entries[:1], WHEN))
        self.long = [long_line(name, len(data), WHEN) for name, data in self.entries]
        self.short = [entry_line(name, len(data), WHEN) for name, data in self.entries]

    def lines(self, args):
        result = run(args, cwd=self.dir)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        return output_lines(result)

    def test_whole_names_by_default(self):
        self.assertEqual(self.lines(["a.zip"]), self.long)
        self.assertIn(b"dir/a-name-far-longer-than-fourteen.txt", self.lines(["a.zip"])[1])
        self.assertEqual(self.lines(["-l", "a.zip"]), self.long)
        self.assertEqual(self.lines(["--long", "a.zip"]), self.long)

    def test_short_lines_byte_for_byte(self):
        for args in (["-s", "a.zip"], ["--short", "a.zip"], ["a.zip", "-s"]):
            with self.subTest(args=args):
                self.assertEqual(self.lines(args), self.short)
                self.assertTrue(all(len(line) == 38 for line in self.lines(args)))

    def test_the_last_form_given_wins(self):
        verbose = self.lines(["-v", "a.zip"])
        cases = [(["-s", "-l"], self.long), (["-l", "-s"], self.short), (["-ls"], self.short),
                 (["-sl"], self.long), (["-v", "-s"], self.short), (["-s", "-v"], verbose),
                 (["--json", "-l"], self.long), (["-v", "--json", "--short"], self.short)]
        for args, lines in cases:
            with self.subTest(args=args):
                self.assertEqual(self.lines([*args, "a.zip"]), lines)
        self.assertEqual(len(verbose), 3)
        json_lines = self.lines(["-s", "--json", "a.zip"])
        self.assertTrue(all(line.startswith(b"{") for line in json_lines))

    def test_headings_when_several_archives(self):
        b_long = self.long[:1]
        expected = [b"a.zip:", *self.long, b"", b"b.zip:", *b_long]
        self.assertEqual(self.lines(["a.zip", "b.zip"]), expected)
        self.assertEqual(self.lines(["*.zip"]), expected)
        self.assertEqual(self.lines(["-s", "a.zip", "b.zip"]), self.short + self.short[:1])


class Verbose(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.dir = scratch_dir()

    def verbose(self, args, status=0, errors=b""):
        result = run(["-v", *args], cwd=self.dir)
        self.assertEqual((result.returncode, result.stderr), (status, errors))
        return output_lines(result)

    def assert_archive(self, path, facts=None):
        facts = facts_of(path) if facts is None else facts
        self.assertEqual(self.verbose([path]),
                         [verbose_line(fact) for fact in facts] + [totals_line(facts)])
        return facts

    def test_methods_and_levels_written_by_python(self):
        path = python_archive(os.path.join(self.dir, "methods.zip"))
        # Deflate's level is in flag bits 1 and 2; zipfile leaves them 0, so
        # each of the others is set here.
        for index, flags in ((2, 2), (3, 4), (4, 6)):
            set_flags(path, index, flags)
        facts = self.assert_archive(path)
        lines = self.verbose([path])
        self.assertEqual([line[31:38] for line in lines[:5]],
                         [b"Stored ", b"Defl:N ", b"Defl:X ", b"Defl:F ", b"Defl:S "])
        self.assertIn(b" BZip2 ", lines[11])
        self.assertIn(b" LZMA ", lines[12])
        self.assertRegex(lines[13], rb"^           0 +\d+    - Defl:N ")
        grows = facts[14]
        self.assertGreater(grows.compressed, grows.size)
        self.assertRegex(lines[14], rb"^ +64 +\d+ +-\d+% ")
        self.assertTrue(lines[-2].endswith(" --U- dir/K\u00e4se \u4e00\u4e8c.txt".encode()))

    @unittest.skipUnless(shutil.which("zip"), "zip is not installed")
    def test_levels_and_encryption_written_by_zip(self):
        for options, letter in ((["-0"], b"Stored "), (["-1"], b"Defl:F "),
                                (["-6"], b"Defl:N "), (["-9"], b"Defl:X ")):
            with self.subTest(options=options):
                path = zip_tool_archive(self.dir, options, f"zip{options[0]}.zip")
                self.assert_archive(path)
                self.assertEqual(self.verbose([path])[0][31:38], letter)
        path = zip_tool_archive(self.dir, ["-P", "secret"], "encrypted.zip")
        facts = self.assert_archive(path)
        self.assertTrue(all(fact.flags & 1 for fact in facts))
        self.assertEqual({line[68:69] for line in self.verbose([path])[:-1]}, {b"E"})

    def test_zip64_and_streamed_entries(self):
        entries = [("one.txt", TEXT), ("two.bin", b"\x00" * 3000)]
        for streamed in (False, True):
            for zip64 in (False, True):
                with self.subTest(streamed=streamed, zip64=zip64):
                    path = write(os.path.join(self.dir, f"s{streamed:d}z{zip64:d}.zip"),
                                 zip_bytes(entries, WHEN, zipfile.ZIP_DEFLATED, streamed, zip64))
                    facts = self.assert_archive(path)
                    self.assertEqual([bool(fact.flags & STREAMED) for fact in facts],
                                     [streamed] * 2)
                    self.assertEqual([fact.zip64() for fact in facts], [zip64] * 2)

    def test_a_streamed_entry_whose_descriptor_never_came(self):
        # Cut off inside the entry's data: no sizes, no CRC-32.
        whole = zip_bytes([("kept.txt", b"kept")], WHEN)
        whole = whole[:whole.index(b"PK\x01\x02")]
        open_ended = local_header("open.bin", 0, 0, WHEN, flags=STREAMED, method=8, crc=0)
        path = write(os.path.join(self.dir, "cut.zip"), whole + open_ended + b"x" * 500)
        # The hand-made header keeps no seconds.
        facts = [Fact(b"kept.txt", 4, 4, 0, zipfile.crc32(b"kept"), 0, WHEN, 0),
                 Fact(b"open.bin", None, None, 8, None, STREAMED, (*WHEN[:5], 0), len(whole))]
        lines = self.verbose([path], 2, message(path, "cut off before its central directory"))
        self.assertEqual(lines, [verbose_line(fact) for fact in facts] + [totals_line(facts)])
        self.assertEqual(lines[1], b"           ?            ?    - Defl:N  2021-03-04 05:06:00 "
                                   b"       ? -D-- open.bin")
        self.assertEqual(lines[2], b"           4            4   0% 2 entries")

    def test_totals_over_several_archives(self):
        a = python_archive(os.path.join(self.dir, "a.zip"))
        b = write(os.path.join(self.dir, "b.zip"), zip_bytes([("b.txt", TEXT)], WHEN))
        empty = write(os.path.join(self.dir, "empty.zip"), closing())
        a_facts, b_facts = facts_of(a), facts_of(b)

        def block(path, facts):
            return ([os.path.basename(path).encode() + b":"] +
                    [verbose_line(fact) for fact in facts] + [totals_line(facts)])

        lines = self.verbose(["a.zip", "empty.zip", "b.zip"])
        self.assertEqual(lines, block(a, a_facts) + [b""] + block(empty, []) + [b""] +
                         block(b, b_facts) + [b"", totals_line(a_facts + b_facts, 3)])
        self.assertEqual(lines[-1][-24:], f"{len(a_facts) + 1} entries in 3 archives".encode())

    def test_from_standard_input(self):
        data = zip_bytes([("x.txt", TEXT), ("y/", b"")], WHEN, zipfile.ZIP_DEFLATED, True)
        path = write(os.path.join(self.dir, "in.zip"), data)
        result = run(["-v", "-"], input=data)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        facts = facts_of(path)
        self.assertEqual(output_lines(result),
                         [verbose_line(fact) for fact in facts] + [totals_line(facts)])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
