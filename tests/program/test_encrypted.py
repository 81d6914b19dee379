"""The space saved of encrypted entries counts their data alone: archives
encrypted by zip (traditional encryption, whose 12-byte header unzip -v
leaves out too) against unzip -v's ratio column, entry by entry and in the
totals; hand-made AES entries of each strength (salt, verifier and code
around the data) against the data the test put in. The compressed column
keeps what the header says."""
import os
import re
import shutil
import struct
import subprocess
import unittest
import zlib

from zipcheck import output_lines, run, scratch_dir

TRADITIONAL_HEADER = 12


def unzip_verbose(path, cwd):
    """({name: (size, compressed, ratio)}, totals (size, compressed, ratio))
    from unzip -v."""
    entries, totals = {}, None
    lines = subprocess.run(["unzip", "-v", path], cwd=cwd, capture_output=True,
                           check=True).stdout.decode().splitlines()
    for line in lines:
        found = re.match(r"^\s*(\d+)\s+\S+\s+(\d+)\s+(-?\d+%)\s+\S+\s+\S+\s+[0-9a-f]{8}\s+(.+)$",
                         line)
        if found:
            entries[found.group(4)] = (int(found.group(1)), int(found.group(2)), found.group(3))
        found = re.match(r"^\s*(\d+)\s+(\d+)\s+(-?\d+%)\s+\d+ files?$", line)
        if found:
            totals = (int(found.group(1)), int(found.group(2)), found.group(3))
    return entries, totals


def zipshow_verbose(path, cwd):
    """The same from zipshow -v, its compressed column as it stands."""
    entries, totals = {}, None
    for line in output_lines(run(["-v", path], cwd=cwd)):
        text = line.decode()
        found = re.match(r"^ *(\d+) +(\d+) +(-?\d+%) \S+ +\S+ \S+ [0-9a-f]{8} \S{4} (.+)$", text)
        if found:
            entries[found.group(4)] = (int(found.group(1)), int(found.group(2)), found.group(3))
        found = re.match(r"^ *(\d+) +(\d+) +(-?\d+%) \d+ entries$", text)
        if found:
            totals = (int(found.group(1)), int(found.group(2)), found.group(3))
    return entries, totals


def ratio(data, size):
    return f"{round(100 * (1 - data / size))}%"


class Encrypted(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.dir = scratch_dir()

    @unittest.skipUnless(shutil.which("zip") and shutil.which("unzip"),
                         "zip or unzip is not installed")
    def test_traditional_encryption_as_unzip_counts_it(self):
        contents = {
            # 6 bytes stored: 18 with the header, -200% if it were counted.
            "tiny.txt": (b"tiny!\n", "-0"),
            "text.txt": (b"hello, world\n" * 400, "-6"),
            "noise.bin": (os.urandom(5000), "-0"),
            "short.txt": (b"a" * 40, "-9"),
        }
        path = os.path.join(self.dir, "secret.zip")
        for name, (data, level) in contents.items():
            with open(os.path.join(self.dir, name), "wb") as file:
                file.write(data)
            subprocess.run(["zip", "-q", "-P", "secret", level, "secret.zip", name], cwd=self.dir,
                           check=True)
        theirs, their_totals = unzip_verbose(path, self.dir)
        ours, our_totals = zipshow_verbose(path, self.dir)
        self.assertEqual(set(ours), set(contents))
        for name in contents:
            with self.subTest(name=name):
                size, data, their_ratio = theirs[name]
                self.assertEqual(ours[name], (size, data + TRADITIONAL_HEADER, their_ratio))
        self.assertEqual(ours["tiny.txt"][2], "0%")
        size, data, their_ratio = their_totals
        self.assertEqual(our_totals,
                         (size, data + TRADITIONAL_HEADER * len(contents), their_ratio))

    def aes_archive(self, entries):
        """Entries of method 99: (name, data, strength, inner method, the
        data as stored); each is salt, verifier, data and code."""
        locals_, centrals = b"", b""
        for name, plain, strength, method, stored in entries:
            name = name.encode()
            body = bytes(4 + 4 * strength) + b"\x01\x02" + stored + bytes(10)
            extra = struct.pack("<HHH2sBH", 0x9901, 7, 2, b"AE", strength, method)
            fields = (0, 0x5021, 0, len(body), len(plain), len(name), len(extra))
            offset = len(locals_)
            locals_ += (struct.pack("<IHHH", 0x04034B50, 51, 1, 99) +
                        struct.pack("<HHIIIHH", *fields) + name + extra + body)
            centrals += (struct.pack("<IHHHH", 0x02014B50, 51, 51, 1, 99) +
                         struct.pack("<HHIIIHH", *fields) + struct.pack("<HHHII", 0, 0, 0, 0,
                                                                         offset) + name + extra)
        end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(centrals),
                          len(locals_), 0)
        path = os.path.join(self.dir, "aes.zip")
        with open(path, "wb") as file:
            file.write(locals_ + centrals + end)
        return path

    def test_aes_leaves_out_salt_verifier_and_code(self):
        text = b"the same line again and again\n" * 40
        packed = zlib.compress(text)[2:-4]
        entries = [("aes128.txt", text, 1, 8, packed), ("aes192.txt", text, 2, 8, packed),
                   ("aes256.txt", text, 3, 8, packed),
                   ("stored256.bin", bytes(range(256)) * 4, 3, 0, bytes(range(256)) * 4)]
        path = self.aes_archive(entries)
        ours, totals = zipshow_verbose(path, self.dir)
        added = {1: 8 + 12, 2: 12 + 12, 3: 16 + 12}
        for name, plain, strength, _, stored in entries:
            with self.subTest(name=name):
                self.assertEqual(ours[name], (len(plain), len(stored) + added[strength],
                                              ratio(len(stored), len(plain))))
        self.assertEqual(ours["stored256.bin"][2], "0%")
        size = sum(len(plain) for _, plain, _, _, _ in entries)
        data = sum(len(stored) for _, _, _, _, stored in entries)
        self.assertEqual(totals, (size, data + sum(added[s] for _, _, s, _, _ in entries),
                                  ratio(data, size)))


if __name__ == "__main__":
    unittest.main()
