"""Nested archives with -R: wars of stored and deflated jars, trees three
levels deep, data descriptors, damage inside, methods that are not opened,
a quine (an archive that inflates to itself) and a chain past the depth
limit, the budget of inflated bytes against bombs, streams. The archives are
made here with python's zipfile, and byte by byte where zipfile cannot make
the case; the lines expected come from the trees put into them."""
import io
import json
import os
import struct
import subprocess
import unittest
import zipfile
import zlib

from zipcheck import (NAME_COLUMNS, NAME_LIMIT, Unseekable, closing, local_header, long_line,
                      message, output_lines, run, scratch_dir, shown_name, size_column, stored,
                      year_text)

WHEN = (2018, 6, 7, 8, 9, 10)
STORED, DEFLATED = zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED
DEPTH_LIMIT = 16


class Node:
    """An entry of a tree: `content` is its data, or a list of Nodes that
    make the archive it holds, written with `method`."""

    def __init__(self, name, content, method=DEFLATED, streamed=False):
        self.name, self.content, self.method, self.streamed = name, content, method, streamed

    def data(self):
        if isinstance(self.content, bytes):
            return self.content
        return archive(self.content, self.streamed)


def archive(nodes, streamed=False):
    """The archive of `nodes`, into a sink zipfile cannot seek in when
    `streamed` (every entry then has its sizes in a data descriptor)."""
    target = Unseekable() if streamed else io.BytesIO()
    with zipfile.ZipFile(target, "w") as writer:
        for node in nodes:
            info = zipfile.ZipInfo(node.name, WHEN)
            info.compress_type = node.method
            with writer.open(info, "w") as entry:
                entry.write(node.data())
    return bytes(target.data) if streamed else target.getvalue()


def entries_of(nodes, prefix="", depth=0):
    """(depth, path prefix, own name, size) of every entry -R lists, in
    order: each entry, then the entries of the archive it holds."""
    for node in nodes:
        yield depth, prefix, node.name, len(node.data())
        if not isinstance(node.content, bytes):
            yield from entries_of(node.content, prefix + node.name + "!/", depth + 1)


def short_line(depth, name, size, when=WHEN):
    """The 38-column line: the own name one blank further in per level."""
    indent = min(depth, NAME_COLUMNS)
    shown, used = shown_name(name, NAME_COLUMNS - indent, NAME_LIMIT)
    year, month, day, hour, minute = when[:5]
    tail = f"{size_column(size)} {month:02}/{day:02}/{year_text(year)} {hour:02}:{minute:02}"
    return b" " * indent + shown + b" " * (NAME_COLUMNS - indent - used) + tail.encode()


def short_lines(nodes):
    return [short_line(depth, name, size) for depth, _, name, size in entries_of(nodes)]


def long_lines(nodes):
    return [long_line(prefix + name, size, WHEN) for _, prefix, name, size in entries_of(nodes)]


# ------------------------------------------------------------------ a quine

LENGTH_BASE = [3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67, 83,
               99, 115, 131, 163, 195, 227, 258]
LENGTH_EXTRA = [0] * 8 + [1] * 4 + [2] * 4 + [3] * 4 + [4] * 4 + [5] * 4 + [0]
DISTANCE_BASE = [1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769]
DISTANCE_EXTRA = [0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8]
CODE = 10  # the length of every instruction of the quine but its last


class Bits:
    """A deflate bit stream: fields from the low bit, Huffman codes from
    the high bit."""

    def __init__(self):
        self.bits = []

    def put(self, value, count):
        self.bits += [(value >> k) & 1 for k in range(count)]

    def code(self, value, count):
        self.bits += [(value >> k) & 1 for k in reversed(range(count))]

    def symbol(self, value):  # of the fixed literal/length code
        if value < 144:
            self.code(0x30 + value, 8)
        elif value < 256:
            self.code(0x190 + value - 144, 9)
        elif value < 280:
            self.code(value - 256, 7)
        else:
            self.code(0xC0 + value - 280, 8)

    def copy(self, length, distance):
        k = max(i for i, base in enumerate(LENGTH_BASE) if base <= length)
        self.symbol(257 + k)
        self.put(length - LENGTH_BASE[k], LENGTH_EXTRA[k])
        k = max(i for i, base in enumerate(DISTANCE_BASE) if base <= distance)
        self.code(k, 5)
        self.put(distance - DISTANCE_BASE[k], DISTANCE_EXTRA[k])

    def bytes(self):
        self.bits += [0] * (-len(self.bits) % 8)
        return bytes(sum(bit << k for k, bit in enumerate(self.bits[i:i + 8]))
                     for i in range(0, len(self.bits), 8))


def literal(count):
    """Deflate's "print the next `count` bytes", CODE bytes long: an empty
    stored block, then the header of one of `count` bytes."""
    return b"\0\0\0\xff\xff\0" + struct.pack("<HH", count, count ^ 0xFFFF)


def repeat(count, final=False):
    """Deflate's "repeat the last `count` bytes": a fixed block of one or two
    copies `count` back; but for the final one, brought to CODE bytes by
    empty fixed blocks and ended by an empty stored block."""
    splits = [(count,)] + [(first, count - first) for first in range(3, count - 2)]
    for parts in splits:
        for empty_blocks in range(3):
            bits = Bits()
            bits.put(1 if final else 0, 1)
            bits.put(1, 2)
            for part in parts:
                bits.copy(part, count)
            bits.symbol(256)
            if final:
                return bits.bytes()
            for _ in range(empty_blocks):
                bits.put(2, 3)
                bits.symbol(256)
            bits.put(0, 3)
            head = bits.bytes()
            if len(head) + 4 == CODE:
                return head + b"\0\0\xff\xff"
    raise ValueError(count)


def quine_stream(prefix, suffix):
    """A raw deflate stream that inflates to prefix + itself + suffix (the
    construction of R. Cox's "Zip Files All The Way Down", with
    instructions of one length)."""
    p, s = len(prefix), len(suffix)
    last = repeat(s + 16, True)
    while len(repeat(s + len(last), True)) != len(last):
        last = repeat(s + len(last), True)
    last = repeat(s + len(last), True)
    L, R, U, tail = literal, repeat, CODE, s + len(last)
    return b"".join([
        L(p + U), prefix, L(p + U), R(p + U), L(U), R(p + U), L(U), L(U),
        L(4 * U), R(p + U), L(U), L(U), L(4 * U), R(4 * U),
        L(4 * U), R(4 * U), L(4 * U), R(4 * U), L(4 * U), R(4 * U),
        L(4 * U), R(4 * U), L(U), L(tail), L(0), R(4 * U),
        L(U), L(tail), L(0), L(tail), last, suffix, last])


def quine_zip(name=b"r.zip"):
    """An archive whose one entry, deflated, is the archive itself, with the
    CRC-32 of itself in its headers."""
    def build(compressed, crc):
        total = 30 + len(name) + compressed + 46 + len(name) + 22
        head = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x5021, crc, compressed,
                           total, len(name), 0) + name
        central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x5021, crc,
                              compressed, total, len(name), 0, 0, 0, 0, 0, 0) + name
        end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central),
                          30 + len(name) + compressed, 0)
        return head + quine_stream(head, central + end) + central + end
    length = len(quine_stream(*[bytes(30 + len(name)), bytes(46 + len(name) + 22)]))

    # The CRC-32 of the archive, as a function of the CRC written in it, is
    # affine over GF(2): solve crc32(archive(x)) = x bit by bit.
    def miss(crc):
        return zlib.crc32(build(length, crc)) ^ crc
    base = miss(0)
    rows = [(miss(1 << bit) ^ base, 1 << bit) for bit in range(32)]
    solution, target = 0, base
    for bit in range(32):
        pivot = next((row for row in rows if row[0] >> bit & 1), None)
        if pivot is None:
            continue
        rows = [(row[0] ^ pivot[0], row[1] ^ pivot[1]) if row is not pivot and row[0] >> bit & 1
                else row for row in rows if row is not pivot]
        if target >> bit & 1:
            target ^= pivot[0]
            solution ^= pivot[1]
    return build(length, solution)


# ----------------------------------------------------------------- the tests

class Nested(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.dir = scratch_dir()

    def write(self, name, data):
        with open(os.path.join(self.dir, name), "wb") as file:
            file.write(data)
        return name

    def listing(self, args, input=None):
        result = run(args, cwd=self.dir, input=input)
        return output_lines(result), result.stderr, result.returncode

    def assert_listed(self, nodes, path, args=(), messages=b"", status=0):
        """Both forms, and the short one through a pipe as well."""
        lines, errors, code = self.listing(["-R", "-s", *args, path])
        self.assertEqual((lines, errors, code), (short_lines(nodes), messages, status))
        lines, errors, code = self.listing(["-R", "-l", *args, path])
        self.assertEqual((lines, errors, code), (long_lines(nodes), messages, status))

    def test_the_quine_inflates_to_itself(self):
        data = quine_zip()
        start = 30 + 5
        length = struct.unpack("<I", data[18:22])[0]
        self.assertEqual(zlib.decompress(data[start:start + length], -15), data)
        with zipfile.ZipFile(io.BytesIO(data)) as check:
            self.assertEqual(check.read("r.zip"), data)

    def test_a_war_with_a_stored_and_a_deflated_jar(self):
        lib = [Node("org/x/Lookup.class", b"\xca\xfe\xba\xbe" * 50),
               Node("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\n")]
        war = [Node("index.html", b"<html></html>\n" * 20),
               Node("WEB-INF/lib/stored.jar", lib, STORED),
               Node("WEB-INF/lib/deflated.jar", lib, DEFLATED),
               Node("WEB-INF/web.xml", b"<web-app/>\n")]
        path = self.write("app.war", archive(war))
        self.assert_listed(war, path)
        # Through a pipe the same, read as it passes.
        with open(os.path.join(self.dir, path), "rb") as file:
            piped = self.listing(["-R", "-l", "-"], input=file.read())
        self.assertEqual(piped, (long_lines(war), b"", 0))
        # Without -R, the top level alone.
        self.assertEqual(self.listing(["-s", path]), (short_lines(war)[:2] + short_lines(war)[4:5] +
                                                short_lines(war)[7:], b"", 0))

    def test_three_levels_deep(self):
        jar = [Node("a/B.class", b"b" * 300), Node("a/C.class", b"c" * 200, STORED)]
        war = [Node("WEB-INF/lib/c.jar", jar, DEFLATED), Node("WEB-INF/web.xml", b"<x/>")]
        ear = [Node("META-INF/application.xml", b"<application/>"),
               Node("b.war", war, STORED), Node("d.war", war, DEFLATED), Node("z.txt", b"z")]
        path = self.write("a.ear", archive(ear))
        self.assert_listed(ear, path)
        depths = [depth for depth, *_ in entries_of(ear)]
        self.assertEqual(max(depths), 2)

    def test_data_descriptors(self):
        lib = [Node("org/x/Lookup.class", b"\xca\xfe" * 300)]
        for method in (DEFLATED, STORED):
            with self.subTest(method=method):
                war = [Node("lib/a.jar", lib, method, streamed=True), Node("b.txt", b"b" * 99)]
                data = archive(war, streamed=True)
                self.assertTrue(struct.unpack("<H", data[6:8])[0] & 8)
                path = self.write(f"streamed-{method}.war", data)
                # In a file the descriptor gives the sizes, and the data is
                # read again in place.
                self.assert_listed(war, path)
                lines, errors, code = self.listing(["-R", "-l", "-"], input=data)
                expected = long_lines(war)
                # In a stream the line of a jar opened waits, with the lines
                # of its entries, for its descriptor; a stored archive of
                # unknown length is not opened.
                if method == STORED:
                    del expected[1]
                    note = message("-!/lib/a.jar",
                                   "nested archive not listed: its size is unknown in a stream")
                else:
                    note = b""
                self.assertEqual((lines, errors, code), (expected, note, 0))

    def test_damage_in_the_middle(self):
        inner = bytearray(archive([Node(f"e{n}.txt", b"%d" % n * 40, STORED) for n in range(3)]))
        second = inner.index(b"PK\3\4", 4)
        inner[second:second + 4] = b"XXXX"
        war = archive([Node("a.txt", b"a"), Node("lib/bad.jar", bytes(inner), STORED),
                       Node("lib/bad2.jar", bytes(inner), DEFLATED), Node("z.txt", b"z")])
        path = self.write("app.war", war)
        lines, errors, code = self.listing(["-R", "-l", path])
        size = len(inner)
        self.assertEqual(lines, [long_line("a.txt", 1, WHEN), long_line("lib/bad.jar", size, WHEN),
                                 long_line("lib/bad.jar!/e0.txt", 40, WHEN),
                                 long_line("lib/bad2.jar", size, WHEN),
                                 long_line("lib/bad2.jar!/e0.txt", 40, WHEN),
                                 long_line("z.txt", 1, WHEN)])
        self.assertEqual(errors, message("app.war!/lib/bad.jar", "invalid signature!") +
                         message("app.war!/lib/bad2.jar", "invalid signature!"))
        self.assertEqual(code, 2)
        # With -r the walk inside goes on past the damage, as at the top.
        lines, errors, code = self.listing(["-R", "-r", "-l", path])
        self.assertIn(long_line("lib/bad.jar!/e2.txt", 40, WHEN), lines)
        self.assertIn(long_line("lib/bad2.jar!/e2.txt", 40, WHEN), lines)
        self.assertEqual(code, 2)

    def test_archives_are_known_by_their_first_bytes(self):
        lib = [Node("x.class", b"x" * 10)]
        stub = b"#!/bin/sh\nexec java -jar $0\n" + archive(lib)
        short = b"PK\3\4 but no more"
        war = [Node("lib/stub.jar", stub, STORED), Node("lib/plain.jar", b"not an archive"),
               Node("data.bin", lib, STORED), Node("notes.txt", short)]
        path = self.write("app.war", archive(war))
        lines, errors, code = self.listing(["-R", "-s", path])
        self.assertEqual((errors, code), (b"", 0))
        self.assertEqual(lines, [short_line(0, "lib/stub.jar", len(stub)),
                                 short_line(0, "lib/plain.jar", 14),
                                 short_line(0, "data.bin", len(archive(lib))),
                                 short_line(1, "x.class", 10),
                                 short_line(0, "notes.txt", len(short))])

    def test_methods_that_are_not_opened(self):
        lib = archive([Node("x.class", b"x" * 100)])
        war = archive([Node("lib/a.jar", lib, zipfile.ZIP_BZIP2),
                       Node("lib/b.WAR", lib, zipfile.ZIP_LZMA),
                       Node("notes.txt", lib, zipfile.ZIP_BZIP2)])
        # Methods zipfile does not write, and the encryption flag, by hand.
        by_hand = b"".join(local_header(name, len(lib), len(lib), WHEN, flags=flags,
                                        method=method) + lib
                           for name, method, flags in (("c.zip", 93, 0), ("d.apk", 77, 0),
                                                       ("e.jar", 8, 1), ("f.whl", 99, 1),
                                                       ("g.ear", 0, 1)))
        paths = [self.write("app.war", war), self.write("hand.zip", by_hand + closing(5))]
        lines, errors, code = self.listing(["-R", "-s", *paths])
        self.assertEqual(len(lines), 8)
        self.assertEqual(errors, b"".join(message(path, "nested archive not listed: " + text)
                                          for path, text in (
                                              ("app.war!/lib/a.jar", "BZip2"),
                                              ("app.war!/lib/b.WAR", "LZMA"),
                                              ("hand.zip!/c.zip", "Zstd"),
                                              ("hand.zip!/d.apk", "Unk:077"),
                                              ("hand.zip!/e.jar", "encrypted"),
                                              ("hand.zip!/f.whl", "encrypted"),
                                              ("hand.zip!/g.ear", "encrypted"))))
        self.assertEqual(code, 0)

    def test_a_quine_ends_at_the_depth_limit(self):
        path = self.write("r.zip", quine_zip())
        size = os.path.getsize(os.path.join(self.dir, path))
        limit = message("r.zip" + "!/r.zip" * (DEPTH_LIMIT + 1),
                        f"nested listing stopped at depth {DEPTH_LIMIT}")
        expected = [long_line("r.zip!/" * depth + "r.zip", size, (2020, 1, 1, 0, 0))
                    for depth in range(DEPTH_LIMIT + 1)]
        self.assertEqual(self.listing(["-R", "-l", path]), (expected, limit, 2))
        # Each level inflates the archive once: a budget of twice that many
        # copies still ends at the depth, not at the budget.
        budget = 2 * (DEPTH_LIMIT + 1) * size
        self.assertEqual(self.listing(["-R", "-l", f"--nested-limit={budget}", path]),
                         (expected, limit, 2))
        with open(os.path.join(self.dir, path), "rb") as file:
            self.assertEqual(self.listing(["-R", "-l", "-"], input=file.read())[0], expected)

    def test_a_chain_past_the_depth_limit(self):
        nodes = [Node("leaf.txt", b"leaf")]
        for level in range(DEPTH_LIMIT + 4):
            nodes = [Node(f"l{level}.zip", nodes, STORED if level % 2 else DEFLATED),
                     Node("f.txt", b"%d" % level)]
        path = self.write("chain.zip", archive(nodes))
        listed = [entry for entry in entries_of(nodes) if entry[0] <= DEPTH_LIMIT]
        deepest = [prefix + name for depth, prefix, name, _ in listed
                   if depth == DEPTH_LIMIT and name.endswith(".zip")]
        lines, errors, code = self.listing(["-R", "-l", path])
        self.assertEqual(lines, [long_line(prefix + name, size, WHEN)
                                 for _, prefix, name, size in listed])
        self.assertEqual(errors, message("chain.zip!/" + deepest[0],
                                         f"nested listing stopped at depth {DEPTH_LIMIT}"))
        self.assertEqual(code, 2)

    def test_the_budget_of_inflated_bytes(self):
        big = [Node("big.bin", bytes(1 << 20), STORED), Node("after-big.txt", b"ab")]
        war = [Node("lib/big.jar", big, DEFLATED), Node("lib/small.jar", [Node("s", b"s")]),
               Node("z.txt", b"z")]
        small = [Node("lib/small.jar", [Node("s", b"s")]), Node("y.txt", b"y")]
        paths = [self.write("big.war", archive(war)), self.write("small.war", archive(small))]
        lines, errors, code = self.listing(["-R", "-s", "--nested-limit=64K", *paths])
        # Past the budget the big jar's walk stops, and nothing more in that
        # archive is opened; the next archive has a budget of its own.
        self.assertEqual(lines, [short_line(0, "lib/big.jar", len(Node("", big).data())),
                                 short_line(1, "big.bin", 1 << 20),
                                 short_line(0, "lib/small.jar", len(Node("", [Node("s", b"s")])
                                                                    .data())),
                                 short_line(0, "z.txt", 1)] + short_lines(small))
        self.assertEqual(errors, message("big.war!/lib/big.jar",
                                         "nested listing stopped after 64 KiB inflated"))
        self.assertEqual(code, 2)
        # The default budget of 4 GiB lists it all.
        self.assertEqual(self.listing(["-R", "-s", paths[0]]), (short_lines(war), b"", 0))

    def test_overlap_bombs_stay_small(self):
        # Overlapping files in one deflate stream (each file's data quotes
        # the next file's header in a stored block and runs on into that
        # file's data): the walk opens the first, finds no archive in the
        # next, and skips on.
        kernel = zlib.compressobj(9, zlib.DEFLATED, -15)
        body = kernel.compress(bytes(32 << 20)) + kernel.flush()
        size = 32 << 20
        for n in reversed(range(10)):
            head = local_header(f"{n}.bin", len(body), size, WHEN, method=8)
            if n == 0:
                break
            body = b"\0" + struct.pack("<HH", len(head), len(head) ^ 0xFFFF) + head + body
            size += len(head)
        bomb = head + body + closing(1)
        path = self.write("bomb.war", archive([Node("lib/bomb.jar", bomb, STORED),
                                               Node("lib/bomb2.jar", bomb, DEFLATED),
                                               Node("after.txt", b"after")]))
        lines, errors, code = self.listing(["-R", "-l", "--nested-limit=1M", path])
        self.assertEqual(lines[-1], long_line("after.txt", 5, WHEN))
        self.assertEqual(errors, message("bomb.war!/lib/bomb.jar!/0.bin", "invalid signature!") +
                         message("bomb.war!/lib/bomb2.jar!/0.bin", "invalid signature!"))
        self.assertEqual(code, 2)
        # Gigabytes of zeros behind a stored header, deflated: passing over
        # them inflates them, and the budget ends that.
        zeros = zlib.compressobj(9, zlib.DEFLATED, -15)
        header = local_header("zeros.bin", 0xFFFFFFF0, 0xFFFFFFF0, WHEN)
        data = zeros.compress(header) + zeros.compress(bytes(64 << 20)) + zeros.flush()
        path = self.write("zeros.war", local_header("lib/zeros.jar", len(data), 0xFFFFFFFF, WHEN,
                                                    method=8) + data + stored("z", b"z", WHEN) +
                          closing(2))
        lines, errors, code = self.listing(["-R", "-s", "--nested-limit=1M", path])
        self.assertEqual(len(lines), 3)
        self.assertEqual(errors, message("zeros.war!/lib/zeros.jar",
                                         "nested listing stopped after 1 MiB inflated"))
        self.assertEqual(code, 2)

    def test_the_nested_limit_option(self):
        path = self.write("a.war", archive([Node("a.jar", [Node("x", b"x")])]))
        for value in ("200", "64K", "2m", "1G", "0k"):
            with self.subTest(value=value):
                lines, errors, code = self.listing(["-R", f"--nested-limit={value}", path])
                self.assertEqual((len(lines), code), (1 if value == "0k" else 2,
                                                      2 if value == "0k" else 0))
        lines, errors, code = self.listing(["-R", "--nested-limit", "1M", path])
        self.assertEqual((len(lines), errors, code), (2, b"", 0))
        for value in ("", "abc", "12X", "K", "-1", "18446744073709551616", "17179869184G"):
            with self.subTest(value=value):
                lines, errors, code = self.listing([f"--nested-limit={value}", path])
                self.assertEqual((lines, code), ([], 2))
                self.assertTrue(errors.startswith(
                    b"zipshow: invalid size for --nested-limit: " + value.encode() + b"\n"),
                    errors)


def offsets_of(nodes):
    """Each entry's local header offset within its container's data, by whole
    path, as zipfile finds them."""
    found = {}

    def walk(data, prefix):
        with zipfile.ZipFile(io.BytesIO(data)) as reader:
            for info in reader.infolist():
                found[prefix + info.filename] = info.header_offset
                inner = reader.read(info)
                if inner.startswith(b"PK\3\4"):
                    walk(inner, prefix + info.filename + "!/")
    walk(archive(nodes), "")
    return found


EAR = [Node("META-INF/application.xml", b"<application/>"),
       Node("web.war", [Node("WEB-INF/web.xml", b"<web-app/>"),
                        Node("WEB-INF/lib/log.jar", [Node("org/x/Lookup.class", b"\xca\xfe" * 99),
                                                     Node("org/x/Other.class", b"\xca\xfe" * 9)],
                             DEFLATED),
                        Node("WEB-INF/lib/util.jar", [Node("org/y/Lookup.class", b"y" * 7)],
                             STORED)], STORED),
       Node("z/Lookup.class", b"top")]


class NestedForms(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.dir = scratch_dir()
        with open(os.path.join(self.dir, "app.ear"), "wb") as file:
            file.write(archive(EAR))

    def listing(self, *args):
        result = run(["-R", *args, "app.ear"], cwd=self.dir)
        return output_lines(result), result.stderr, result.returncode

    def test_filters_match_the_whole_path(self):
        entries = list(entries_of(EAR))

        def long_of(keep):
            return [long_line(prefix + name, size, WHEN) for depth, prefix, name, size in entries
                    if keep(prefix + name, depth)]
        # The containers match nothing and are opened all the same.
        self.assertEqual(self.listing("-i", "*Lookup.class"),
                         (long_of(lambda path, _: path.endswith("Lookup.class")), b"", 0))
        self.assertEqual(self.listing("-i", "*/log.jar!/*"),
                         (long_of(lambda path, _: "/log.jar!/" in path), b"", 0))
        self.assertEqual(self.listing("-s", "-i", "*Lookup.class"),
                         ([short_line(depth, name, size) for depth, prefix, name, size in entries
                           if name.endswith("Lookup.class")], b"", 0))
        # Left out, the archives' own lines go; their entries stay.
        self.assertEqual(self.listing("-x", "*.jar", "-x", "*.war"),
                         (long_of(lambda path, _: not path.endswith((".jar", ".war"))), b"", 0))

    def test_json_names_containers_depths_and_offsets(self):
        lines, errors, code = self.listing("--json")
        self.assertEqual((errors, code), (b"", 0))
        objects = [json.loads(line) for line in lines]
        entries = [value for value in objects if value["type"] == "entry"]
        offsets = offsets_of(EAR)
        expected = []
        for depth, prefix, name, size in entries_of(EAR):
            containers = prefix.split("!/")[:-1]
            expected.append({"archive": "app.ear", "name": prefix + name, "size": size,
                             "container": containers, "depth": depth,
                             "offset": offsets[prefix + name]})
        self.assertEqual([{key: value[key] for key in expected[0]} for value in entries],
                         expected)
        self.assertEqual(list(entries[-1])[-2:], ["container", "depth"])
        self.assertEqual(objects[-1]["entries"], len(entries))

    def test_verbose_lines_end_with_the_whole_path(self):
        lines, errors, code = self.listing("-v")
        self.assertEqual((errors, code), (b"", 0))
        paths = [prefix + name for _, prefix, name, _ in entries_of(EAR)]
        self.assertEqual(len(lines), len(paths) + 1)
        for line, path in zip(lines, paths):
            self.assertTrue(line.endswith(b" " + path.encode()), (line, path))
        # The totals are of the lines listed, nested ones among them.
        self.assertIn(f"{len(paths)} entries".encode(), lines[-1])


if __name__ == "__main__":
    unittest.main()
