"""Where the walk stops, held against the archive's last end record: archives
updated in place (an older copy, an older central directory, a new copy and
the last directory, as pip's wheels hold them), archives glued together, a
stored entry of size 0 whose data holds an archive, central records over
one entry's data, and archives cut inside their central directory. The
archives are written here with python's zipfile and by hand."""
import io
import json
import os
import struct
import unittest
import zipfile

from zipcheck import CENTRAL, END, long_line, message, output_lines, run, scratch_dir, stored

WHEN = (2021, 3, 4, 5, 6)
OLD_B = b"the first text of b\n" * 20
NEW_B = b"the second, longer text of b\n" * 30


def entry_bytes(name, data):
    """A deflated entry's local header and data, as zipfile writes them, and
    its central record (offset 0)."""
    target = io.BytesIO()
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as writer:
        writer.writestr(zipfile.ZipInfo(name, WHEN + (0,)), data)
    raw = target.getvalue()
    with zipfile.ZipFile(io.BytesIO(raw)) as reader:
        start = reader.start_dir
        info = reader.infolist()[0]
    end = raw.index(struct.pack("<I", END))
    return raw[:start], raw[start:end], info


def central_at(record, offset):
    """A central record moved to name a local header at `offset`."""
    return record[:42] + struct.pack("<I", offset) + record[46:]


def end_record(count, size, offset):
    return struct.pack("<IHHHHIIH", END, 0, 0, count, count, size, offset, 0)


def updated_archive(zeros=64):
    """a, an older b, c, their directory; then a newer b, zero bytes and the
    last directory, which names a, the newer b and c. The offsets of the
    older directory and of the older copy, the newer copy's facts and the
    older directory's bytes with its end record."""
    parts = {name: entry_bytes(name, data)
             for name, data in (("a.txt", b"alpha\n" * 10), ("b.txt", OLD_B),
                                ("c.txt", b"gamma\n" * 12))}
    newer_local, newer_record, newer_info = entry_bytes("b.txt", NEW_B)
    body = b""
    offsets = {}
    for name in ("a.txt", "b.txt", "c.txt"):
        offsets[name] = len(body)
        body += parts[name][0]
    older = b"".join(central_at(parts[name][1], offsets[name]) for name in offsets)
    older_at = len(body)
    body += older + end_record(3, len(older), older_at)
    newer_at = len(body)
    body += newer_local + bytes(zeros)
    last = (central_at(parts["a.txt"][1], offsets["a.txt"]) + central_at(newer_record, newer_at) +
            central_at(parts["c.txt"][1], offsets["c.txt"]))
    last_at = len(body)
    body += last + end_record(3, len(last), last_at)
    return body, older_at, offsets["b.txt"], newer_info, len(older) + 22


class OnAStream(unittest.TestCase):
    """The same judgements on what a stream delivers after a directory: its
    records and end record are read as they come."""

    def run_piped(self, data, args=("-s",)):
        result = run([*args, "-"], input=data)
        return output_lines(result), result.stderr, result.returncode

    def test_an_update_in_place(self):
        archive, older_at, _, _, _ = updated_archive()
        lines, errors, status = self.run_piped(archive)
        self.assertEqual(len(lines), 4)
        self.assertEqual(errors,
                         message("-", f"an older central directory at offset {older_at} was "
                                      "passed (the archive was updated in place)") +
                         message("-", "1 entry listed is an older copy, superseded by a later "
                                      "one of the same name: b.txt"))
        self.assertEqual(status, 0)

    def test_glued_archives(self):
        first = zipfile_archive(["one.txt", "two.txt"])
        second = zipfile_archive(["three.txt"])
        lines, errors, status = self.run_piped(first + second)
        self.assertEqual(len(lines), 3)
        self.assertEqual(errors, message("-", f"another archive at offset {len(first)}"))
        self.assertEqual(status, 0)

    def test_damage(self):
        entry = stored("bomb.bin", b"b" * 100, WHEN)
        record = struct.pack("<IHHHHHHIIIHHHHHII", CENTRAL, 20, 20, 0, 0, 0, 0, 0, 100, 100, 8, 0,
                             0, 0, 0, 0, 0) + b"bomb.bin"
        records = record * 200
        lines, errors, status = self.run_piped(entry + records +
                                               end_record(200, len(records), len(entry)))
        self.assertEqual(errors, message("-", "the central directory lists 200 entries, 1 were "
                                              "listed; -r or --check shows the rest"))
        self.assertEqual(status, 2)
        sound = zipfile_archive(["one.txt", "two.txt"])
        end = sound.index(struct.pack("<I", END))
        lines, errors, status = self.run_piped(sound[:end])
        self.assertEqual(errors, message("-", "cut off in its central directory"))
        self.assertEqual(status, 2)
        lines, errors, status = self.run_piped(sound)
        self.assertEqual((len(lines), errors, status), (2, b"", 0))


class UpdatedInPlace(unittest.TestCase):
    def setUp(self):
        self.dir = scratch_dir()

    def write(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as file:
            file.write(data)
        return path

    def test_the_newer_copy_is_listed_and_the_older_one_named(self):
        archive, older_at, _, newer, _ = updated_archive()
        path = self.write("wheel.whl", archive)
        result = run(["-l", path])
        self.assertEqual(output_lines(result),
                         [long_line("a.txt", 60, WHEN), long_line("b.txt", len(OLD_B), WHEN),
                          long_line("c.txt", 72, WHEN), long_line("b.txt", len(NEW_B), WHEN)])
        self.assertEqual(result.stderr,
                         message(path, f"an older central directory at offset {older_at} was "
                                       "passed (the archive was updated in place)") +
                         message(path, "1 entry listed is an older copy, superseded by a later "
                                       "one of the same name: b.txt"))
        self.assertEqual(result.returncode, 0)
        # The verbose line of the later copy carries its own CRC-32, as unzip
        # shows it.
        verbose = output_lines(run(["-v", path]))
        self.assertIn(f"{newer.CRC:08x}".encode(), verbose[3])
        self.assertNotIn(f"{newer.CRC:08x}".encode(), verbose[1])

    def test_json_names_the_superseded_copy(self):
        archive, _, old_b_at, _, _ = updated_archive()
        path = self.write("wheel.whl", archive)
        records = [json.loads(line) for line in output_lines(run(["--json", path]))]
        self.assertEqual(records[-1]["superseded"], [{"name": "b.txt", "offset": old_b_at}])
        sound = self.write("sound.zip", zipfile_archive(["one.txt"]))
        records = [json.loads(line) for line in output_lines(run(["--json", sound]))]
        self.assertNotIn("superseded", records[-1])

    def test_the_check_gives_two_notes(self):
        archive, older_at, old_b_at, _, older_bytes = updated_archive()
        path = self.write("wheel.whl", archive)
        result = run(["--check", path])
        self.assertEqual(output_lines(result), [
            f"{path}: b.txt: superseded: an older copy of \"b.txt\" at offset {old_b_at}, "
            "before an older central directory".encode(),
            f"{path}: -: older-directory: {older_bytes} bytes at offset {older_at} (an older "
            "central directory and end record)".encode(),
            f"{path}: 0 problems, 2 notes; 4 entries checked".encode(),
        ])
        self.assertEqual(result.stderr, b"")
        self.assertEqual(result.returncode, 0)

    def test_zeros_before_the_last_directory_end_the_walk_quietly(self):
        for zeros in (0, 1, 506):
            with self.subTest(zeros=zeros):
                archive = updated_archive(zeros)[0]
                path = self.write("wheel.whl", archive)
                result = run(["-s", path])
                self.assertEqual(len(output_lines(result)), 4)
                self.assertEqual(result.returncode, 0, result.stderr)


def zipfile_archive(names):
    target = io.BytesIO()
    with zipfile.ZipFile(target, "w") as writer:
        for name in names:
            writer.writestr(zipfile.ZipInfo(name, WHEN + (0,)), name.encode() * 3)
    return target.getvalue()


class Glued(unittest.TestCase):
    def test_both_archives_are_listed(self):
        # Two archives of the same length put their directories at the same
        # offsets from their starts: the first's is where the second's end
        # record says its own starts.
        cases = [(["one.txt", "two.txt"], ["three.txt"]), (["one.txt"], ["two.txt"])]
        for first_names, second_names in cases:
            first = zipfile_archive(first_names)
            second = zipfile_archive(second_names)
            path = os.path.join(scratch_dir(), "ab.zip")
            with open(path, "wb") as file:
                file.write(first + second)
            lines = [long_line(name, 3 * len(name), WHEN) for name in first_names + second_names]
            for args in (["-l"], ["-l", "-r"]):
                with self.subTest(names=first_names + second_names, args=args):
                    result = run([*args, path])
                    self.assertEqual(output_lines(result), lines)
                    self.assertEqual(result.stderr,
                                     message(path, f"another archive at offset {len(first)}"))
                    self.assertEqual(result.returncode, 0)


class Damage(unittest.TestCase):
    def setUp(self):
        self.dir = scratch_dir()

    def listing(self, data, args=("-s",)):
        path = os.path.join(self.dir, "damaged.zip")
        with open(path, "wb") as file:
            file.write(data)
        result = run([*args, path])
        return path, output_lines(result), result.stderr, result.returncode

    def test_a_stored_entry_of_size_0_that_holds_an_archive(self):
        inner = zipfile_archive(["i1", "i2"])
        x = stored("x", b"xx", WHEN)
        holder = stored("inner.zip", b"", WHEN)  # its size says 0; its data is an archive
        y = stored("y", b"yyy", WHEN)
        body = x + holder + inner + y
        records = b""
        for name, at, size in (("x", 0, 2), ("inner.zip", len(x), len(inner)),
                               ("y", len(x) + len(holder) + len(inner), 3)):
            records += struct.pack("<IHHHHHHIIIHHHHHII", CENTRAL, 20, 20, 0, 0, 0, 0, 0, size, size,
                                   len(name), 0, 0, 0, 0, 0, at) + name.encode()
        archive = body + records + end_record(3, len(records), len(body))
        path, lines, errors, status = self.listing(archive)
        self.assertEqual(len(lines), 5)  # x, inner.zip, i1, i2, y: the real y is reached
        self.assertTrue(lines[-1].startswith(b"y "))
        self.assertEqual(errors, message(path, "the central directory lists 3 entries, 5 were "
                                               "listed; --check shows which"))
        self.assertEqual(status, 2)

    def test_central_records_over_one_entry(self):
        entry = stored("bomb.bin", b"b" * 100, WHEN)
        record = struct.pack("<IHHHHHHIIIHHHHHII", CENTRAL, 20, 20, 0, 0, 0, 0, 0, 100, 100, 8, 0,
                             0, 0, 0, 0, 0) + b"bomb.bin"
        records = record * 200
        archive = entry + records + end_record(200, len(records), len(entry))
        path, lines, errors, status = self.listing(archive)
        self.assertEqual(len(lines), 1)
        self.assertEqual(errors, message(path, "the central directory lists 200 entries, 1 were "
                                               "listed; -r or --check shows the rest"))
        self.assertEqual(status, 2)

    def test_an_archive_cut_inside_its_directory_or_without_its_end_record(self):
        sound = zipfile_archive(["one.txt", "two.txt", "three.txt"])
        with zipfile.ZipFile(io.BytesIO(sound)) as reader:
            start = reader.start_dir
        end = sound.index(struct.pack("<I", END))
        for what, data in (("cut inside", sound[:start + 60]), ("no end record", sound[:end])):
            with self.subTest(what):
                path, lines, errors, status = self.listing(data)
                self.assertEqual(len(lines), 3)
                self.assertEqual(errors, message(path, "cut off in its central directory"))
                self.assertEqual(status, 2)

    def test_a_sound_archive_says_nothing(self):
        path, lines, errors, status = self.listing(zipfile_archive(["one.txt", "two.txt"]))
        self.assertEqual((len(lines), errors, status), (2, b"", 0))


if __name__ == "__main__":
    unittest.main(verbosity=2)
