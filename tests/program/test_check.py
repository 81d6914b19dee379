"""--check: the local headers against the central directory. Each code has a
fixture made here with its fault written in by hand (central_fixtures
builds both witnesses from facts of their own), and the expected findings
come from the facts put in: names, values, offsets. Archives that real
writers make (zipfile, zip, jar, bsdtar where installed) and the sound
archives the other tests make pass with 0 problems. On a stream the
central records are read as they arrive, after the local headers."""
import json
import os
import shutil
import subprocess
import unittest
import zipfile
import zlib

from central_fixtures import WHEN, Entry, build
from zipcheck import Unseekable, output_lines, run, scratch_dir, zip_bytes

STUB = b"#!/bin/sh\nexec unzip \"$0\"\n" + b"#" * 100 + b"\n"


def finding(path, entry, code, detail):
    return f"{path}: {entry}: {code}: {detail}".encode()


def summary(path, problems, notes, entries):
    return f"{path}: {problems} problems, {notes} notes; {entries} entries checked".encode()


def three():
    return [Entry("a.txt", b"alpha", when=WHEN), Entry("b.txt", b"beta", when=WHEN),
            Entry("c/d.txt", b"delta!", when=WHEN)]


def changed(index, **changes):
    """The three entries, the central record of one changed."""
    entries = three()
    entries[index].central = entries[index].central.copy(**changes)
    return entries


def quoted_overlap():
    """A stored entry whose data holds a whole entry of its own: the walk
    passes over it, the directory lists both (the way the bombs that do
    not overlap in the directory nest their files)."""
    inner = Entry("inner.bin", b"inside", when=WHEN)
    from central_fixtures import local_bytes
    hidden = local_bytes(inner.local, inner.data)
    outer = Entry("outer.bin", b"ab" + hidden + b"cd", when=WHEN)
    inner.has_local = False
    built = build([outer, inner])
    # The inner record points into the outer entry's data.
    inner.offset = built.offsets[0] + 30 + len("outer.bin") + 2
    built = build([outer, inner])
    return built, inner.offset


class Codes(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.dir = scratch_dir()

    def check(self, name, data, findings, problems, notes, entries, status=None, stderr=b"",
              stream=False):
        """The findings on the file; with `stream`, the same through a pipe,
        where the records arrive after the local headers."""
        with open(os.path.join(self.dir, name), "wb") as file:
            file.write(data)
        result = run(["-c", name], cwd=self.dir)
        self.assertEqual(output_lines(result),
                         findings + [summary(name, problems, notes, entries)])
        self.assertEqual(result.stderr, stderr)
        self.assertEqual(result.returncode, status if status is not None else
                         4 if problems else 0)
        if stream:
            piped = run(["-c", "-"], input=data)
            prefix = name.encode() + b": "
            self.assertEqual(output_lines(piped),
                             [b"-: " + line[len(prefix):] for line in output_lines(result)])
            self.assertEqual(piped.returncode, result.returncode)

    def test_fields_that_differ(self):
        cases = [
            ("name", changed(1, name="x.txt"), "x.txt", "name-differs",
             'local "b.txt", central "x.txt"'),
            ("size", changed(1, size=99), "b.txt", "size-differs", "local 4, central 99"),
            ("compressed", changed(1, compressed=7), "b.txt", "compressed-differs",
             "local 4, central 7"),
            ("crc", changed(1, crc=0xDEADBEEF), "b.txt", "crc-differs",
             f"local {three()[1].local.crc:08x}, central deadbeef"),
            ("method", changed(1, method=8), "b.txt", "method-differs", "local 0, central 8"),
            ("flags", changed(1, flags=0x0800), "b.txt", "flags-differs",
             "local 0x0000, central 0x0800 (bits 0, 3 and 11)"),
            # Bit 3 alone: the central record says a descriptor follows
            # the data, the local header does not.
            ("descriptor-flag", changed(1, flags=0x0008), "b.txt", "flags-differs",
             "local 0x0000, central 0x0008 (bits 0, 3 and 11)"),
            ("time", changed(1, when=(2021, 6, 15, 10, 30, 46)), "b.txt", "time-differs",
             "local 2021-06-15 10:30:44, central 2021-06-15 10:30:46"),
        ]
        for what, entries, entry, code, detail in cases:
            with self.subTest(what):
                self.check(f"{what}.zip", build(entries).data,
                           [finding(f"{what}.zip", entry, code, detail)], 1, 0, 3, stream=True)

    def test_flag_bits_that_are_not_compared(self):
        # Bits 1 and 2 (the deflate level) and others may differ freely.
        self.check("levels.zip", build(changed(0, flags=0x0006)).data, [], 0, 0, 3)

    def test_a_sound_archive_made_by_hand(self):
        self.check("sound.zip", build(three()).data, [], 0, 0, 3)

    def test_a_hidden_local_entry(self):
        entries = three()
        entries[1].has_central = False
        built = build(entries)
        self.check("hidden.zip", built.data,
                   [finding("hidden.zip", "b.txt", "only-local",
                            f"no central record points at its local header at offset "
                            f"{built.offsets[1]}")], 1, 0, 3, stream=True)

    def test_a_central_record_pointing_nowhere(self):
        entries = three() + [Entry("ghost.txt", b"boo", when=WHEN)]
        entries[3].has_local = False
        entries[3].offset = 3
        self.check("ghost.zip", build(entries).data,
                   [finding("ghost.zip", "ghost.txt", "only-central",
                            "no local header at offset 3")], 1, 0, 4)

    def test_records_past_damage(self):
        entries = three()
        built = build(entries)
        data = bytearray(built.data)
        data[built.offsets[1]:built.offsets[1] + 4] = b"JUNK"
        stderr = b"zipshow: damaged.zip: invalid signature!\n"
        self.check("damaged.zip", bytes(data),
                   [finding("damaged.zip", "b.txt", "only-central",
                            f"no local header at offset {built.offsets[1]}"),
                    finding("damaged.zip", "c/d.txt", "only-central",
                            f"its local header at offset {built.offsets[2]} was not reached by "
                            "the walk"),
                    finding("damaged.zip", "-", "extra-bytes",
                            f"{built.offsets[2] - built.offsets[1]} bytes at offset "
                            f"{built.offsets[1]} between entries")], 3, 0, 3, 2, stderr)

    def test_entries_that_share_their_data(self):
        # Three central records, one local file: the overlap bombs' way.
        kernel = Entry("kernel.bin", b"k" * 40, when=WHEN)
        entries = [kernel]
        for name in ("a", "b", "c"):
            entry = Entry(name, b"k" * 40, when=WHEN)
            entry.has_local = False
            entry.offset = 0
            entries.append(entry)
        kernel.has_central = False
        end = 30 + len("kernel.bin") + 40
        self.check("bomb.zip", build(entries).data,
                   [finding("bomb.zip", "a", "name-differs", 'local "kernel.bin", central "a"')] +
                   [line for name in "bc" for line in (
                       finding("bomb.zip", name, "name-differs",
                               f'local "kernel.bin", central "{name}"'),
                       finding("bomb.zip", name, "overlap",
                               f"{end} bytes at offset 0 shared with the entry at offset 0"))],
                   5, 0, 3, stream=True)

    def test_an_entry_inside_the_data_of_another(self):
        built, inner_offset = quoted_overlap()
        inner_end = inner_offset + 30 + len("inner.bin") + len("inside")
        self.check("nested.zip", built.data,
                   [finding("nested.zip", "inner.bin", "only-central",
                            f"its local header at offset {inner_offset} was not reached by the "
                            "walk"),
                    finding("nested.zip", "inner.bin", "overlap",
                            f"{inner_end - inner_offset} bytes at offset {inner_offset} shared "
                            "with the entry at offset 0")], 2, 0, 2)

    def test_names_twice(self):
        entries = [Entry(name, b"x", when=WHEN) for name in
                   ("same.txt", "README", "same.txt", "readme", "\u00c4pfel", "\u00e4pfel",
                    "\u0414\u043e\u043c", "\u0434\u043e\u043c")]
        for entry in entries[4:]:
            entry.local.flags = entry.central.flags = 0x0800
        built = build(entries)
        self.check("twice.zip", built.data,
                   [finding("twice.zip", "same.txt", "duplicate-name",
                            "also the name of the entry at offset 0"),
                    finding("twice.zip", "readme", "case-duplicate",
                            'differs only in case from "README"'),
                    finding("twice.zip", "\u00e4pfel", "case-duplicate",
                            'differs only in case from "\u00c4pfel"'),
                    finding("twice.zip", "\u0434\u043e\u043c", "case-duplicate",
                            'differs only in case from "\u0414\u043e\u043c"')], 4, 0, 8,
                   stream=True)

    def test_unsafe_names(self):
        cases = [("../../etc/cron.d/x", '".." component'), ("/abs/path", "absolute path"),
                 ("C:\\windows\\x", "drive letter"), ("a\\..\\b", '".." component'),
                 ("back\\slash", "backslash"), ("ctl\x01name", "control character"),
                 ("up/..", '".." component'), ("", "empty name")]
        entries = [Entry(name, b"x", when=WHEN) for name, _ in cases]
        shown = {"ctl\x01name": "ctl?name"}
        self.check("unsafe.zip", build(entries).data,
                   [finding("unsafe.zip", shown.get(name, name), "unsafe-name", reason)
                    for name, reason in cases], len(cases), 0, len(cases), stream=True)

    def test_a_shift_jis_second_byte_is_no_backslash_by_its_hint(self):
        # 表 is 0x95 0x5C in Shift-JIS: read as code page 437 (no -O), the
        # second byte is a backslash, and the finding says what it may be.
        name = b"\x95\x5c.txt"
        data = build([Entry(name, b"x", when=WHEN), Entry("a\\b", b"y", when=WHEN)]).data
        self.check("sjis.zip", data,
                   [finding("sjis.zip", "\u00f2\\.txt", "unsafe-name",
                            "backslash (a Shift-JIS second byte? try -O CP932)"),
                    finding("sjis.zip", "a\\b", "unsafe-name", "backslash")], 2, 0, 2)
        result = run(["-c", "-O", "CP932", "sjis.zip"], cwd=self.dir)
        self.assertEqual(output_lines(result),
                         [finding("sjis.zip", "a\\b", "unsafe-name", "backslash"),
                          summary("sjis.zip", 1, 0, 2)])

    def test_invalid_utf8_that_a_lenient_decoder_reads_as_a_separator(self):
        # C0 AE is an overlong "."; E0 80 AF an overlong "/". Flagged UTF-8.
        cases = [(b"\xc0\xae\xc0\xae/etc/passwd", "\u2514\u00ab\u2514\u00ab/etc/passwd",
                  "invalid UTF-8 that decodes to .."),
                 (b"\xe0\x80\xafetc/x", "\u03b1\u00c7\u00bbetc/x",
                  "invalid UTF-8 that decodes to /")]
        entries = [Entry(name, b"x", when=WHEN, flags=0x0800) for name, _, _ in cases]
        self.check("lenient.zip", build(entries).data,
                   [finding("lenient.zip", shown, "unsafe-name", reason)
                    for _, shown, reason in cases], 2, 0, 2, stream=True)

    def test_links_that_leave_the_tree(self):
        def link(name, target, method=0):
            entry = Entry(name, target, when=WHEN)
            if method == 8:
                packer = zlib.compressobj(6, zlib.DEFLATED, -15)
                entry = Entry(name, target, method=8,
                              compressed=packer.compress(target) + packer.flush(), when=WHEN)
            entry.attributes = 0o120777 << 16
            return entry
        entries = [link("up/link", b"../../etc/passwd"), link("abs", b"/etc/shadow", 8),
                   link("a/b/ok", b"../c/file"), link("a/fine", b"sub/../x", 8),
                   Entry("plain.txt", b"../../not/a/link", when=WHEN)]
        self.check("links.zip", build(entries).data,
                   [finding("links.zip", "up/link", "unsafe-link",
                            'its target "../../etc/passwd" leaves the archive\'s tree'),
                    finding("links.zip", "abs", "unsafe-link",
                            'its target "/etc/shadow" is absolute')], 2, 0, 5)
        # On a stream, the stored target is held until the directory comes.
        stored_only = [entries[0], entries[2], entries[4]]
        self.check("stored-links.zip", build(stored_only).data,
                   [finding("stored-links.zip", "up/link", "unsafe-link",
                            'its target "../../etc/passwd" leaves the archive\'s tree')],
                   1, 0, 3, stream=True)

    def test_a_directory_with_data(self):
        entries = [Entry("dir/", b"hidden", when=WHEN), Entry("empty/", b"", when=WHEN)]
        self.check("dirs.zip", build(entries).data,
                   [finding("dirs.zip", "dir/", "directory-with-data",
                            "a directory's name, with 6 bytes of data")], 1, 0, 2, stream=True)

    def test_one_byte_is_a_byte(self):
        built = build(three(), gap=b"\0")
        self.check("gap.zip", built.data,
                   [finding("gap.zip", "-", "extra-bytes",
                            f"1 byte at offset {built.directory - 1} between the last entry "
                            "and the central directory")], 1, 0, 3, 2,
                   b"zipshow: gap.zip: invalid signature!\n")

    def test_safe_names_that_look_close(self):
        # A directory's entry holds no data.
        entries = [Entry(name, b"" if name.endswith("/") else b"x", when=WHEN) for name in
                   ("..a/b", "a../b", "a/.../b", "ab:c", "1:/x", "dir/", ".hidden")]
        self.check("close.zip", build(entries).data, [], 0, 0, len(entries))

    def test_an_impossible_ratio(self):
        entry = Entry("bomb.txt", b"", method=8, compressed=b"\x4b\x04" * 5, when=WHEN)
        entry.local.size = entry.central.size = 1_000_000
        possible = Entry("fine.txt", b"", method=8, compressed=b"\x03" * 10, when=WHEN)
        possible.local.size = possible.central.size = 10_320
        self.check("ratio.zip", build([entry, possible]).data,
                   [finding("ratio.zip", "bomb.txt", "impossible-ratio",
                            "1000000 bytes deflated into 10, more than deflate's 1032 to 1")],
                   1, 0, 2, stream=True)

    def test_an_encrypted_entry_is_a_note(self):
        entries = three()
        entries[0].local.flags = entries[0].central.flags = 0x0001
        self.check("secret.zip", build(entries).data,
                   [finding("secret.zip", "a.txt", "encrypted", "flag bit 0")], 0, 1, 3,
                   stream=True)

    def test_bytes_in_front_are_a_note(self):
        built = build(three(), prefix=STUB)
        self.check("front.zip", built.data,
                   [finding("front.zip", "-", "extra-bytes",
                            f"{len(STUB)} bytes before the first entry")], 0, 1, 3, 0,
                   f"zipshow: front.zip: skipped {len(STUB)} bytes before the first header\n"
                   .encode())

    def test_bytes_after_the_end_record(self):
        built = build(three(), after=b"extra")
        self.check("after.zip", built.data,
                   [finding("after.zip", "-", "extra-bytes",
                            f"5 bytes at offset {built.end + 22} after the end record")], 1, 0, 3,
                   stream=True)
        # Zeros there are padding to a block: a note.
        padded = build(three(), after=bytes(1000))
        self.check("padded.zip", padded.data,
                   [finding("padded.zip", "-", "extra-bytes",
                            f"1000 zero bytes at offset {padded.end + 22} after the end record")],
                   0, 1, 3)

    def test_bytes_before_the_directory(self):
        built = build(three(), gap=b"\0" * 16)
        self.check("gap.zip", built.data,
                   [finding("gap.zip", "-", "extra-bytes",
                            f"16 bytes at offset {built.directory - 16} between the last entry "
                            "and the central directory")], 1, 0, 3, 2,
                   b"zipshow: gap.zip: invalid signature!\n")

    def test_a_damaged_directory(self):
        built = build(three(), count=5)
        self.check("count.zip", built.data,
                   [finding("count.zip", "-", "directory-damaged",
                            "the end record counts 5 entries, the directory holds 3")], 1, 0, 3)
        # The second record's name runs past the directory: the first is read.
        data = bytearray(build(three()).data)
        second = build(three()).directory + 46 + len("a.txt")
        data[second + 29] = 0x40
        self.check("cut.zip", bytes(data),
                   [finding("cut.zip", "-", "directory-damaged",
                            f"record 2 at offset {second} runs past the directory's end at "
                            f"offset {build(three()).end}"),
                    finding("cut.zip", "-", "directory-damaged",
                            "the end record counts 3 entries, the directory holds 1")], 2, 0, 3)

    def test_no_directory_at_all(self):
        data = build(three()).data
        cut = data[:build(three()).directory]
        self.check("cutoff.zip", cut,
                   [finding("cutoff.zip", "-", "directory-damaged",
                            "no end record in the last 65557 bytes")], 1, 0, 3, 2,
                   b"zipshow: cutoff.zip: cut off before its central directory\n")

    def test_zip64_end_records_that_disagree(self):
        built = build(three(), zip64=True, count=7)
        self.check("zip64.zip", built.data,
                   [finding("zip64.zip", "-", "zip64-differs",
                            "the end record's entry count is 7, the Zip64 end record's 3"),
                    finding("zip64.zip", "-", "zip64-differs",
                            "the end record's entry count on this disk is 7, the Zip64 end "
                            "record's 3")], 2, 0, 3, stream=True)
        self.check("zip64-sound.zip", build(three(), zip64=True).data, [], 0, 0, 3)

    def test_comments_are_notes(self):
        entries = three()
        entries[2].comment = b"entry note"
        self.check("comment.zip", build(entries, comment=b"hello").data,
                   [finding("comment.zip", "c/d.txt", "comment", "10 bytes"),
                    finding("comment.zip", "-", "comment", "5 bytes")], 0, 2, 3, stream=True)


class JsonAndFilters(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.dir = scratch_dir()
        entries = [Entry("a.txt", b"alpha", when=WHEN), Entry("b.log", b"beta", when=WHEN),
                   Entry("c/d.txt", b"delta!", when=WHEN)]
        entries[0].central = entries[0].central.copy(name="x.txt")
        entries[1].central = entries[1].central.copy(size=99)
        self.built = build(entries, comment=b"hi", after=b"tail")
        with open(os.path.join(self.dir, "mixed.zip"), "wb") as file:
            file.write(self.built.data)

    def wide(self):
        """The archive-wide findings, always checked."""
        return [("-", "extra-bytes",
                 f"4 bytes at offset {self.built.end + 24} after the end record"),
                ("-", "comment", "2 bytes")]

    def test_findings_as_json_lines(self):
        result = run(["--check", "--json", "mixed.zip"], cwd=self.dir)
        self.assertEqual(result.returncode, 4)
        objects = [json.loads(line) for line in output_lines(result)]
        finding = {"type": "finding", "archive": "mixed.zip"}
        self.assertEqual(objects, [
            dict(finding, entry="x.txt", code="name-differs", severity="problem",
                 detail='local "a.txt", central "x.txt"'),
            dict(finding, entry="b.log", code="size-differs", severity="problem",
                 detail="local 4, central 99"),
            dict(finding, entry=None, code="extra-bytes", severity="problem",
                 detail=f"4 bytes at offset {self.built.end + 24} after the end record"),
            dict(finding, entry=None, code="comment", severity="note", detail="2 bytes"),
            {"type": "archive", "archive": "mixed.zip", "entries": 3, "size": 5 + 99 + 6,
             "compressed": 5 + 4 + 6, "end": "closed", "skipped": 0, "problems": 3,
             "notes": 1, "comment": "hi"}])

    def test_only_matching_entries_are_checked(self):
        cases = [
            (["-i", "*.txt"], [("x.txt", "name-differs", 'local "a.txt", central "x.txt"')], 2),
            (["-x", "*.txt"], [("b.log", "size-differs", "local 4, central 99")], 1),
            (["-i", "*.txt", "-x", "x*"], [], 1),
            (["-i", "none"], [], 0),
        ]
        for args, entries, checked in cases:
            with self.subTest(args=args):
                result = run(["-c", *args, "mixed.zip"], cwd=self.dir)
                findings = entries + self.wide()
                self.assertEqual(output_lines(result),
                                 [finding("mixed.zip", *item) for item in findings] +
                                 [summary("mixed.zip", len(findings) - 1, 1, checked)])
                self.assertEqual(result.returncode, 4)


class Streams(unittest.TestCase):
    maxDiff = None

    def check(self, data, findings, problems, entries):
        result = run(["--check", "-"], input=data)
        self.assertEqual(output_lines(result), findings + [summary("-", problems, 0, entries)])
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.returncode, 4 if problems else 0)

    def test_a_stream_is_checked_as_it_arrives(self):
        self.check(build(three()).data, [], 0, 3)
        entries = three()
        entries[1].has_central = False
        built = build(entries)
        self.check(built.data, [finding("-", "b.txt", "only-local",
                                        "no central record points at its local header at "
                                        f"offset {built.offsets[1]}")], 1, 3)
        self.check(build(changed(2, name="z.txt")).data,
                   [finding("-", "z.txt", "name-differs", 'local "c/d.txt", central "z.txt"')],
                   1, 3)
        ghost = three() + [Entry("ghost.txt", b"boo", when=WHEN)]
        ghost[3].has_local = False
        ghost[3].offset = 3
        self.check(build(ghost).data, [finding("-", "ghost.txt", "only-central",
                                               "the walk met no local header at offset 3")], 1, 4)

    def test_a_directory_size_that_lies_on_a_stream(self):
        built = build(three())
        data = bytearray(built.data)
        size_at = built.end + 12
        size = int.from_bytes(data[size_at:size_at + 4], "little")
        data[size_at:size_at + 4] = (size + 9).to_bytes(4, "little")
        result = run(["--check", "-"], input=bytes(data))
        self.assertIn(finding("-", "-", "directory-damaged",
                              f"the end record gives the directory's size as {size + 9} bytes; "
                              f"its records take {size}"), output_lines(result))
        self.assertEqual(result.returncode, 4)
        # The file gives its own findings of the same lie.
        path = os.path.join(scratch_dir(), "lie.zip")
        with open(path, "wb") as file:
            file.write(bytes(data))
        self.assertEqual(run(["--check", path]).returncode, 4)

    def test_python_zipfile_into_a_pipe(self):
        sink = Unseekable()
        with zipfile.ZipFile(sink, "w", zipfile.ZIP_DEFLATED) as writer:
            for name in ("one", "two", "three"):
                writer.writestr(zipfile.ZipInfo(name, WHEN), name.encode() * 1000)
        self.check(bytes(sink.data), [], 0, 3)


class OtherTestsArchives(unittest.TestCase):
    """The sound archives the listing's tests make, made the same way."""
    maxDiff = None

    def setUp(self):
        self.dir = scratch_dir()

    def assert_findings(self, name, findings, entries):
        result = run(["-c", name], cwd=self.dir)
        self.assertEqual(output_lines(result), findings + [summary(name, len(findings), 0,
                                                                   entries)])

    def test_archives_of_the_listing_and_the_names(self):
        import test_listing
        import test_names
        test_listing.make_zip(os.path.join(self.dir, "mixed.zip"), test_listing.MIXED_ENTRIES)
        # Its one nameless entry is unsafe to extract, sound as the archive is.
        self.assert_findings("mixed.zip", [finding("mixed.zip", "", "unsafe-name", "empty name")],
                             len(test_listing.MIXED_ENTRIES))
        names = [name for name, _ in test_names.UNICODE_NAMES]
        test_names.make_zip(os.path.join(self.dir, "unicode.zip"), names)
        self.assert_findings("unicode.zip", [], len(names))

    def test_archives_of_the_streams_and_the_walk(self):
        import test_streams
        for method in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
            for streamed in (False, True):
                for zip64 in (False, True):
                    with self.subTest(method=method, streamed=streamed, zip64=zip64):
                        name = f"{method}-{streamed}-{zip64}.zip"
                        with open(os.path.join(self.dir, name), "wb") as file:
                            file.write(zip_bytes(test_streams.ENTRIES, (*WHEN[:5], 0), method,
                                                 streamed, zip64))
                        self.assert_findings(name, [], len(test_streams.ENTRIES))


def need(tool):
    path = shutil.which(tool)
    if path is None:
        raise unittest.SkipTest(f"{tool} is not installed")
    return path


class Writers(unittest.TestCase):
    """Archives as real writers make them: 0 problems, every entry checked."""
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.dir = scratch_dir()
        cls.source = os.path.join(cls.dir, "source")
        os.makedirs(os.path.join(cls.source, "sub", "deeper"))
        files = {"readme.txt": b"read me\n" * 100, "sub/data.bin": bytes(range(256)) * 300,
                 "sub/deeper/empty": b"", "\u00fcber.txt": "\u00fcber\n".encode() * 10}
        for name, data in files.items():
            with open(os.path.join(cls.source, name), "wb") as file:
                file.write(data)
        cls.files = sorted(files)

    def assert_sound(self, path, notes=0, stderr=b""):
        with zipfile.ZipFile(path) as reader:
            count = len(reader.infolist())
        result = run(["-c", path])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(output_lines(result)[-1], summary(path, 0, notes, count))
        self.assertEqual(len(output_lines(result)), notes + 1, result.stdout)
        self.assertEqual(result.stderr, stderr)

    def test_python_zipfile(self):
        methods = [zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED, zipfile.ZIP_BZIP2, zipfile.ZIP_LZMA]
        for method in methods:
            for zip64 in (False, True):
                with self.subTest(method=method, zip64=zip64):
                    path = os.path.join(self.dir, f"python-{method}-{zip64}.zip")
                    with zipfile.ZipFile(path, "w", method) as writer:
                        for name in self.files:
                            with open(os.path.join(self.source, name), "rb") as file:
                                data = file.read()
                            with writer.open(zipfile.ZipInfo(name, WHEN), "w",
                                             force_zip64=zip64) as entry:
                                entry.write(data)
                        writer.writestr(zipfile.ZipInfo("folder/", WHEN), b"")
                    self.assert_sound(path)

    def zip(self, name, *options):
        path = os.path.join(self.dir, name)
        subprocess.run([need("zip"), "-qr", *options, path, "."], cwd=self.source, check=True)
        return path

    def test_zip(self):
        self.assert_sound(self.zip("deflated.zip"))
        self.assert_sound(self.zip("stored.zip", "-0"))
        self.assert_sound(self.zip("zip64.zip", "-fz"))
        commented = self.zip("commented.zip")
        subprocess.run([need("zip"), "-qz", commented], input=b"a comment\n.\n", check=True)
        self.assert_sound(commented, notes=1)
        self.assert_sound(self.zip("secret.zip", "-P", "pass"), notes=len(self.files))

    def test_zip_from_standard_input_and_into_a_pipe(self):
        # Reading standard input, zip writes a Zip64 record in the local
        # header alone; into a pipe, it streams every entry.
        zip_tool = need("zip")
        stdin_path = os.path.join(self.dir, "stdin.zip")
        with open(stdin_path, "wb") as out:
            subprocess.run([zip_tool, "-q", "-", "-"], input=os.urandom(5000), stdout=out,
                           check=True)
        self.assert_sound(stdin_path)
        piped = os.path.join(self.dir, "piped.zip")
        with open(piped, "wb") as out:
            writer = subprocess.run([zip_tool, "-qr", "-", "."], cwd=self.source,
                                    stdout=subprocess.PIPE, check=True)
            out.write(writer.stdout)
        self.assert_sound(piped)

    def test_jar(self):
        jar = need("jar")
        for options in ("cf", "cfM", "cfM0"):
            with self.subTest(options=options):
                path = os.path.join(self.dir, f"{options}.jar")
                subprocess.run([jar, options, path, "."], cwd=self.source, check=True,
                               capture_output=True)
                self.assert_sound(path)

    def test_bsdtar(self):
        bsdtar = need("bsdtar")
        for options in ([], ["--options", "zip:compression=store"]):
            with self.subTest(options=options):
                path = os.path.join(self.dir, f"bsdtar{len(options)}.zip")
                subprocess.run([bsdtar, "--format", "zip", *options, "-cf", path, "."],
                               cwd=self.source, check=True)
                self.assert_sound(path)
        # Into a pipe, bsdtar streams its entries.
        # Into a pipe, bsdtar streams its entries and pads what it writes to
        # its block size with zeros: a note.
        piped = os.path.join(self.dir, "bsdtar-piped.zip")
        with open(piped, "wb") as out:
            subprocess.run([bsdtar, "--format", "zip", "-cf", "-", "."], cwd=self.source,
                           stdout=out, check=True)
        self.assertEqual(os.path.getsize(piped) % 10240, 0)
        self.assert_sound(piped, notes=1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
