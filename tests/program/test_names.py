"""Names in plain output: UTF-8 names (with or without bit 11) as UTF-8 in
14 display columns, code page 437 names as their glyphs, invisible
characters and long runs of combining marks as "?", one encoding for every
form of a name, the Unicode path field, long names whole in the long form,
exact sizes past 4 GiB, and the headings of several archives in the long
form. Expected lines come from the
names and sizes put into the archives."""
import os
import struct
import sys
import time
import unicodedata
import unittest
import zipfile
import zlib

from zipcheck import (UTF8_FLAG, closing, entry_line, local_header, long_line, message,
                      output_lines, run, scratch_dir, stored)

WHEN = (2020, 7, 8, 9, 10)

# (name, the short line's name column as the issue spells it out)
UNICODE_NAMES = [
    ("\u00fcmlaut-stra\u00dfe.txt", "\u00fcmlaut-stra\u00dfe."),
    ("\u4e2d\u6587\u6587\u4ef6.txt", "\u4e2d\u6587\u6587\u4ef6.txt  "),
    ("\u041f\u0420\u0418\u0412\u0415\u0422", "\u041f\u0420\u0418\u0412\u0415\u0422" + " " * 8),
    ("\U0001F600 smile.txt", "\U0001F600 smile.txt  "),
    ("\U0001F600" * 8, "\U0001F600" * 7),
    ("a" + "\U0001F4E6" * 7, "a" + "\U0001F4E6" * 6 + " "),
    ("\u4e2d\u6587" * 4 + ".txt", "\u4e2d\u6587" * 3 + "\u4e2d"),
    ("e\u0301cole-\u0441\u043b\u043e\u0432\u043e.txt", "e\u0301cole-\u0441\u043b\u043e\u0432\u043e.tx"),
    ("\uff21\uff22\uff23 fullwidth", "\uff21\uff22\uff23 fullwid"),
    ("plain-ascii.txt", "plain-ascii.tx"),
]


def columns(text):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else
               0 if unicodedata.category(c) in ("Mn", "Me") else 1 for c in text)


def make_zip(path, names, data=b"abc"):
    with zipfile.ZipFile(path, "w") as archive:
        for name in names:
            archive.writestr(zipfile.ZipInfo(name, (*WHEN, 0)), data)


def local_flags(path):
    """The flags of every local header, by the offsets the central directory gives."""
    with zipfile.ZipFile(path) as archive, open(path, "rb") as file:
        data = file.read()
        return [struct.unpack_from("<H", data, info.header_offset + 6)[0]
                for info in archive.infolist()]


def clear_utf8_flags(path):
    with zipfile.ZipFile(path) as archive:
        offsets = [info.header_offset for info in archive.infolist()]
    with open(path, "r+b") as file:
        for offset in offsets:
            file.seek(offset + 6)
            flags = struct.unpack("<H", file.read(2))[0]
            file.seek(offset + 6)
            file.write(struct.pack("<H", flags & ~UTF8_FLAG))


def unicode_path_field(text, header_name, crc=None, version=1):
    if crc is None:
        crc = zlib.crc32(header_name)
    body = struct.pack("<BI", version, crc) + text
    return struct.pack("<HH", 0x7075, len(body)) + body


class Names(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.dir = scratch_dir()

    def listing(self, args, lines):
        result = run(["-s", *args], cwd=self.dir)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(output_lines(result), lines)

    def test_spelled_out_columns(self):
        # The oracle against the forms the issue spells out, 14 columns each.
        for name, column in UNICODE_NAMES:
            with self.subTest(name=name):
                self.assertEqual(columns(column), 14)
                self.assertEqual(entry_line(name, 3, WHEN)[:-24], column.encode())

    def test_utf8_names_with_and_without_bit_11(self):
        path = os.path.join(self.dir, "unicode.zip")
        make_zip(path, [name for name, _ in UNICODE_NAMES])
        self.assertEqual(local_flags(path),
                         [0 if name.isascii() else UTF8_FLAG for name, _ in UNICODE_NAMES])
        for bit_11 in (True, False):
            if not bit_11:
                clear_utf8_flags(path)
                self.assertEqual(local_flags(path), [0] * len(UNICODE_NAMES))
            with self.subTest(bit_11=bit_11):
                self.listing(["unicode.zip"], [column.encode() + entry_line("", 3, WHEN)[14:]
                                               for _, column in UNICODE_NAMES])
                self.listing(["-l", "unicode.zip"],
                             [long_line(name, 3, WHEN) for name, _ in UNICODE_NAMES])
                self.assertEqual(long_line(UNICODE_NAMES[1][0], 3, WHEN),
                                 f"{3:>12} 2020-07-08 09:10  {UNICODE_NAMES[1][0]}".encode())

    def test_output_does_not_change_with_the_locale(self):
        path = os.path.join(self.dir, "unicode.zip")
        make_zip(path, [name for name, _ in UNICODE_NAMES])
        outputs = set()
        for locale in ("C", "C.UTF-8", "POSIX"):
            result = run(["-s", "unicode.zip"], cwd=self.dir,
                         env=dict(os.environ, LC_ALL=locale, LANG=locale))
            self.assertEqual((result.returncode, result.stderr), (0, b""))
            outputs.add(result.stdout)
        self.assertEqual(outputs, {b"".join(entry_line(name, 3, WHEN) + b"\n"
                                            for name, _ in UNICODE_NAMES)})

    def test_code_page_437_names(self):
        cases = [
            (b"caf\x82 \x84\x94\x81 \xe1", "caf\u00e9 \u00e4\u00f6\u00fc \u00df"),
            (b"\xc9\xcd\xbb\xba\xc8\xcd\xbc", "\u2554\u2550\u2557\u2551\u255a\u2550\u255d"),
            # Valid UTF-8 inside a name that is not: glyphs too.
            (b"\xc3\xa9t\xe9", "\u251c\u2310t\u0398"),
            # Overlong forms and surrogates are no UTF-8.
            (b"\xc0\xaf-overlong", "\u2514\u00bb-overlong"),
            (b"\xed\xa0\x80-surr", "\u03c6\u00e1\u00c7-surr"),
            (b"\xff\xfe\xe0\xe3", "\u00a0\u25a0\u03b1\u03c0"),
            # Control bytes, which the windows paint as glyphs, are "?" here.
            (b"\x01\x1b[2J\x7f\x84", "??[2J?\u00e4"),
        ]
        archive = b"".join(stored(name, b"12", WHEN) for name, _ in cases) + closing(len(cases))
        with open(os.path.join(self.dir, "cp437.zip"), "wb") as file:
            file.write(archive)
        expected = [entry_line(name, 2, WHEN) for name, _ in cases]
        self.assertEqual([line[:-24].decode().rstrip() for line in expected],
                         [glyphs[:14] for _, glyphs in cases])
        self.listing(["cp437.zip"], expected)
        self.listing(["-l", "cp437.zip"], [long_line(name, 2, WHEN) for name, _ in cases])

    def test_invisible_characters_show_as_question_marks(self):
        tags = "".join(chr(code) for code in range(0xE0020, 0xE0080))
        # (name, what the whole name shows as in plain output)
        cases = [
            ("ab.txt", "ab.txt"),
            ("ab" + tags + ".txt", "ab" + "?" * 96 + ".txt"),
            ("soft\u00adhyphen", "soft?hyphen"),
            ("mongolian\u180evs", "mongolian?vs"),
            ("".join(map(chr, range(0x206A, 0x2070))) + "old", "??????old"),
            ("\ufff9note\ufffaruby\ufffb", "?note?ruby?"),
            ("".join(map(chr, range(0x1D173, 0x1D17B))) + "beam", "????????beam"),
            ("\U000e0001lang", "?lang"),
            ("join\u200dme\u200c", "join?me?"),
            ("\u0600" "123", "?123"),
            ("filler\u3164\u115f\uffa0", "filler???"),
            ("a\u034fb\ufe00c\U000e0100d", "a?b?c?d"),
            ("\u2764\ufe0f.txt", "\u2764\ufe0f.txt"),
            ("\ufe0f\u2764\ufe0e\ufe0e", "?\u2764\ufe0e?"),
            ("\U0001f468\u200d\U0001f469", "\U0001f468\u200d\U0001f469"),
            ("\U0001f468\u200dx", "\U0001f468?x"),
            # The mark of a byte lost in decoding, wherever it comes from.
            ("lost\ufffdbyte", "lost?byte"),
        ]
        for name, shown in cases:
            with self.subTest(name=name):
                self.assertEqual(long_line(name, 3, WHEN)[31:], shown.encode())
        make_zip(os.path.join(self.dir, "hidden.zip"), [name for name, _ in cases])
        self.listing(["hidden.zip"], [entry_line(name, 3, WHEN) for name, _ in cases])
        self.listing(["-l", "hidden.zip"], [long_line(name, 3, WHEN) for name, _ in cases])
        # The tagged name is no longer taken for its neighbour.
        self.assertEqual(entry_line(cases[1][0], 3, WHEN)[:14], b"ab????????????")

    def test_combining_marks_past_four_show_as_one_question_mark(self):
        names = [
            "a" + "\u0301" * 32000 + ".txt",
            "e" + "\u0301\u0308\u0302\u0327" + "x",
            "e" + "\u0301\u0308\u0302\u0327\u0323" + "x",
            "o" + "\u0308" * 6 + "u" + "\u0301" * 9,
        ]
        shown = [
            "a" + "\u0301" * 4 + "?.txt",
            "e" + "\u0301\u0308\u0302\u0327" + "x",
            "e" + "\u0301\u0308\u0302\u0327" + "?x",
            "o" + "\u0308" * 4 + "?u" + "\u0301" * 4 + "?",
        ]
        self.assertEqual([long_line(name, 3, WHEN)[31:] for name in names],
                         [text.encode() for text in shown])
        make_zip(os.path.join(self.dir, "marks.zip"), names)
        self.listing(["marks.zip"], [entry_line(name, 3, WHEN) for name in names])
        self.listing(["-l", "marks.zip"], [long_line(name, 3, WHEN) for name in names])

    def test_one_encoding_for_every_form_of_a_name(self):
        # Valid UTF-8 in the 254 bytes that the short line reads, not as a
        # whole: code page 437 in both forms. Valid as a whole, cut inside a
        # character at 254 bytes: UTF-8 in both.
        late_fault = "\u00fc".encode() + b"x" * 260 + b"\xff"
        cut_inside = ("\u00fc" + "a" * 251 + "\u4e2d").encode()
        archive = stored(late_fault, b"1", WHEN) + stored(cut_inside, b"22", WHEN) + closing(2)
        with open(os.path.join(self.dir, "late.zip"), "wb") as file:
            file.write(archive)
        self.assertEqual(entry_line(late_fault, 1, WHEN)[:-24], "\u251c\u255d".encode() + b"x" * 12)
        self.assertEqual(long_line(late_fault, 1, WHEN)[31:],
                         "\u251c\u255d".encode() + b"x" * 260 + "\u00a0".encode())
        self.assertEqual(entry_line(cut_inside, 2, WHEN)[:-24], "\u00fc".encode() + b"a" * 13)
        self.listing(["late.zip"], [entry_line(late_fault, 1, WHEN), entry_line(cut_inside, 2, WHEN)])
        self.listing(["-l", "late.zip"], [long_line(late_fault, 1, WHEN),
                                          long_line(cut_inside, 2, WHEN)])

    def test_unicode_path_field(self):
        header_name = b"caf\x82.txt"
        text = "caf\u00e9-\u00fcnicode-\u540d\u524d.txt".encode()
        cases = [
            ("matching", unicode_path_field(text, header_name), text),
            ("wrong CRC", unicode_path_field(text, header_name, crc=zlib.crc32(b"other")),
             header_name),
            ("version 2", unicode_path_field(text, header_name, version=2), header_name),
            ("not UTF-8", unicode_path_field(b"caf\xe9", header_name), header_name),
            ("after another record",
             struct.pack("<HH", 0x5455, 5) + b"\x01abcd" + unicode_path_field(text, header_name),
             text),
        ]
        # The long lines show the time of the extended timestamp, in the zone
        # the test runs in as zipshow does.
        times = [WHEN] * (len(cases) - 1) + [time.localtime(struct.unpack("<i", b"abcd")[0])]
        archive = b"".join(stored(header_name, b"x" * n, WHEN, extra=extra)
                           for n, (_, extra, _) in enumerate(cases)) + closing(len(cases))
        with open(os.path.join(self.dir, "upath.zip"), "wb") as file:
            file.write(archive)
        self.assertEqual(entry_line(text, 0, WHEN)[:-24],
                         "caf\u00e9-\u00fcnicode-".encode() + b" ")
        self.listing(["upath.zip"], [entry_line(shown, n, WHEN)
                                     for n, (_, _, shown) in enumerate(cases)])
        self.listing(["-l", "upath.zip"], [long_line(shown, n, times[n])
                                           for n, (_, _, shown) in enumerate(cases)])

    def test_long_names_whole_in_the_long_form(self):
        names = [
            "n" * 196 + ".txt",
            "d/" + "x" * 248 + ".txt",
            "\u00fc" * 498 + ".txt",
            "\u4e2d" * 333 + "!",
            # The short line reads 254 bytes: this one is cut inside its
            # last character, and is still read as UTF-8.
            "\u00fc" + "a" * 251 + "\u00fc\u00fc",
            "\u00fc" * 32766 + "...",
        ]
        self.assertEqual([len(name.encode()) for name in names],
                         [200, 254, 1000, 1000, 257, 65535])
        make_zip(os.path.join(self.dir, "long.zip"), names)
        self.listing(["-l", "long.zip"], [long_line(name, 3, WHEN) for name in names])
        self.listing(["long.zip"], [entry_line(name, 3, WHEN) for name in names])
        self.assertEqual(entry_line(names[4], 3, WHEN)[:-24], "\u00fc".encode() + b"a" * 13)
        self.assertTrue(long_line(names[2], 3, WHEN).endswith(names[2].encode()))

    def test_exact_size_past_4_gib_from_a_zip64_record(self):
        size = 5 * 2**30 + 123
        path = os.path.join(self.dir, "huge.zip")
        with open(path, "wb") as out:
            out.write(local_header("huge.iso", 0xFFFFFFFF, 0xFFFFFFFF, WHEN, version=45,
                                   extra=struct.pack("<HHQQ", 1, 16, size, size)))
            out.seek(size, os.SEEK_CUR)  # a hole: the data is never written
            out.write(stored("after.txt", b"tail", WHEN) + closing(2))
        self.listing(["-l", "huge.zip"], [long_line("huge.iso", size, WHEN),
                                          long_line("after.txt", 4, WHEN)])
        self.assertEqual(long_line("huge.iso", size, WHEN)[:12], b"  5368709243")
        self.listing(["huge.zip"], [entry_line("huge.iso", size, WHEN),
                                    entry_line("after.txt", 4, WHEN)])


class Headings(unittest.TestCase):
    def test_archives_in_the_long_form(self):
        directory = scratch_dir()
        os.mkdir(os.path.join(directory, "sub"))
        make_zip(os.path.join(directory, "a.zip"), ["one.txt", "two/"])
        make_zip(os.path.join(directory, "sub", "b.zip"), ["\u00fcber.txt"])
        with zipfile.ZipFile(os.path.join(directory, "sub", "c.zip"), "w"):
            pass
        a_lines = [long_line("one.txt", 3, WHEN), long_line("two/", 3, WHEN)]
        b_lines = [long_line("\u00fcber.txt", 3, WHEN)]

        def block(path, lines):
            return [path.encode() + b":"] + lines

        cases = [
            (["-l", "a.zip"], a_lines, b"", 0),
            (["-l", "a.zip", "sub/b.zip"], block("a.zip", a_lines) + [b""] +
             block("sub/b.zip", b_lines), b"", 0),
            (["-l", "sub/*"], block("sub/b.zip", b_lines) + [b""] + block("sub/c.zip", []),
             b"", 0),
            (["--long", "sub/b*", "a.zip"], block("sub/b.zip", b_lines) + [b""] +
             block("a.zip", a_lines), b"", 0),
            (["-l", "a.zip", "missing.zip"], a_lines, message("missing.zip", "no such file"), 2),
            (["-s", "a.zip", "sub/b.zip"], [entry_line("one.txt", 3, WHEN),
                                            entry_line("two/", 3, WHEN),
                                            entry_line("\u00fcber.txt", 3, WHEN)], b"", 0),
        ]
        for args, lines, errors, status in cases:
            with self.subTest(args=args):
                result = run(args, cwd=directory)
                self.assertEqual((result.returncode, result.stderr), (status, errors))
                self.assertEqual(output_lines(result), lines)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
