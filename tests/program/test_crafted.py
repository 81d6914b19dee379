"""Archives built byte by byte for what no writer makes on demand: a data
descriptor without signature, an entry over 4 GiB declared in a Zip64 record,
streamed data holding a false descriptor, a split marker, an archive cut off
in a streamed entry; and damaged or foreign files, which must give the
entries before the damage, one message naming the file and status 2.
Expected lines come from the bytes each test wrote."""
import os
import struct
import unittest
import zlib

from zipcheck import RECOVER_HINT, entry_line, message, output_lines, run, scratch_dir

LOCAL = 0x04034B50
CENTRAL = 0x02014B50
END = 0x06054B50
DESCRIPTOR = 0x08074B50
STREAMED = 0x0008
IN_ZIP64 = 0xFFFFFFFF
WHEN = (2019, 11, 5, 17, 42)


def dos_date(year, month, day):
    return ((year - 1980) << 9) | (month << 5) | day


def dos_time(hour, minute):
    return (hour << 11) | (minute << 5)


def local_header(name, compressed=0, uncompressed=0, flags=0, extra=b"", when=WHEN,
                 name_length=None):
    year, month, day, hour, minute = when
    return struct.pack("<IHHHHHIIIHH", LOCAL, 20, flags, 0, dos_time(hour, minute),
                       dos_date(year, month, day), 0x1234ABCD, compressed, uncompressed,
                       len(name) if name_length is None else name_length,
                       len(extra)) + name + extra


def stored(name, data, when=WHEN):
    return local_header(name, len(data), len(data), when=when) + data


def zip64_record(*values):
    return struct.pack("<HH", 1, 8 * len(values)) + b"".join(struct.pack("<Q", v) for v in values)


def descriptor(compressed, uncompressed, signed=True, wide=False):
    sizes = struct.pack("<QQ" if wide else "<II", compressed, uncompressed)
    return (struct.pack("<I", DESCRIPTOR) if signed else b"") + struct.pack("<I", 0) + sizes


def central_directory(*names):
    """Records of the names alone, and an end record that counts them."""
    records = b"".join(struct.pack("<I", CENTRAL) + bytes(24) + struct.pack("<H", len(name)) +
                       bytes(16) + name for name in names)
    return records + struct.pack("<IHHHHIIH", END, 0, 0, len(names), len(names), len(records),
                                 0, 0)


def data_of(size, seed=7):
    """Bytes without any "P", so that no record signature hides in them."""
    return bytes(0x61 + (seed * i) % 26 for i in range(size))


CUT_OFF = "cut off before its central directory"
NOT_ARCHIVE = "not a ZIP archive"
INVALID = "invalid signature!"


class Crafted(unittest.TestCase):
    def setUp(self):
        self.dir = scratch_dir()

    def write(self, name, content):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as out:
            out.write(content)
        return path

    def assert_listing(self, path, lines, problem=None, hint=False):
        """The lines, and the one message about the file that `problem`
        names with status 2 (and, with `hint`, the hint to -r), or none and
        status 0."""
        result = run(["-s", path])
        self.assertEqual(output_lines(result), lines)
        if problem is None:
            self.assertEqual((result.returncode, result.stderr), (0, b""))
        else:
            messages = message(path, problem) + (message(path, RECOVER_HINT) if hint else b"")
            self.assertEqual((result.returncode, result.stderr), (2, messages))

    def test_descriptor_without_signature(self):
        data = data_of(1000)
        archive = (local_header(b"bare.txt", flags=STREAMED) + data +
                   descriptor(len(data), 123456, signed=False) + stored(b"next", b"abc") +
                   central_directory(b"bare.txt", b"next"))
        self.assert_listing(self.write("bare.zip", archive),
                            [entry_line("bare.txt", 123456, WHEN), entry_line("next", 3, WHEN)])

    def test_entry_over_4_gib_in_a_zip64_record(self):
        # A sparse file: the 5 GiB of stored data are a hole, never written.
        size = 5 * 2**30 + 123
        path = os.path.join(self.dir, "huge.zip")
        with open(path, "wb") as out:
            out.write(local_header(b"huge.iso", IN_ZIP64, IN_ZIP64,
                                   extra=zip64_record(size, size)))
            out.seek(size, os.SEEK_CUR)
            out.write(stored(b"after", b"1234") + central_directory(b"huge.iso", b"after"))
        # Only the size goes to Zip64 here: the data is 10 bytes long.
        small = local_header(b"declared", 10, IN_ZIP64, extra=zip64_record(size)) + data_of(10)
        self.assert_listing(path, [entry_line("huge.iso", size, WHEN),
                                   entry_line("after", 4, WHEN)])
        self.assert_listing(self.write("declared.zip", small + central_directory(b"declared")),
                            [entry_line("declared", size, WHEN)])

    def test_the_largest_extra_field(self):
        # 65,535 bytes of extra field, all of it read: a filler record, then
        # a Unicode path record at its very end, whose name is the one shown.
        # The next entry starts right after the data that follows.
        header_name = b"old-name.txt"
        text = "\u00fcber-65535.txt".encode()
        unicode_path = struct.pack("<HHBI", 0x7075, 5 + len(text), 1,
                                   zlib.crc32(header_name)) + text
        filler = 0xFFFF - 4 - len(unicode_path)
        extra = struct.pack("<HH", 0xCAFE, filler) + data_of(filler, seed=5) + unicode_path
        self.assertEqual(len(extra), 0xFFFF)
        data = data_of(300, seed=11)
        archive = (local_header(header_name, len(data), len(data), extra=extra) + data +
                   stored(b"second.txt", b"12345") +
                   central_directory(header_name, b"second.txt"))
        path = self.write("largest-extra.zip", archive)
        lines = [entry_line(text, 300, WHEN), entry_line("second.txt", 5, WHEN)]
        self.assert_listing(path, lines)
        result = run(["-s", "-"], input=archive)
        self.assertEqual((output_lines(result), result.returncode, result.stderr),
                         (lines, 0, b""))

    def test_streamed_data_holding_a_false_descriptor(self):
        data = data_of(500) + descriptor(3, 4) + b"PK\x03\x04" + data_of(500, seed=3)
        archive = (local_header(b"tricky.bin", flags=STREAMED) + data +
                   descriptor(len(data), len(data)) + stored(b"after", b"xyz") +
                   central_directory(b"tricky.bin", b"after"))
        self.assert_listing(self.write("tricky.zip", archive),
                            [entry_line("tricky.bin", len(data), WHEN),
                             entry_line("after", 3, WHEN)])

    def test_split_marker_in_front(self):
        for marker in (0x08074B50, 0x30304B50):
            with self.subTest(marker=hex(marker)):
                archive = (struct.pack("<I", marker) + stored(b"part1", b"12") +
                           stored(b"part2", b"345") + central_directory(b"part1", b"part2"))
                self.assert_listing(self.write("split.zip", archive),
                                    [entry_line("part1", 2, WHEN), entry_line("part2", 3, WHEN)])

    def test_cut_off_in_a_streamed_entry(self):
        # The header's size stands when the descriptor never comes; a size of
        # 0 there was never known, and shows as "?".
        for claimed, shown in ((80000, 80000), (0, None)):
            with self.subTest(claimed=claimed):
                archive = (stored(b"whole", b"abcd") +
                           local_header(b"cut.bin", 0, claimed, flags=STREAMED) + data_of(40000))
                self.assert_listing(self.write("cut.zip", archive),
                                    [entry_line("whole", 4, WHEN),
                                     entry_line("cut.bin", shown, WHEN)], CUT_OFF)
        self.assertIn(b"        ? ", entry_line("cut.bin", None, WHEN))

    def test_damaged_entries_are_reported(self):
        extra_cut = local_header(b"extra-cut", extra=bytes(40))[:-30]
        cases = [
            ("name past the end", local_header(b"short", name_length=300),
             [entry_line("short", 0, WHEN)], CUT_OFF),
            ("extra past the end", extra_cut, [entry_line("extra-cut", 0, WHEN)], CUT_OFF),
            ("data far past the end",
             local_header(b"far", 0xFFFFFFF0, 77) + data_of(100) + stored(b"lost", b"1"),
             [entry_line("far", 77, WHEN)], CUT_OFF),
            ("Zip64 sizes of 2^63 and more",
             local_header(b"wrapped", IN_ZIP64, IN_ZIP64,
                          extra=zip64_record(2**64 - 1, 2**63 + 40)) +
             data_of(100) + stored(b"lost", b"1"),
             [entry_line("wrapped", 2**64 - 1, WHEN)], CUT_OFF),
            ("header cut after the first", stored(b"one", b"1") + local_header(b"two")[:20],
             [entry_line("one", 1, WHEN)], CUT_OFF),
            ("no closing record", stored(b"one", b"1") + stored(b"two", b"22"),
             [entry_line("one", 1, WHEN), entry_line("two", 2, WHEN)], CUT_OFF),
            ("empty file", b"", [], NOT_ARCHIVE),
            ("three bytes", b"PK\x03", [], NOT_ARCHIVE),
            ("ten bytes of a header", local_header(b"x")[:10], [], NOT_ARCHIVE),
        ]
        for what, content, lines, problem in cases:
            with self.subTest(what):
                self.assert_listing(self.write("damaged.zip", content), lines, problem)

    def test_odd_names(self):
        longest = b"N" * 65535
        names = [longest, b"nul\0hidden", b"\x01\x1b[2J\x7f\x9b", b"\xff\x80\xe9t\xe9", b""]
        archive = b"".join(stored(name, b"z" * n) for n, name in enumerate(names))
        archive += central_directory(*names)
        expected = [entry_line(name, n, WHEN) for n, name in enumerate(names)]
        self.assert_listing(self.write("names.zip", archive), expected)
        # What the oracle makes of them, spelled out: the name goes on after
        # a NUL, controls are "?", bytes that are no UTF-8 are glyphs.
        self.assertEqual([line[:-24] for line in expected[1:]],
                         [b"nul?hidden    ", "??[2J?\u00a2".encode() + b" " * 7,
                          "\u00a0\u00c7\u0398t\u0398".encode() + b" " * 9, b" " * 14])

    def test_foreign_bytes_give_the_message(self):
        archive = stored(b"inner", b"abc") + central_directory()
        cases = [
            # Its directory, though empty, is one: nothing to add to the message.
            ("program in front of the archive", b"MZ\x90\x00" + bytes(500) + archive, [],
             False),
            ("text file", b"this is not an archive at all\n", [], True),
            ("ten bytes of text", b"0123456789", [], True),
            ("garbage after an entry", stored(b"first", b"1") + b"garbage!" * 4,
             [entry_line("first", 1, WHEN)], False),
        ]
        for what, content, lines, hint in cases:
            with self.subTest(what):
                self.assert_listing(self.write("foreign.zip", content), lines, INVALID, hint)


if __name__ == "__main__":
    unittest.main(verbosity=2)
