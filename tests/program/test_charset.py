"""Names from a character set of their own (-O CHARSET, --charset=CHARSET):
Shift-JIS (with a character whose second byte is the backslash 0x5C), GBK,
CP866 and ISO-8859-2 names written byte by byte, each in the short and the
long form; bytes not valid in the set as "?"; names marked as UTF-8, by bit
11 or a Unicode path field, left as UTF-8; an unknown set refused before any
file is opened; the value never taken for a specification or for "?" help.
The expected names come from Python's codecs over the bytes put into the
archives, never from zipshow."""
import os
import struct
import subprocess
import sys
import unittest
import zlib

from zipcheck import (UTF8_FLAG, closing, entry_line, long_line, message, output_lines, run,
                      scratch_dir, stored)

WHEN = (2022, 9, 8, 7, 6)

# (bytes of the name as the archive holds them, the set, the name they stand for)
NAMES = {
    "CP932": [
        (b"\x83\x65\x83\x58\x83\x67.txt", "\u30c6\u30b9\u30c8.txt"),
        # The second byte of this kanji is 0x5C, a backslash when read alone.
        (b"\x95\x5c.txt", "\u8868.txt"),
        (b"\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x96\xbc.doc",
         "\u65e5\u672c\u8a9e\u306e\u30d5\u30a1\u30a4\u30eb\u540d.doc"),
        (b"readme.txt", "readme.txt"),
    ],
    "GBK": [
        (b"\xd6\xd0\xce\xc4\xce\xc4\xbc\xfe.txt", "\u4e2d\u6587\u6587\u4ef6.txt"),
        (b"\xb1\xa8\xb8\xe6/\xc4\xea\xb6\xc8.xls", "\u62a5\u544a/\u5e74\u5ea6.xls"),
    ],
    "CP866": [
        (b"\x8f\xe0\xa8\xa2\xa5\xe2.txt", "\u041f\u0440\u0438\u0432\u0435\u0442.txt"),
        (b"\x84\xae\xaa\xe3\xac\xa5\xad\xe2\xeb/\xae\xe2\xe7\xa5\xe2 2023.doc",
         "\u0414\u043e\u043a\u0443\u043c\u0435\u043d\u0442\u044b/"
         "\u043e\u0442\u0447\u0435\u0442 2023.doc"),
    ],
    "ISO-8859-2": [
        (b"\xa3\xf3d\xbc.txt", "\u0141\u00f3d\u017a.txt"),
        # 0x9E is a control character in this set, before the letters.
        (b"\x9e\xe8\xed\xb9 \xbeluv\xec.txt", "\u009e\u010d\u00ed\u0161 \u017eluv\u011b.txt"),
    ],
}


def archive_of(entries):
    """Stored entries of (name bytes, flags, extra), data n + 1 bytes."""
    return b"".join(stored(name, b"d" * (n + 1), WHEN, flags=flags, extra=extra)
                    for n, (name, flags, extra) in enumerate(entries)) + closing(len(entries))


def unicode_path_field(text, header_name):
    body = struct.pack("<BI", 1, zlib.crc32(header_name)) + text
    return struct.pack("<HH", 0x7075, len(body)) + body


def setUpModule():
    global DIRECTORY
    DIRECTORY = scratch_dir()
    for charset, names in NAMES.items():
        write(f"{charset}.zip", archive_of([(name, 0, b"") for name, _ in names]))


def write(name, data):
    with open(os.path.join(DIRECTORY, name), "wb") as out:
        out.write(data)


class Charsets(unittest.TestCase):
    maxDiff = None

    def listing(self, args, lines, cwd=None):
        result = run(args, cwd=cwd or DIRECTORY)
        self.assertEqual((result.returncode, result.stderr), (0, b""), args)
        self.assertEqual(output_lines(result), lines, args)

    def test_the_names_are_what_the_codecs_say(self):
        # The bytes were written by hand; Python's codecs agree with them.
        for charset, names in NAMES.items():
            for name, text in names:
                with self.subTest(charset=charset, text=text):
                    self.assertEqual(name.decode(charset), text)
                    self.assertEqual(text.encode(charset), name)

    def test_each_set_in_the_short_and_the_long_form(self):
        for charset, names in NAMES.items():
            with self.subTest(charset=charset):
                path = f"{charset}.zip"
                short = [entry_line(name, n + 1, WHEN, charset) for n, (name, _) in
                         enumerate(names)]
                long = [long_line(name, n + 1, WHEN, charset) for n, (name, _) in
                        enumerate(names)]
                self.assertEqual(long, [long_line(text, n + 1, WHEN) for n, (_, text) in
                                        enumerate(names)])
                self.listing(["-O", charset, path], short)
                self.listing([f"--charset={charset}", "-l", path], long)
                self.listing(["-l", "--charset", charset.lower(), path], long)
                self.listing([f"-O{charset}", "-l", path], long)
                # Without the set, the same bytes are code page 437.
                self.listing(["-l", path], [long_line(name, n + 1, WHEN) for n, (name, _) in
                                            enumerate(names)])

    def test_short_form_cuts_at_14_columns_by_width(self):
        name, text = NAMES["CP932"][2]
        line = entry_line(name, 3, WHEN, "CP932")
        # Seven wide characters take the 14 columns.
        self.assertEqual(line[:-24].decode(), text[:7])
        self.listing(["-O", "CP932", "CP932.zip"],
                     [entry_line(n, k + 1, WHEN, "CP932")
                      for k, (n, _) in enumerate(NAMES["CP932"])])

    def test_bytes_not_valid_in_the_set_show_as_question_marks(self):
        names = [b"\x81 lead before a blank.txt", b"bad\x85\x40pair.txt", b"lead at the end\x83",
                 b"\x83\x65\x83\x58\x83\x67.txt"]
        self.assertEqual([name.decode("cp932", "replace") for name in names],
                         ["\ufffd lead before a blank.txt", "bad\ufffd@pair.txt",
                          "lead at the end\ufffd", "\u30c6\u30b9\u30c8.txt"])
        write("invalid.zip", archive_of([(name, 0, b"") for name in names]))
        self.listing(["-l", "-O", "CP932", "invalid.zip"],
                     [long_line(name, n + 1, WHEN, "cp932") for n, name in enumerate(names)])
        self.assertEqual(long_line(names[1], 2, WHEN, "cp932")[31:], b"bad?@pair.txt")
        self.listing(["-O", "CP932", "invalid.zip"],
                     [entry_line(name, n + 1, WHEN, "cp932") for n, name in enumerate(names)])
        write("gbk-invalid.zip", archive_of([(b"\xd6\xd0\xff\xff.txt", 0, b"")]))
        self.listing(["-l", "-O", "GBK", "gbk-invalid.zip"],
                     [long_line("\u4e2d??.txt", 1, WHEN)])

    def test_names_marked_as_utf8_stay_utf8(self):
        sjis = b"\x83\x65\x83\x58\x83\x67.txt"
        flagged = "\u00fcbersicht-\u65e5\u672c.txt".encode()
        header_name = b"\x95\x5c.txt"
        from_field = "\u8868-unicode.txt".encode()
        entries = [(sjis, 0, b""), (flagged, UTF8_FLAG, b""),
                   (header_name, 0, unicode_path_field(from_field, header_name)),
                   # Invalid UTF-8 under the flag is not the set's either.
                   (b"\xff\xfe.txt", UTF8_FLAG, b"")]
        write("mixed.zip", archive_of(entries))
        expected = [long_line(sjis, 1, WHEN, "cp932"), long_line(flagged, 2, WHEN),
                    long_line(from_field, 3, WHEN), long_line(b"\xff\xfe.txt", 4, WHEN)]
        self.assertEqual(expected[1][31:].decode(), "\u00fcbersicht-\u65e5\u672c.txt")
        self.listing(["-l", "-O", "CP932", "mixed.zip"], expected)

    def test_a_stream_and_several_archives(self):
        with open(os.path.join(DIRECTORY, "CP866.zip"), "rb") as source:
            data = source.read()
        names = NAMES["CP866"]
        result = run(["-l", "-O", "CP866", "-"], input=data)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        self.assertEqual(output_lines(result), [long_line(name, n + 1, WHEN, "cp866")
                                                for n, (name, _) in enumerate(names)])
        write("second.zip", archive_of([(name, 0, b"") for name, _ in NAMES["CP932"]]))
        block = [long_line(name, n + 1, WHEN, "cp932") for n, (name, _) in
                 enumerate(NAMES["CP932"])]
        self.listing(["-l", "-O", "CP932", "CP932.zip", "second.zip"],
                     [b"CP932.zip:"] + block + [b"", b"second.zip:"] + block)

    def test_an_unknown_set_is_refused_before_any_file_is_opened(self):
        fifo = os.path.join(DIRECTORY, "waiting.fifo")
        if not os.path.exists(fifo):
            os.mkfifo(fifo)
        cases = [
            (["-O", "NO-SUCH-SET", "CP932.zip"], "NO-SUCH-SET"),
            (["--charset=klingon", "missing.zip"], "klingon"),
            # A FIFO without a writer would wait if it were opened.
            (["-O", "KLINGON", "waiting.fifo"], "KLINGON"),
            (["-O", "KLINGON", "-"], "KLINGON"),
            (["-O", "", "CP932.zip"], ""),
            (["-O", "CP932//IGNORE", "CP932.zip"], "CP932//IGNORE"),
            (["-O", "\x1b[31m", "CP932.zip"], "?[31m"),
            # The value is never a specification, nor a "?" asking for help.
            (["-O", "?", "CP932.zip"], "?"),
            (["-O", "CP932.zip"], "CP932.zip"),
            (["--charset", "*.zip", "GBK.zip"], "*.zip"),
        ]
        for args, shown in cases:
            with self.subTest(args=args):
                result = run(args, cwd=DIRECTORY, timeout=10)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr,
                                 b"zipshow: unknown character set: " + shown.encode() + b"\n")

    def test_the_option_needs_its_value(self):
        for args, text in ((["CP932.zip", "-O"], "-O"), (["CP932.zip", "--charset"],
                                                         "--charset")):
            with self.subTest(args=args):
                result = run(args, cwd=DIRECTORY)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, b"")
                self.assertTrue(result.stderr.startswith(
                    b"zipshow: option needs a value: " + text.encode() + b"\n"))

    def test_messages_name_the_archive_as_before(self):
        cut = archive_of([(b"\x83\x65\x83\x58.txt", 0, b"")])[:-len(closing(1))]
        write("cut.zip", cut)
        result = run(["-l", "-O", "CP932", "cut.zip"], cwd=DIRECTORY)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(output_lines(result), [long_line("\u30c6\u30b9.txt", 1, WHEN)])
        self.assertEqual(result.stderr, message("cut.zip", "cut off before its central directory"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
