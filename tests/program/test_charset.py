"""Names from a character set of their own (-O CHARSET, --charset=CHARSET):
Shift-JIS (with a character whose second byte is the backslash 0x5C), GBK,
CP866 and ISO-8859-2 names written byte by byte, in the short, long,
verbose and JSON forms; bytes not valid in the set as "?" (U+FFFD and
name_hex in JSON); names marked as UTF-8, by bit 11 or a Unicode path
field, left as UTF-8; filters, nested paths and their messages over the
decoded names; an unknown set refused before any file is opened; the value
never taken for a specification or for "?" help. The expected names come
from Python's codecs over the bytes put into the archives, never from
zipshow."""
import json
import os
import struct
import subprocess
import sys
import unittest
import zlib

from central_fixtures import Entry, build
from formcheck import Fact, json_archive, json_entry, totals_line, verbose_line
from zipcheck import (UTF8_FLAG, closing, entry_line, local_header, long_line, message,
                      output_lines, run, scratch_dir, stored)

WHEN = (2022, 9, 8, 7, 6)
# What stored() writes as every entry's CRC-32.
STORED_CRC = 0x1234ABCD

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


def unicode_path_field(text, header_name):
    body = struct.pack("<BI", 1, zlib.crc32(header_name)) + text
    return struct.pack("<HH", 0x7075, len(body)) + body


FROM_FIELD = "\u8868-unicode.txt".encode()
# A Shift-JIS name beside names marked as UTF-8: by bit 11, by a Unicode path
# field, and by bit 11 though they are not valid UTF-8.
MIXED = [
    (b"\x83\x65\x83\x58\x83\x67.txt", 0, b""),
    ("\u00fcbersicht-\u65e5\u672c.txt".encode(), UTF8_FLAG, b""),
    (b"\x95\x5c.txt", 0, unicode_path_field(FROM_FIELD, b"\x95\x5c.txt")),
    (b"\xff\xfe.txt", UTF8_FLAG, b""),
]


def facts_of_archive(entries):
    """The facts of the entries archive_of writes, as the form oracles read
    them."""
    facts, offset = [], 0
    for n, (name, flags, extra) in enumerate(entries):
        facts.append(Fact(name, n + 1, n + 1, 0, STORED_CRC, flags, WHEN, offset, extra))
        offset += 30 + len(name) + len(extra) + n + 1
    return facts


def archive_of(entries):
    """Stored entries of (name bytes, flags, extra), data n + 1 bytes."""
    return b"".join(stored(name, b"d" * (n + 1), WHEN, flags=flags, extra=extra)
                    for n, (name, flags, extra) in enumerate(entries)) + closing(len(entries))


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
                self.listing(["-s", "-O", charset, path], short)
                self.listing([f"--charset={charset}", "-l", path], long)
                self.listing(["-l", "--charset", charset.lower(), path], long)
                self.listing([f"-O{charset}", "-l", path], long)
                # The long form is plain output's own.
                self.listing(["-O", charset, path], long)
                # Without the set, the same bytes are code page 437.
                self.listing(["-l", path], [long_line(name, n + 1, WHEN) for n, (name, _) in
                                            enumerate(names)])

    def test_short_form_cuts_at_14_columns_by_width(self):
        name, text = NAMES["CP932"][2]
        line = entry_line(name, 3, WHEN, "CP932")
        # Seven wide characters take the 14 columns.
        self.assertEqual(line[:-24].decode(), text[:7])
        self.listing(["-s", "-O", "CP932", "CP932.zip"],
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
        self.listing(["-s", "-O", "CP932", "invalid.zip"],
                     [entry_line(name, n + 1, WHEN, "cp932") for n, name in enumerate(names)])
        write("gbk-invalid.zip", archive_of([(b"\xd6\xd0\xff\xff.txt", 0, b"")]))
        self.listing(["-l", "-O", "GBK", "gbk-invalid.zip"],
                     [long_line("\u4e2d??.txt", 1, WHEN)])

    def test_names_marked_as_utf8_stay_utf8(self):
        sjis, flagged, from_field, invalid = (MIXED[0][0], MIXED[1][0], FROM_FIELD, MIXED[3][0])
        write("mixed.zip", archive_of(MIXED))
        expected = [long_line(sjis, 1, WHEN, "cp932"), long_line(flagged, 2, WHEN),
                    long_line(from_field, 3, WHEN), long_line(invalid, 4, WHEN)]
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

    def test_verbose_lines_leave_the_utf8_mark_off(self):
        for charset, names in NAMES.items():
            with self.subTest(charset=charset):
                path = f"{charset}.zip"
                facts = facts_of_archive([(name, 0, b"") for name, _ in names])
                lines = [verbose_line(fact, charset) for fact in facts]
                self.assertTrue(all(line[68:73] == b"---- " for line in lines), lines)
                self.assertEqual([line[73:] for line in lines],
                                 [long_line(name, 1, WHEN, charset)[31:] for name, _ in names])
                self.listing(["-v", "-O", charset, path], lines + [totals_line(facts)])

    def test_json_gives_the_decoded_name_and_the_set(self):
        entries = MIXED + [(b"bad\x85\x40pair.txt", 0, b"")]
        write("json.zip", archive_of(entries))
        facts = facts_of_archive(entries)
        result = run(["--json", "--charset=CP932", "json.zip"], cwd=DIRECTORY)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        got = [json.loads(line) for line in output_lines(result)]
        expected = [json_entry(fact, "json.zip", "CP932") for fact in facts]
        expected.append(json_archive(facts, "json.zip"))
        self.assertEqual(got, expected)
        self.assertEqual([list(value) for value in got], [list(value) for value in expected])
        self.assertEqual(got[0]["name"], "\u30c6\u30b9\u30c8.txt")
        self.assertEqual(got[0]["charset"], "CP932")
        self.assertNotIn("charset", got[1])
        self.assertEqual((got[4]["name"], got[4]["name_hex"]),
                         ("bad\ufffd@pair.txt", "bad\x85\x40pair.txt".encode("latin-1").hex()))
        # The same archive without the set: code page 437, and no "charset".
        result = run(["--json", "json.zip"], cwd=DIRECTORY)
        plain = [json.loads(line) for line in output_lines(result)]
        self.assertEqual(plain[0]["name"], "\u00e2e\u00e2X\u00e2g.txt")
        self.assertFalse(any("charset" in value for value in plain))

    def test_filters_match_the_decoded_name(self):
        names = NAMES["CP932"]
        lines = [long_line(name, n + 1, WHEN, "cp932") for n, (name, _) in enumerate(names)]
        cases = [
            (["-i", "\u8868*"], [lines[1]]),
            # "?" is one character, not one byte.
            (["-i", "???.txt"], [lines[0]]),
            (["-i", "*\u30d5\u30a1\u30a4\u30eb*"], [lines[2]]),
            (["-x", "*.txt"], [lines[2]]),
            (["-i", "[\u30c6\u8868]*", "-x", "\u8868*"], [lines[0]]),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                self.listing(["-l", "-O", "CP932", *args, "CP932.zip"], expected)
        # Without the set the glob meets the code page 437 name, and nothing.
        self.listing(["-l", "-i", "\u8868*", "CP932.zip"], [])

    def test_nested_paths_and_their_messages_use_decoded_names(self):
        jar_name = "\u30e9\u30a4\u30d6\u30e9\u30ea.jar"
        inner = [("\u30c6\u30b9\u30c8.txt".encode("cp932"), 0, b""),
                 ("\u8868/\u4e00\u89a7.csv".encode("cp932"), 0, b"")]
        jar = archive_of(inner)
        packed = "\u5727\u7e2e.jar".encode("cp932")
        war = (stored(jar_name.encode("cp932"), jar, WHEN) +
               local_header(packed, 5, 5, WHEN, method=12) + b"BZh91" + closing(2))
        write("nested.war", war)
        result = run(["-R", "-l", "-O", "CP932", "nested.war"], cwd=DIRECTORY)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(output_lines(result), [
            long_line(jar_name, len(jar), WHEN),
            long_line(jar_name + "!/\u30c6\u30b9\u30c8.txt", 1, WHEN),
            long_line(jar_name + "!/\u8868/\u4e00\u89a7.csv", 2, WHEN),
            long_line("\u5727\u7e2e.jar", 5, WHEN)])
        self.assertEqual(result.stderr, message("nested.war!/\u5727\u7e2e.jar",
                                                "nested archive not listed: BZip2"))
        # The filters meet the whole decoded path.
        result = run(["-R", "-l", "-O", "CP932", "-i", "*!/\u8868/*", "nested.war"],
                     cwd=DIRECTORY)
        self.assertEqual(output_lines(result),
                         [long_line(jar_name + "!/\u8868/\u4e00\u89a7.csv", 2, WHEN)])

    def test_the_check_reads_names_in_the_set(self):
        # 表 in Shift-JIS is 0x95 0x5C: read in code page 437 its second byte
        # is a backslash, read in the set there is none.
        path = os.path.join(DIRECTORY, "checked.zip")
        names = (b"\x95\x5c.txt", b"\x83\x65\x83\x58\x83\x67.txt", b"a\\b.txt")
        write("checked.zip", build([Entry(name, b"x") for name in names]).data)
        result = run(["-c", "-O", "CP932", path])
        self.assertEqual((result.returncode, result.stderr), (4, b""))
        findings = output_lines(result)
        # The real backslash is still one.
        self.assertEqual(len(findings), 2, findings)
        self.assertIn(b": a\\b.txt: unsafe-name: backslash", findings[0])
        self.assertTrue(findings[1].endswith(b": 1 problems, 0 notes; 3 entries checked"))
        result = run(["-c", path])
        self.assertEqual(result.returncode, 4)
        self.assertEqual(sum(b"unsafe-name: backslash" in line for line in output_lines(result)),
                         2)

    def test_messages_name_the_archive_as_before(self):
        cut = archive_of([(b"\x83\x65\x83\x58.txt", 0, b"")])[:-len(closing(1))]
        write("cut.zip", cut)
        result = run(["-l", "-O", "CP932", "cut.zip"], cwd=DIRECTORY)
        self.assertEqual(result.returncode, 2)
        self.assertEqual(output_lines(result), [long_line("\u30c6\u30b9.txt", 1, WHEN)])
        self.assertEqual(result.stderr, message("cut.zip", "cut off before its central directory"))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
