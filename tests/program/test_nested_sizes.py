"""A container's line has its size under -R: wars and ears made by jar
(whose entries keep their sizes and CRC-32 in data descriptors) and by
python into a pipe, listed from a file and from a stream, each nested
jar's size and CRC-32 in the long, verbose and JSON forms against what a
recursive lister built on python's zipfile reads from the same bytes, the
entries in the same order."""
import io
import json
import os
import re
import shutil
import subprocess
import unittest
import zipfile

from zipcheck import Unseekable, output_lines, run, scratch_dir

LOCAL = b"PK\x03\x04"
STREAMED = 0x0008


def recursive_listing(data, prefix=""):
    """(path, size, CRC-32, streamed) of every entry and of the entries of
    the archives inside them, in the order of their local headers, each
    archive's entries right after it."""
    rows = []
    with zipfile.ZipFile(io.BytesIO(data)) as archive:
        for info in sorted(archive.infolist(), key=lambda info: info.header_offset):
            rows.append((prefix + info.filename, info.file_size, info.CRC,
                         bool(info.flag_bits & STREAMED)))
            inner = archive.read(info)
            if info.compress_type in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED) and \
                    inner[:4] == LOCAL:
                rows += recursive_listing(inner, prefix + info.filename + "!/")
    return rows


def long_rows(lines):
    """(path, size) of zipshow's long lines; size None for "?"."""
    rows = []
    for line in lines:
        found = re.match(rb"^ *(\S+) \d{4}-\d\d-\d\d \d\d:\d\d  (.+)$", line)
        size = found.group(1).decode()
        rows.append((found.group(2).decode(), None if size == "?" else int(size)))
    return rows


def verbose_rows(lines):
    """(path, size, CRC-32) of zipshow's verbose lines."""
    rows = []
    for line in lines:
        found = re.match(rb"^ *(\S+) +\S+ +\S+ \S+ +\S+ \S+ +(\S+) \S{4} (.+)$", line)
        if found:
            size, crc = found.group(1).decode(), found.group(2).decode()
            rows.append((found.group(3).decode(), None if size == "?" else int(size),
                         None if crc == "?" else int(crc, 16)))
    return rows


def streamed_archive(entries):
    """(name, data, method) entries written by zipfile into a pipe: each one's
    sizes and CRC-32 in a descriptor."""
    target = Unseekable()
    with zipfile.ZipFile(target, "w") as writer:
        for name, data, method in entries:
            info = zipfile.ZipInfo(name, (2022, 3, 4, 5, 6, 8))
            info.compress_type = method
            with writer.open(info, "w") as entry:
                entry.write(data)
    return bytes(target.data)


class NestedSizes(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.dir = scratch_dir()

    def assert_sizes(self, data, args, name):
        """Every form of `data` (passed as `args`, stdin when "-") gives each
        entry's size and CRC-32 as the recursive lister reads them."""
        rows = recursive_listing(data)
        containers = [path for path, _, _, streamed in rows
                      if streamed and any(row[0].startswith(path + "!/") for row in rows)]
        self.assertNotEqual(containers, [], "no container with its sizes in a descriptor")
        given = data if args[-1] == "-" else None
        result = run(["-R", "-l", *args], cwd=self.dir, input=given)
        self.assertEqual((result.returncode, result.stderr), (0, b""), name)
        self.assertEqual(long_rows(output_lines(result)),
                         [(path, size) for path, size, _, _ in rows])
        result = run(["-R", "-v", *args], cwd=self.dir, input=given)
        self.assertEqual(verbose_rows(output_lines(result)),
                         [(path, size, crc) for path, size, crc, _ in rows])
        result = run(["-R", "--json", *args], cwd=self.dir, input=given)
        objects = [json.loads(line) for line in output_lines(result)]
        self.assertEqual([(o["name"], o["size"], int(o["crc32"], 16))
                          for o in objects if o["type"] == "entry"],
                         [(path, size, crc) for path, size, crc, _ in rows])

    @unittest.skipUnless(shutil.which("jar"), "no JDK: jar is not installed")
    def test_a_war_and_an_ear_made_by_jar(self):
        tree = os.path.join(self.dir, "tree")
        classes = os.path.join(tree, "lib", "org", "x")
        os.makedirs(classes)
        for n in range(5):
            with open(os.path.join(classes, f"C{n}.class"), "wb") as file:
                file.write(bytes(range(256)) * (n + 1) + b"class %d" % n)
        war = os.path.join(tree, "war")
        os.makedirs(os.path.join(war, "WEB-INF", "lib"))
        for name in ("a.jar", "b.jar"):
            subprocess.run(["jar", "cf", os.path.join(war, "WEB-INF", "lib", name), "-C",
                            os.path.join(tree, "lib"), "org"], check=True)
        with open(os.path.join(war, "WEB-INF", "web.xml"), "w") as file:
            file.write("<web-app/>\n")
        subprocess.run(["jar", "cf", os.path.join(self.dir, "app.war"), "-C", war, "."],
                       check=True)
        ear = os.path.join(tree, "ear")
        os.makedirs(ear)
        shutil.copy(os.path.join(self.dir, "app.war"), ear)
        subprocess.run(["jar", "cf", os.path.join(self.dir, "app.ear"), "-C", ear, "."],
                       check=True)
        for name in ("app.war", "app.ear"):
            with open(os.path.join(self.dir, name), "rb") as file:
                data = file.read()
            self.assertTrue(int.from_bytes(data[6:8], "little") & STREAMED)
            with self.subTest(name=name):
                self.assert_sizes(data, [name], name)
            with self.subTest(name=name, stream=True):
                self.assert_sizes(data, ["-"], name)

    def test_containers_written_into_a_pipe_one_and_two_levels_down(self):
        jar = streamed_archive([("org/x/A.class", b"\xca\xfe\xba\xbe" * 300, zipfile.ZIP_DEFLATED),
                                ("META-INF/MANIFEST.MF", b"Manifest-Version: 1.0\n",
                                 zipfile.ZIP_DEFLATED)])
        war = streamed_archive([("index.html", b"<html/>\n" * 50, zipfile.ZIP_DEFLATED),
                                ("WEB-INF/lib/a.jar", jar, zipfile.ZIP_DEFLATED),
                                ("WEB-INF/lib/b.jar", jar, zipfile.ZIP_DEFLATED),
                                ("WEB-INF/web.xml", b"<web-app/>\n", zipfile.ZIP_STORED)])
        ear = streamed_archive([("META-INF/application.xml", b"<application/>",
                                 zipfile.ZIP_DEFLATED),
                                ("app.war", war, zipfile.ZIP_DEFLATED),
                                ("z.txt", b"z", zipfile.ZIP_STORED)])
        for name, data in (("app.war", war), ("app.ear", ear)):
            with open(os.path.join(self.dir, name), "wb") as file:
                file.write(data)
            with self.subTest(name=name):
                self.assert_sizes(data, [name], name)
            with self.subTest(name=name, stream=True):
                self.assert_sizes(data, ["-"], name)


if __name__ == "__main__":
    unittest.main()
