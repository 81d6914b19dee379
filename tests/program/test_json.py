"""--json: JSON Lines on standard output. Every line is parsed, and every
field of every object is compared with the facts Python's zipfile and the
local headers give (formcheck.py), on the archives of the verbose tests and
on names that need JSON's escapes: control characters, invalid UTF-8 under
the UTF-8 flag, code page 437. Messages stay text on standard error."""
import json
import os
import select
import struct
import subprocess
import sys
import unittest
import zipfile

from formcheck import (JSON_ARCHIVE_KEYS, JSON_ENTRY_KEYS, JSON_OPTIONAL_KEYS, Fact, facts_of,
                       json_archive, json_entry)
from test_forms import WHEN, TEXT, python_archive, set_flags, write
from zipcheck import (RECOVER_HINT, STREAMED, UTF8_FLAG, ZIPSHOW, capture, closing, local_header,
                      message, run, scratch_dir, stored, zip_bytes)


# The byte builders write no seconds.
HAND = WHEN[:5]


def objects(result):
    """Every line of standard output parsed, each checked to be one whole
    JSON object on a line of its own."""
    assert result.stdout.endswith(b"\n"), result.stdout[-80:]
    parsed = []
    for line in result.stdout.split(b"\n")[:-1]:
        value = json.loads(line.decode("utf-8"))
        assert isinstance(value, dict), line
        parsed.append(value)
    return parsed


class Json(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.dir = scratch_dir()

    def listing(self, args, status=0, errors=b"", **keywords):
        result = run(["--json", *args], cwd=self.dir, **keywords)
        self.assertEqual((result.returncode, result.stderr), (status, errors))
        return objects(result)

    def assert_objects(self, got, expected):
        self.assertEqual(got, expected)
        for value in got:
            keys = JSON_ENTRY_KEYS if value["type"] == "entry" else JSON_ARCHIVE_KEYS
            # In their order, those that are not always there where they are.
            keys = [key for key in keys if key in value or key not in JSON_OPTIONAL_KEYS]
            self.assertEqual([key for key in value if key != "name_hex"], keys)

    def expected(self, path, archive=None, facts=None, end="closed", skipped=0):
        archive = path if archive is None else archive
        facts = facts_of(os.path.join(self.dir, path)) if facts is None else facts
        return [json_entry(fact, archive) for fact in facts] + [
            json_archive(facts, archive, end, skipped)]

    def test_every_field_of_every_method(self):
        path = python_archive(os.path.join(self.dir, "methods.zip"))
        set_flags(path, 2, 2)
        got = self.listing(["methods.zip"])
        self.assert_objects(got, self.expected("methods.zip"))
        self.assertEqual({value.get("method_name") for value in got},
                         {"stored", "deflate", "bzip2", "lzma", None})
        self.assertEqual(got[-2]["name"], "dir/K\u00e4se \u4e00\u4e8c.txt")
        self.assertTrue(got[-2]["utf8"])

    def test_streamed_zip64_and_encrypted_entries(self):
        entries = [("one.txt", TEXT), ("two.bin", b"\x00" * 3000)]
        for streamed in (False, True):
            for zip64 in (False, True):
                with self.subTest(streamed=streamed, zip64=zip64):
                    name = f"s{streamed:d}z{zip64:d}.zip"
                    write(os.path.join(self.dir, name),
                          zip_bytes(entries, WHEN, zipfile.ZIP_DEFLATED, streamed, zip64))
                    got = self.listing([name])
                    self.assert_objects(got, self.expected(name))
                    self.assertEqual([value["descriptor"] for value in got[:2]], [streamed] * 2)
                    self.assertEqual([value["zip64"] for value in got[:2]], [zip64] * 2)
        source = os.path.join(self.dir, "source")
        os.mkdir(source)
        write(os.path.join(source, "secret.txt"), TEXT)
        subprocess.run(["zip", "-q", "-P", "pw", os.path.join(self.dir, "enc.zip"), "secret.txt"],
                       cwd=source, check=True)
        got = self.listing(["enc.zip"])
        self.assert_objects(got, self.expected("enc.zip"))
        self.assertTrue(got[0]["encrypted"])

    def test_unknown_sizes_are_null(self):
        whole = stored("kept.txt", b"kept", HAND)
        open_ended = local_header("open.bin", 0, 0, HAND, flags=STREAMED, method=8, crc=0)
        path = write(os.path.join(self.dir, "cut.zip"), whole + open_ended + b"x" * 300)
        facts = [Fact(b"kept.txt", 4, 4, 0, 0x1234ABCD, 0, HAND, 0),
                 Fact(b"open.bin", None, None, 8, None, STREAMED, HAND, len(whole))]
        got = self.listing(["cut.zip"], 2, message(path, "cut off before its central directory")
                           .replace(path.encode(), b"cut.zip"))
        self.assert_objects(got, self.expected("cut.zip", facts=facts, end="cut_off"))
        self.assertEqual((got[1]["size"], got[1]["compressed"], got[1]["crc32"]),
                         (None, None, None))

    def test_names_that_need_escapes(self):
        cases = [
            # (name field, flags, the name JSON gives, its name_hex)
            (b"ctl\x01\x1b[2J\t\n\r\x7f\"\\.txt", 0, "ctl\x01\x1b[2J\t\n\r\x7f\"\\.txt", None),
            (b"caf\x82 \x84\x94\x81 \xe1 \xb0\xdb\xff", 0,
             "caf\u00e9 \u00e4\u00f6\u00fc \u00df \u2591\u2588\u00a0", None),
            (b"bad-\xff-\xc3-\xe4\xb8.txt", UTF8_FLAG, "bad-\ufffd-\ufffd-\ufffd\ufffd.txt",
             "6261642dff2dc32de4b82e747874"),
            (b"\xed\xa0\x80\xc0\xaf", UTF8_FLAG, "\ufffd" * 5, "eda080c0af"),
            ("valid \u00fc\u4e00".encode(), UTF8_FLAG, "valid \u00fc\u4e00", None),
            # Valid UTF-8 without the flag is read as UTF-8, invalid as 437.
            ("no flag \u00fc".encode(), 0, "no flag \u00fc", None),
            (b"no flag \xfc\x81", 0, "no flag \u207f\u00fc", None),
            ("hidden \u202e\u200b\ufeff".encode(), UTF8_FLAG, "hidden \u202e\u200b\ufeff", None),
            (b"", 0, "", None),
        ]
        data = b""
        facts = []
        for name, flags, _, _ in cases:
            facts.append(Fact(name, 2, 2, 0, 0x1234ABCD, flags, HAND, len(data)))
            data += local_header(name, 2, 2, HAND, flags=flags) + b"ab"
        write(os.path.join(self.dir, "names.zip"), data + closing(len(cases)))
        result = run(["--json", "names.zip"], cwd=self.dir)
        self.assertEqual((result.returncode, result.stderr), (0, b""))
        # Nothing a terminal acts on reaches it: controls and the characters
        # that hide text are escapes.
        for byte in (b"\x1b", b"\x01", b"\x7f", b"\t", "\u202e".encode(), "\ufeff".encode()):
            self.assertNotIn(byte, result.stdout)
        got = objects(result)
        self.assert_objects(got, self.expected("names.zip", facts=facts))
        for value, (_, _, name, name_hex) in zip(got, cases):
            self.assertEqual(value["name"], name)
            self.assertEqual(value.get("name_hex"), name_hex)

    def test_unicode_path_field_gives_the_name(self):
        header_name = b"old-\x81.txt"
        text = "neu-\u00fc-\u4e00.txt".encode()
        body = struct.pack("<BI", 1, zipfile.crc32(header_name)) + text
        extra = struct.pack("<HH", 0x7075, len(body)) + body
        data = local_header(header_name, 1, 1, HAND, extra=extra) + b"z"
        write(os.path.join(self.dir, "upath.zip"), data + closing(1))
        facts = [Fact(header_name, 1, 1, 0, 0x1234ABCD, 0, HAND, 0, extra)]
        got = self.listing(["upath.zip"])
        self.assert_objects(got, self.expected("upath.zip", facts=facts))
        self.assertEqual((got[0]["name"], got[0]["utf8"]), ("neu-\u00fc-\u4e00.txt", True))

    def test_how_each_archive_ended(self):
        good = zip_bytes([("a.txt", b"aaa")], WHEN)
        write(os.path.join(self.dir, "good.zip"), good)
        write(os.path.join(self.dir, "cut.zip"), good[:good.index(b"PK\x01\x02")])
        write(os.path.join(self.dir, "empty.zip"), b"")
        write(os.path.join(self.dir, "text.zip"), b"plain text, no archive\n")
        first, second = stored("first", b"1", HAND), stored("second", b"22", HAND)
        write(os.path.join(self.dir, "junk.zip"), first + b"JUNK" * 10 + second + closing(2))
        first_fact = Fact(b"first", 1, 1, 0, 0x1234ABCD, 0, HAND, 0)
        second_fact = Fact(b"second", 2, 2, 0, 0x1234ABCD, 0, HAND, len(first) + 40)
        facts = facts_of(os.path.join(self.dir, "good.zip"))
        cases = [(["good.zip"], "closed", 0, facts, 0, None),
                 (["cut.zip"], "cut_off", 0, facts, 2, "cut off before its central directory"),
                 (["empty.zip"], "not_archive", 0, [], 2, "not a ZIP archive"),
                 (["text.zip"], "invalid_signature", 0, [], 2, "invalid signature!"),
                 (["junk.zip"], "invalid_signature", 0, [first_fact], 2, "invalid signature!")]
        for args, end, skipped, listed, status, problem in cases:
            with self.subTest(args=args):
                errors = b"" if problem is None else message(args[0], problem)
                if args == ["text.zip"]:  # no directory says where a header is
                    errors += message("text.zip", RECOVER_HINT)
                got = self.listing(args, status, errors)
                self.assert_objects(got, self.expected(args[0], facts=listed, end=end,
                                                       skipped=skipped))
        # With -r the junk is passed over and counted.
        result = run(["--json", "-r", "junk.zip"], cwd=self.dir)
        self.assertEqual(result.returncode, 2)
        self.assert_objects(objects(result), self.expected(
            "junk.zip", facts=[first_fact, second_fact], end="closed", skipped=40))

    def test_several_archives_and_standard_input(self):
        a = zip_bytes([("a.txt", b"aaa")], WHEN)
        b = zip_bytes([("b/\u00e9.txt", TEXT)], WHEN, zipfile.ZIP_DEFLATED, streamed=True)
        write(os.path.join(self.dir, "a.zip"), a)
        write(os.path.join(self.dir, "b \x1b.zip"), b)
        got = self.listing(["a.zip", "b \x1b.zip"])
        self.assert_objects(got, self.expected("a.zip") + self.expected("b \x1b.zip"))
        got = self.listing(["-", "a.zip"], input=b)
        self.assert_objects(got, self.expected("b \x1b.zip", "-") + self.expected("a.zip"))
        # A path that is not UTF-8 is decoded as names are, stray bytes U+FFFD.
        odd = os.path.join(os.fsencode(self.dir), b"odd-\xff.zip")
        with open(odd, "wb") as file:
            file.write(a)
        result = capture([ZIPSHOW, "--json", b"odd-\xff.zip"], cwd=self.dir)
        self.assertEqual(objects(result)[0]["archive"], "odd-\ufffd.zip")

    def test_each_line_out_as_soon_as_its_entry_has_come(self):
        # The first entry whole, the next header begun: its object (and its
        # verbose line) must be out while the writer holds back the rest.
        data = zip_bytes([("first.txt", TEXT), ("second.txt", b"2")], WHEN)
        cut = data.index(b"PK\x03\x04", 4) + 10
        for form, start in ((["--json"], b'{"type":"entry"'), (["-v"], b" ")):
            with self.subTest(form=form):
                process = subprocess.Popen([ZIPSHOW, *form, "-"], stdin=subprocess.PIPE,
                                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    process.stdin.write(data[:cut])
                    process.stdin.flush()
                    ready, _, _ = select.select([process.stdout], [], [], 20)
                    self.assertTrue(ready, "the first line waited for the rest of the stream")
                    first = process.stdout.readline()
                    process.stdin.write(data[cut:])
                    process.stdin.close()
                    rest = process.stdout.read()
                    self.assertEqual(process.wait(30), 0)
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.wait()
                    process.stdout.close()
                    process.stderr.close()
                self.assertTrue(first.startswith(start), first)
                self.assertIn(b"first.txt", first)
                self.assertIn(b"second.txt", rest)

    def test_no_headings_no_totals_only_objects(self):
        write(os.path.join(self.dir, "a.zip"), zip_bytes([("a.txt", b"aaa")], WHEN))
        write(os.path.join(self.dir, "b.zip"), zip_bytes([("b.txt", b"bb")], WHEN))
        result = run(["--json", "a.zip", "b.zip"], cwd=self.dir)
        self.assertEqual([value["type"] for value in objects(result)],
                         ["entry", "archive", "entry", "archive"])


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
