"""The listing in plain output: archives made here, with python's zipfile or
byte by byte where zipfile cannot make the case, and the lines that their
entries call for."""
import os
import struct
import sys
import unittest
import zipfile

from zipcheck import NO_MATCH, RECOVER_HINT, entry_line, message, run, scratch_dir


def dos_date(year, month, day):
    return ((year - 1980) << 9) | (month << 5) | day


def dos_time(hour, minute, second=0):
    return (hour << 11) | (minute << 5) | (second // 2)


def local_entry(name, size, date_time, data=b""):
    """A stored local file header with its name and data. `size` is the
    uncompressed size the header claims; the data that follows is what the
    walk skips."""
    year, month, day, hour, minute = date_time[:5]
    header = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0,
                         dos_time(hour, minute), dos_date(year, month, day),
                         0, len(data), size, len(name), 0)
    return header + name + data


def central_directory(count):
    """A central directory header and the end records after it, counting
    `count` entries: where the walk stops. Past 65,535 the count stands in a
    Zip64 end record."""
    record = struct.pack("<I", 0x02014B50) + bytes(42)
    if count <= 0xFFFF:
        return record + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, 46, 0, 0)
    zip64_end = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count, 46, 0)
    # The locator names the Zip64 end record by its offset, which the
    # caller's bytes in front decide: the walk finds it right before the
    # locator, where every writer puts it.
    locator = struct.pack("<IIQI", 0x07064B50, 0, 0, 1)
    return (record + zip64_end + locator +
            struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0))


def make_zip(path, entries):
    """entries: (name, data, date_time, compress_type) as zipfile writes them."""
    with zipfile.ZipFile(path, "w") as archive:
        for name, data, when, method in entries:
            info = zipfile.ZipInfo(name, when)
            info.compress_type = method
            archive.writestr(info, data)


def expected_lines(entries):
    return [entry_line(name, len(data), when) for name, data, when, _ in entries]


def output_lines(result):
    assert result.stdout == b"" or result.stdout.endswith(b"\n"), result.stdout[-80:]
    return result.stdout.split(b"\n")[:-1]


STORED = zipfile.ZIP_STORED
DEFLATED = zipfile.ZIP_DEFLATED

MIXED_ENTRIES = [
    ("README.TXT", b"read me\r\n" * 30, (1994, 3, 14, 9, 30, 0), DEFLATED),
    ("EMPTY.DAT", b"", (1999, 12, 31, 23, 58, 0), STORED),
    ("docs/", b"", (1996, 1, 2, 8, 0, 0), STORED),
    ("docs/INSTALL.TXT", b"install\n" * 7, (2000, 1, 1, 0, 0, 0), STORED),
    ("EXACTLY14CHARS", bytes(range(256)) * 40, (2010, 10, 10, 10, 10, 10), DEFLATED),
    ("a-name-much-longer-than-fourteen-characters.txt", b"x" * 12345,
     (2024, 2, 29, 6, 15, 0), DEFLATED),
    ("", b"nameless", (1980, 1, 1, 0, 0, 0), STORED),
    ("L" * 1000, b"long name", (2107, 12, 31, 23, 59, 58), STORED),
]


class Listing(unittest.TestCase):
    def test_every_entry_in_file_order(self):
        directory = scratch_dir()
        make_zip(os.path.join(directory, "mixed.zip"), MIXED_ENTRIES)
        result = run(["-s", "mixed.zip"], cwd=directory)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(output_lines(result), expected_lines(MIXED_ENTRIES))

    def test_sizes_around_the_nine_digit_column(self):
        # zipfile cannot claim a size it does not hold: headers by hand.
        when = (2005, 6, 7, 8, 9)
        sizes = [0, 1, 999_999_999, 1_000_000_000, 1_234_567_890, 4_294_967_295]
        data = b"".join(local_entry(f"S{size}".encode(), size, when, b"abc")
                        for size in sizes)
        directory = scratch_dir()
        with open(os.path.join(directory, "sizes.zip"), "wb") as file:
            file.write(data + central_directory(len(sizes)))
        result = run(["-s", "sizes.zip"], cwd=directory)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(output_lines(result),
                         [entry_line(f"S{size}", size, when) for size in sizes])
        self.assertIn(b"999999999", output_lines(result)[2])
        self.assertIn(b"4194303K", output_lines(result)[5])

    def test_names_are_written_as_utf8(self):
        when = (1998, 5, 6, 7, 8)
        cases = [
            # (name bytes in the archive, what standard output shows, its columns)
            ("K\u00e4se.txt".encode(), "K\u00e4se.txt".encode(), 8),
            (b"K\x84SE.TXT", "K\u00e4SE.TXT".encode(), 8),
            (b"\xb0\xb1\xb2 shade", "\u2591\u2592\u2593 shade".encode(), 9),
            # C9 starts no valid sequence: the whole name is code page 437,
            # and the valid UTF-8 of CD BB inside it stays two glyphs.
            (b"\xc9\xcd\xbb box", "\u2554\u2550\u2557 box".encode(), 7),
            (b"a\x1bb\nc\rd\te", b"a?b?c?d?e", 9),
            (b"x\x7fy\xc2\x85z", b"x?y?z", 5),
            (b"cut\x00after.txt", b"cut?after.txt", 13),
        ]
        data = b"".join(local_entry(name, 10, when) for name, _, _ in cases)
        directory = scratch_dir()
        with open(os.path.join(directory, "names.zip"), "wb") as file:
            file.write(data + central_directory(len(cases)))
        result = run(["-s", "names.zip"], cwd=directory)
        self.assertEqual(result.returncode, 0, result.stderr)
        # The name column is 14 display columns; the padding follows them.
        line_tail = entry_line(b"", 10, when)[14:]
        expected = [shown + b" " * (14 - columns) + line_tail for _, shown, columns in cases]
        self.assertEqual([entry_line(name, 10, when) for name, _, _ in cases], expected)
        self.assertEqual(output_lines(result), expected)

    def test_truncated_before_central_directory(self):
        directory = scratch_dir()
        whole = os.path.join(directory, "whole.zip")
        make_zip(whole, MIXED_ENTRIES[:5])
        with open(whole, "rb") as file:
            data = file.read()
        # The end record's field at offset 16 is where the central directory starts.
        end = data.rindex(b"PK\x05\x06")
        central = struct.unpack_from("<I", data, end + 16)[0]
        with open(os.path.join(directory, "cut.zip"), "wb") as file:
            file.write(data[:central])
        result = run(["-s", "cut.zip"], cwd=directory)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr, message("cut.zip", "cut off before its central directory"))
        self.assertEqual(output_lines(result), expected_lines(MIXED_ENTRIES[:5]))

    def test_not_an_archive_among_archives(self):
        directory = scratch_dir()
        first = MIXED_ENTRIES[:2]
        last = MIXED_ENTRIES[3:4]
        make_zip(os.path.join(directory, "a.zip"), first)
        with open(os.path.join(directory, "b.zip"), "wb") as file:
            file.write(b"this is plain text, not an archive\n" * 3)
        make_zip(os.path.join(directory, "c.zip"), last)
        result = run(["-s", "*.zip"], cwd=directory)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr, message("b.zip", "invalid signature!") +
                         message("b.zip", RECOVER_HINT))
        self.assertEqual(output_lines(result), expected_lines(first + last))

    def test_plain_output_has_no_cap(self):
        # The window's list holds 65,535 items; plain output writes them all.
        when = (2001, 2, 3, 4, 5)
        total = 65_540
        names = [f"F{number:05}".encode() for number in range(total)]
        directory = scratch_dir()
        with open(os.path.join(directory, "many.zip"), "wb") as file:
            file.write(b"".join(local_entry(name, number, when)
                                for number, name in enumerate(names)) +
                       central_directory(total))
        result = run(["-s", "many.zip"], cwd=directory, timeout=300)
        self.assertEqual(result.returncode, 0, result.stderr[-300:])
        self.assertEqual(result.stderr, b"")
        lines = output_lines(result)
        self.assertEqual(len(lines), total)
        self.assertEqual(lines[0], entry_line(names[0], 0, when))
        self.assertEqual(lines[65_534], entry_line(names[65_534], 65_534, when))
        self.assertEqual(lines[-1], entry_line(names[-1], total - 1, when))


class Wildcards(unittest.TestCase):
    def setUp(self):
        self.directory = scratch_dir()
        self.archives = {
            "b.zip": MIXED_ENTRIES[0:2],
            "a.zip": MIXED_ENTRIES[2:4],
            ".hidden.zip": MIXED_ENTRIES[4:5],
            "c.zip.txt": MIXED_ENTRIES[5:6],
        }
        for name, entries in self.archives.items():
            make_zip(os.path.join(self.directory, name), entries)

    def lines_of(self, *names):
        return [line for name in names for line in expected_lines(self.archives[name])]

    def test_patterns(self):
        # The program's own "*": matches in byte order of the names, hidden
        # files included; everything else matches itself.
        cases = [
            (["*.zip"], [".hidden.zip", "a.zip", "b.zip"]),
            (["*"], [".hidden.zip", "a.zip", "b.zip", "c.zip.txt"]),
            (["c*"], ["c.zip.txt"]),
            (["*.ZIP"], []),
            (["b.zip", "a.zip"], ["b.zip", "a.zip"]),
            ([" \t a.zip"], ["a.zip"]),
        ]
        for args, names in cases:
            with self.subTest(args=args):
                result = run(["-s", *args], cwd=self.directory)
                if names:
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stderr, b"")
                    self.assertEqual(output_lines(result), self.lines_of(*names))
                else:
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(result.stdout, b"")
                    self.assertEqual(result.stderr,
                                     message(args[0], "no matching file") + NO_MATCH)

    def test_a_pattern_that_matches_nothing_among_others(self):
        result = run(["-s", "a.zip", "nothing-*", "b.zip", "none.zip"], cwd=self.directory)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr, message("nothing-*", "no matching file") +
                         message("none.zip", "no such file"))
        self.assertEqual(output_lines(result), self.lines_of("a.zip", "b.zip"))

    def test_directory_part_from_another_directory(self):
        parent = os.path.dirname(self.directory)
        base = os.path.basename(self.directory)
        elsewhere = scratch_dir()
        cases = [
            (self.directory + "/*.zip", elsewhere, [".hidden.zip", "a.zip", "b.zip"]),
            (base + "/a*", parent, ["a.zip"]),
            (self.directory + "/b.zip", "/", ["b.zip"]),
        ]
        for spec, cwd, names in cases:
            with self.subTest(spec=spec):
                result = run(["-s", spec], cwd=cwd)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(output_lines(result), self.lines_of(*names))

    def test_shell_expansion_gives_one_argument_per_archive(self):
        result = run(["-s"] + [os.path.join(self.directory, name)
                      for name in ("a.zip", "b.zip", ".hidden.zip")])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(output_lines(result), self.lines_of("a.zip", "b.zip", ".hidden.zip"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
