"""The archive comment: -v prints it after each archive's totals as
"comment: TEXT" on one line (line breaks as \\n, controls as "?", cut at
1,000 columns with "…"), JSON's archive record carries it as "comment", or
"comment_hex" when it is no text; both on a regular file and on a stream
read to its end record, in the check's JSON record too, decoded from the
set of -O. The comments are put in by python's zipfile and by zip -z, and
unzip -z reads them back."""
import json
import os
import shutil
import subprocess
import unittest
import zipfile

from zipcheck import char_columns, output_lines, run, scratch_dir

SHOWN_MOST = 1000


def shown(comment):
    """The text after "comment: " that -v writes for `comment` (str of
    printable characters and line breaks, tabs and controls): columns
    counted as the terminal shows them."""
    text = comment.replace("\r\n", "\n").replace("\r", "\n")
    out, columns = "", 0
    for k, line in enumerate(text.split("\n")):
        if k > 0:
            if columns + 2 > SHOWN_MOST:
                return out + "\u2026"
            out += "\\n"
            columns += 2
        for char in line:
            char = "?" if ord(char) < 0x20 or 0x7F <= ord(char) <= 0x9F else char
            if columns + char_columns(char) > SHOWN_MOST:
                return out + "\u2026"
            out += char
            columns += char_columns(char)
    return out


class Comments(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.dir = scratch_dir()

    def archive(self, name, comment, entries=(("a.txt", b"alpha"),)):
        path = os.path.join(self.dir, name)
        with zipfile.ZipFile(path, "w") as archive:
            for entry, data in entries:
                archive.writestr(zipfile.ZipInfo(entry, (2020, 1, 2, 3, 4, 6)), data)
            archive.comment = comment
        return path

    def verbose(self, args, input=None):
        result = run(["-v", *args], cwd=self.dir, input=input)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        return output_lines(result)

    def archive_record(self, args, input=None):
        result = run(["--json", *args], cwd=self.dir, input=input)
        return [json.loads(line) for line in output_lines(result)][-1]

    def test_the_comment_after_the_totals_and_in_the_archive_record(self):
        long = "x" * 999 + "\u540d" + "y" * 600
        cases = [
            ("one line", "built by the nightly job".encode(), "built by the nightly job"),
            ("lines of DOS", b"first\r\nsecond\r\n\r\nlast", "first\r\nsecond\r\n\r\nlast"),
            ("lines of Unix and a tab", b"one\ntwo\tthree\n", "one\ntwo\tthree\n"),
            ("UTF-8", "caf\u00e9 \u2014 \u540d\u524d".encode(), "caf\u00e9 \u2014 \u540d\u524d"),
            ("code page 437", b"K\x84se \xe1", "K\u00e4se \u00df"),
            ("longer than shown", long.encode(), long),
            ("as long as shown", ("z" * SHOWN_MOST).encode(), "z" * SHOWN_MOST),
        ]
        for what, comment, text in cases:
            with self.subTest(what):
                self.archive("c.zip", comment)
                lines = self.verbose(["c.zip"])
                self.assertEqual(lines[-2], b"           5            5   0% 1 entries")
                self.assertEqual(lines[-1].decode(), "comment: " + shown(text))
                record = self.archive_record(["c.zip"])
                self.assertEqual(record["comment"], text)
                self.assertNotIn("comment_hex", record)
        # The oracle cuts where the issue says: the wide character would pass
        # the 1,000th column; a comment of 1,000 fits whole.
        self.assertEqual(shown(long), "x" * 999 + "\u2026")
        self.assertEqual(shown("z" * SHOWN_MOST), "z" * SHOWN_MOST)
        self.assertEqual(shown("a\r\nb\tc"), "a\\nb?c")

    def test_a_comment_of_data_is_given_in_hex(self):
        comment = b"\x00\x01\x02 signed \x1b[2J\xff"
        self.archive("data.zip", comment)
        self.assertEqual(self.verbose(["data.zip"])[-1].decode(),
                         "comment: ??? signed ?[2J\u00a0")
        record = self.archive_record(["data.zip"])
        self.assertEqual(record["comment_hex"], comment.hex())
        self.assertNotIn("comment", record)

    def test_no_comment_no_line_and_no_key(self):
        self.archive("plain.zip", b"")
        lines = self.verbose(["plain.zip"])
        self.assertFalse(any(line.startswith(b"comment:") for line in lines))
        self.assertEqual(len(lines), 2)
        record = self.archive_record(["plain.zip"])
        self.assertFalse({"comment", "comment_hex"} & set(record))

    def test_several_archives_each_with_its_own(self):
        self.archive("a.zip", b"first archive")
        self.archive("b.zip", b"")
        self.archive("c.zip", b"third archive")
        lines = self.verbose(["a.zip", "b.zip", "c.zip"])
        self.assertEqual([line for line in lines if b"comment" in line or line.endswith(b":")],
                         [b"a.zip:", b"comment: first archive", b"b.zip:", b"c.zip:",
                          b"comment: third archive"])
        self.assertTrue(lines[-1].endswith(b" 3 entries in 3 archives"))

    def test_a_stream_read_to_its_end_record(self):
        path = self.archive("s.zip", b"streamed\ncomment",
                            [(f"e{n}.txt", b"%d" % n * 300) for n in range(20)])
        with open(path, "rb") as file:
            data = file.read()
        self.assertEqual(self.verbose(["-"], input=data)[-1], b"comment: streamed\\ncomment")
        self.assertEqual(self.archive_record(["-"], input=data)["comment"], "streamed\ncomment")
        self.assertEqual(self.archive_record(["--check", "-"], input=data)["comment"],
                         "streamed\ncomment")
        # Cut inside the directory: no end record was read, so no comment.
        cut = data[:data.index(b"PK\x01\x02") + 30]
        result = run(["-v", "-"], cwd=self.dir, input=cut)
        self.assertFalse(any(b"comment" in line for line in output_lines(result)))

    def test_the_check_and_recovery_give_it_too(self):
        self.archive("k.zip", b"checked")
        self.assertEqual(self.archive_record(["--check", "k.zip"])["comment"], "checked")
        self.assertEqual(self.verbose(["-r", "k.zip"])[-1], b"comment: checked")
        self.assertEqual(self.archive_record(["-r", "k.zip"])["comment"], "checked")

    def test_decoded_from_the_set_of_dash_o(self):
        comment = "\u8868\u793a\u30c6\u30b9\u30c8".encode("cp932")
        self.archive("j.zip", comment)
        self.assertEqual(self.verbose(["-O", "CP932", "j.zip"])[-1].decode(),
                         "comment: \u8868\u793a\u30c6\u30b9\u30c8")
        self.assertEqual(self.archive_record(["-O", "CP932", "j.zip"])["comment"],
                         "\u8868\u793a\u30c6\u30b9\u30c8")
        # A byte not valid in the set: the bytes in hex.
        self.archive("bad.zip", b"\x81")
        self.assertEqual(self.archive_record(["-O", "CP932", "bad.zip"])["comment_hex"], "81")

    @unittest.skipUnless(shutil.which("zip") and shutil.which("unzip"),
                         "zip or unzip is not installed")
    def test_a_comment_zip_put_in(self):
        with open(os.path.join(self.dir, "f.txt"), "w") as file:
            file.write("f")
        subprocess.run(["zip", "-q", "-z", "z.zip", "f.txt"], cwd=self.dir, check=True,
                       input=b"made by zip\nsecond line\n")
        told = subprocess.run(["unzip", "-z", "z.zip"], cwd=self.dir, capture_output=True,
                              check=True).stdout.decode().split("\n", 1)[1]
        self.assertEqual(told.rstrip("\n"), "made by zip\nsecond line")
        with zipfile.ZipFile(os.path.join(self.dir, "z.zip")) as archive:
            comment = archive.comment.decode()
        self.assertEqual(self.verbose(["z.zip"])[-1].decode(), "comment: " + shown(comment))
        self.assertEqual(self.archive_record(["z.zip"])["comment"], comment)


if __name__ == "__main__":
    unittest.main()
