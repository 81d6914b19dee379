"""The central directory trusted where it is read: -r on a regular file lets
no header found in a stub hide the entries its directory lists, takes every
header the directory lists and, after damage inside the archive, goes on at
the next header the directory gives; an archive carried in the stub is still
found. --json gives each entry's mode (and marks a symbolic link) where the
directory was read: behind a prefix, and with -r. The archives are made here,
by zipfile and byte by byte; the lines come from the entries put in."""
import io
import json
import os
import unittest
import zipfile

from central_fixtures import WHEN, Entry, build
from zipcheck import entry_line, local_header, message, output_lines, run, scratch_dir

STUB = b"#!/bin/sh\necho 'an installer'\nexit 0\n" + b"#" * 200 + b"\n"
STAMP = (2020, 1, 2, 3, 4, 6)
REAL = [(f"real{n:02}.txt", b"x" * (10 + n)) for n in range(60)]
REAL_LINES = [entry_line(name, len(data), STAMP) for name, data in REAL]


def zipfile_bytes(entries):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as writer:
        for name, data in entries:
            writer.writestr(zipfile.ZipInfo(name, STAMP), data)
    return buffer.getvalue()


def header_offsets(archive):
    with zipfile.ZipFile(io.BytesIO(archive)) as reader:
        return [info.header_offset for info in reader.infolist()]


def skipped(count):
    return f"skipped {count} bytes before the first header"


class Recover(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.dir = scratch_dir()

    def check(self, args, data, lines, messages, status):
        path = os.path.join(self.dir, "archive.bin")
        with open(path, "wb") as file:
            file.write(data)
        result = run([*args, path] if path not in args else args)
        self.assertEqual(output_lines(result), lines)
        self.assertEqual(result.stderr, b"".join(message(path, text) for text in messages))
        self.assertEqual(result.returncode, status)

    def test_a_crafted_header_in_a_stub_hides_nothing(self):
        # Its size runs exactly to the 51st real header: it would take the
        # fifty before it for its data.
        real = zipfile_bytes(REAL)
        real_at = len(STUB) + 30 + len("README.txt")
        size = real_at + header_offsets(real)[50] - real_at
        crafted = STUB + local_header("README.txt", size, 123456, STAMP[:5]) + real
        for args in (["-r", "-s"], ["-s"]):
            with self.subTest(args=args):
                self.check(args, crafted, REAL_LINES, [skipped(real_at)], 0)

    def test_an_archive_in_the_stub_is_still_found(self):
        carried = zipfile_bytes([("stub-a.txt", b"a"), ("stub-b.txt", b"bb")])
        front = b"#!/bin/sh\n" + carried + b"\n# the payload follows\n"
        carried_lines = [entry_line("stub-a.txt", 1, STAMP), entry_line("stub-b.txt", 2, STAMP)]
        data = front + zipfile_bytes(REAL)
        self.check(["-r", "-s"], data, carried_lines + REAL_LINES,
                   [skipped(10), f"another archive at offset {len(front)}"], 0)
        # Without -r the directory's archive alone, from its first header.
        self.check(["-s"], data, REAL_LINES, [skipped(len(front))], 0)

    def test_damage_is_passed_at_the_next_listed_header(self):
        # The header after the damage has a method no plausible header has:
        # only the directory can say it is one.
        entries = [Entry(f"e{n:02}.txt", b"data %d" % n, when=WHEN) for n in range(20)]
        entries[11].local.method = entries[11].central.method = 77
        built = build(entries)
        data = bytearray(built.data)
        data[built.offsets[10]:built.offsets[10] + 4] = b"JUNK"
        lines = [entry_line(entry.local.name, len(entry.data), WHEN)
                 for n, entry in enumerate(entries) if n != 10]
        damage = (f"invalid signature! at offset {built.offsets[10]}; skipped "
                  f"{built.offsets[11] - built.offsets[10]} bytes")
        self.check(["-r", "-s"], bytes(data), lines, [damage], 2)
        # On a stream there is no directory to ask: the search passes it.
        result = run(["-r", "-s", "-"], input=bytes(data))
        self.assertNotIn(entry_line("e11.txt", 7, WHEN), output_lines(result))
        self.assertEqual(len(output_lines(result)), 18)


def json_entries(result):
    return [item for item in map(json.loads, output_lines(result)) if item["type"] == "entry"]


class Modes(unittest.TestCase):
    maxDiff = None

    def archive(self, made_by=3 << 8 | 20):
        entries = [Entry("plain.txt", b"text", when=WHEN), Entry("tool", b"#!", when=WHEN),
                   Entry("link", b"plain.txt", when=WHEN), Entry("dir/", b"", when=WHEN)]
        for entry, mode in zip(entries, (0o100644, 0o100755, 0o120777, 0o40750)):
            entry.attributes = mode << 16
            entry.made_by = made_by
        return entries

    def modes(self, args, data):
        path = os.path.join(scratch_dir(), "modes.zip")
        with open(path, "wb") as file:
            file.write(data)
        result = run(["--json", *args, path])
        self.assertIn(result.returncode, (0, 2), result.stderr)
        return [(item["name"], item.get("mode"), item.get("symlink")) for item in
                json_entries(result)]

    def test_modes_where_the_directory_was_read(self):
        want = [("plain.txt", "0644", None), ("tool", "0755", None), ("link", "0777", True),
                ("dir/", "0750", None)]
        behind_a_stub = build(self.archive(), prefix=STUB).data
        self.assertEqual(self.modes([], behind_a_stub), want)
        self.assertEqual(self.modes(["-r"], build(self.archive()).data), want)

    def test_no_modes_where_it_was_not(self):
        plain = build(self.archive()).data
        none = [("plain.txt", None, None), ("tool", None, None), ("link", None, None),
                ("dir/", None, None)]
        self.assertEqual(self.modes([], plain), none)
        # An MS-DOS system wrote it: its attributes hold no mode.
        self.assertEqual(self.modes(["-r"], build(self.archive(made_by=20)).data), none)
        # A stream's directory comes after its entries.
        result = run(["--json", "-r", "-"], input=plain)
        self.assertEqual([item.get("mode") for item in json_entries(result)], [None] * 4)


if __name__ == "__main__":
    unittest.main(verbosity=2)
