"""valgrind's memcheck over plain listings of three archives: one streamed
(sizes in data descriptors), one Zip64, one cut off before its central
directory; in the short form, then verbose and JSON through member filters;
over names decoded from character sets (-O); and over a recovery past a stub
into a second archive. Run by `make test` on
the optimised binary (ZIPSHOW), which sanitizers do not instrument. Each
needs 0 errors and no leak, and the short listings the lines the archives
were built from. Skipped when valgrind is not installed."""
import io
import os
import shutil
import struct
import sys
import unittest
import zipfile

from zipcheck import ZIPSHOW, capture, entry_line, scratch_dir, zip_bytes

WHEN = (2022, 8, 9, 10, 11, 12)
ENTRIES = [("first.txt", b"first entry\n" * 30), ("second.bin", bytes(range(256)) * 9)]


def archive(streamed=False, zip64=False):
    return zip_bytes(ENTRIES, WHEN, zipfile.ZIP_DEFLATED, streamed, zip64)


def cut_off():
    content = archive()
    with zipfile.ZipFile(io.BytesIO(content)) as reader:
        return content[:reader.start_dir]


class Memcheck(unittest.TestCase):
    def memcheck(self, args, files):
        """Runs zipshow under memcheck on `files` ((name, content) written to a
        scratch directory) with `args` in front; its standard output."""
        valgrind = shutil.which("valgrind")
        if valgrind is None:
            print("valgrind is not installed: memcheck is not run", file=sys.stderr)
            raise unittest.SkipTest("valgrind is not installed")
        directory = scratch_dir()
        paths = []
        for name, content in files:
            paths.append(os.path.join(directory, name))
            with open(paths[-1], "wb") as out:
                out.write(content)
        log = os.path.join(directory, "memcheck.log")
        result = capture([valgrind, "--tool=memcheck", "--error-exitcode=1", "--leak-check=full",
                          "--errors-for-leak-kinds=definite,possible", f"--log-file={log}",
                          ZIPSHOW, *args, *paths], timeout=300)
        with open(log) as report:
            report = report.read()
        self.assertNotEqual(result.returncode, 1, report)
        self.assertLess(result.returncode, 128, report)
        self.assertRegex(report, r"ERROR SUMMARY: 0 errors from 0 contexts")
        return result.stdout

    def test_listing_of_three_archives(self):
        files = (("streamed.zip", archive(streamed=True)), ("zip64.zip", archive(zip64=True)),
                 ("cut-off.zip", cut_off()))
        # (options, how many lines name first.txt and second.bin)
        forms = [(["-s"], (3, 3)), (["-v", "-i", "*.txt"], (3, 0)),
                 (["--json", "-x", "*.txt", "-x", "[!s]*"], (0, 3))]
        for form, named in forms:
            with self.subTest(form=form):
                lines = self.memcheck(form, files).split(b"\n")
                self.assertEqual([sum(name.encode() in line for line in lines)
                                  for name, _ in ENTRIES], list(named))
                if form == ["-s"]:
                    expected = [entry_line(name, len(data), WHEN) for name, data in ENTRIES] * 3
                    self.assertEqual(lines, expected + [b""])

    def test_names_decoded_from_character_sets(self):
        # Through the tables (CP932), through iconv alone (ISO-2022-JP), and
        # bytes not valid in the set; a name marked as UTF-8 beside them.
        names = ["\u30c6\u30b9\u30c8.txt".encode("cp932"), b"\x81 bad\x83",
                 "\u8868-\u65e5\u672c\u8a9e.txt".encode("iso2022_jp"),
                 "\u00fcber.txt".encode()]
        flags = [0, 0, 0, 0x0800]
        body = b"".join(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flag, 0, 0, 0x21, 0, 1, 1,
                                    len(name), 0) + name + b"x" for name, flag in zip(names, flags))
        end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0, 0, 0, len(body), 0)
        files = (("names.zip", body + end),)
        for charset, decoded in (("CP932", names[0].decode("cp932")),
                                 ("ISO-2022-JP", names[2].decode("iso2022_jp"))):
            for form in (["-l"], ["--json"], ["-v", "-i", "*.txt"]):
                with self.subTest(charset=charset, form=form):
                    stdout = self.memcheck(["-O", charset, *form], files)
                    self.assertIn(decoded.encode(), stdout)

    def test_recovery_past_a_stub_into_the_next_archive(self):
        # A stub holding a header whose data would end inside the archives
        # after it, two archives one after the other, one of them streamed.
        body = archive(streamed=True) + archive(zip64=True)
        size = len(body) - 50  # past the first read, where no record stands
        planted = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0x21, 0, size, size, 6,
                              0) + b"README"
        stdout = self.memcheck(["-s", "-r"], (("joined.zip", b"#!stub\n" + planted + body),))
        expected = [entry_line(name, len(data), WHEN) for name, data in ENTRIES] * 2
        self.assertEqual(stdout.split(b"\n"), expected + [b""])

    def test_nested_archives_stored_deflated_and_streamed(self):
        # A war holding the archive stored and deflated, and the streamed one
        # deflated in a streamed war; listed from the file and through a
        # pipe, with -R and the long form.
        war = zip_bytes([("lib/stored.jar", archive()), ("lib/small.txt", b"x" * 40)], WHEN)
        war += zip_bytes([("lib/deflated.jar", archive())], WHEN, zipfile.ZIP_DEFLATED)
        streamed = zip_bytes([("lib/streamed.jar", archive(streamed=True))], WHEN,
                             zipfile.ZIP_DEFLATED, streamed=True)
        lines = self.memcheck(["-R", "-r", "-s"], (("app.war", war), ("streamed.war", streamed)))
        nested = [entry_line(" " + name, len(data), WHEN) for name, data in ENTRIES]
        self.assertEqual(lines.split(b"\n").count(nested[0]), 3)
        self.assertEqual(lines.split(b"\n").count(nested[1]), 3)


if __name__ == "__main__":
    unittest.main(verbosity=2)
