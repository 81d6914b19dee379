"""Archives as real writers make them when they stream: python's zipfile
into a pipe (stored, deflated, forced Zip64), jar, and zip writing into a
pipe, storing, forcing Zip64 and reading its data from standard input. Each
archive's lines are compared with the facts the test gave the writer: names,
data sizes and file times. A writer that is not installed is skipped."""
import calendar
import os
import random
import shutil
import struct
import subprocess
import sys
import time
import unittest
import zipfile

from zipcheck import entry_line, run, scratch_dir

LOCAL_SIGNATURE = 0x04034B50
STREAMED = 0x0008


def output_lines(result):
    assert result.stdout == b"" or result.stdout.endswith(b"\n"), result.stdout[-80:]
    return result.stdout.split(b"\n")[:-1]


def first_local_header(path):
    """(flags, extra field) of the local header at the start of the file,
    where every writer here puts its first entry."""
    with open(path, "rb") as stream:
        fixed = stream.read(30)
        signature, _, flags = struct.unpack("<IHH", fixed[:8])
        assert signature == LOCAL_SIGNATURE, path
        name_length, extra_length = struct.unpack("<HH", fixed[26:30])
        stream.seek(name_length, os.SEEK_CUR)
        return flags, stream.read(extra_length)


def has_zip64_record(extra):
    while len(extra) >= 4:
        record_id, size = struct.unpack("<HH", extra[:4])
        if record_id == 1:
            return True
        extra = extra[4 + size:]
    return False


def sample_data(seed, size):
    """Incompressible bytes with signatures sprinkled in, so that a scan
    that trusted any "PK" would go wrong."""
    data = bytearray(random.Random(seed).randbytes(size))
    for offset in range(0, size - 4, 9973):
        data[offset:offset + 4] = b"PK\x07\x08" if offset % 2 else b"PK\x03\x04"
    return bytes(data)


# (name, data, date_time): plain, text, empty, binary over a scan block.
ENTRIES = [
    ("readme.txt", b"hello, streamed world\n" * 40, (2021, 3, 4, 5, 6, 8)),
    ("empty.dat", b"", (1999, 12, 31, 23, 58, 40)),
    ("data/large.bin", sample_data(1, 700_000), (2024, 2, 29, 12, 0, 30)),
    ("numbers.txt", b"".join(b"%d\n" % n for n in range(50_000)), (1985, 6, 7, 8, 9, 10)),
]


def expected_lines(entries):
    return [entry_line(name, len(data), when) for name, data, when in entries]


def write_files(directory, entries):
    """The entries as files, their times set to the entries' times in UTC
    (the writers run with TZ=UTC)."""
    for name, data, when in entries:
        path = os.path.join(directory, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as out:
            out.write(data)
        stamp = calendar.timegm((*when, 0, 0, 0))
        os.utime(path, (stamp, stamp))


def through_pipe(command, cwd, output, stdin_data=None):
    """Runs a writer whose standard output is a pipe, copying what it
    writes into `output`: the writer sees an unseekable stream."""
    env = dict(os.environ, TZ="UTC")
    writer = subprocess.run(command, cwd=cwd, env=env, input=stdin_data,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=True)
    with open(output, "wb") as out:
        out.write(writer.stdout)


def need(tool):
    path = shutil.which(tool)
    if path is None:
        message = f"{tool} is not installed: archives written by {tool} are not tested"
        print(message, file=sys.stderr)
        raise unittest.SkipTest(message)
    return path


class Writers(unittest.TestCase):
    def setUp(self):
        self.dir = scratch_dir()

    def assert_listing(self, archive, lines):
        result = run(["-s", archive])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        self.assertEqual(output_lines(result), lines)

    def assert_streamed(self, archive, zip64=False):
        """The case under test is there: the first entry has a data
        descriptor (and a Zip64 record)."""
        flags, extra = first_local_header(archive)
        self.assertTrue(flags & STREAMED, "the writer left out the data descriptor")
        if zip64:
            self.assertTrue(has_zip64_record(extra), "the writer left out the Zip64 record")

    def test_python_zipfile_into_a_pipe(self):
        for method in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
            for force_zip64 in (False, True):
                with self.subTest(method=method, force_zip64=force_zip64):
                    archive = os.path.join(self.dir, f"python-{method}-{force_zip64}.zip")
                    with open(archive, "wb") as out:
                        copier = subprocess.Popen(["cat"], stdin=subprocess.PIPE, stdout=out)
                        with zipfile.ZipFile(copier.stdin, "w") as writer:
                            for name, data, when in ENTRIES:
                                info = zipfile.ZipInfo(name, when)
                                info.compress_type = method
                                with writer.open(info, "w", force_zip64=force_zip64) as entry:
                                    entry.write(data)
                            writer.writestr(zipfile.ZipInfo("folder/", (2010, 10, 10, 10, 10, 10)),
                                            b"")
                        copier.stdin.close()
                        self.assertEqual(copier.wait(), 0)
                    self.assert_streamed(archive, zip64=force_zip64)
                    self.assert_listing(archive, expected_lines(ENTRIES) + [
                        entry_line("folder/", 0, (2010, 10, 10, 10, 10))])

    def test_jar(self):
        jar = need("jar")
        files = [entry for entry in ENTRIES if entry[1]]
        folder_time = (2012, 12, 12, 12, 12, 12)
        for options in ("cfM", "cfM0"):
            with self.subTest(options=options):
                source = os.path.join(self.dir, f"jar-{options}")
                write_files(source, files)
                folder = os.path.join(source, "folder")
                os.mkdir(folder)
                stamp = calendar.timegm((*folder_time, 0, 0, 0))
                os.utime(folder, (stamp, stamp))
                archive = os.path.join(self.dir, f"{options}.jar")
                env = dict(os.environ, TZ="UTC")
                subprocess.run([jar, options, archive, *[name for name, _, _ in files], "folder"],
                               cwd=source, env=env, check=True, capture_output=True)
                if options == "cfM":
                    self.assert_streamed(archive)
                self.assert_listing(archive, expected_lines(files) +
                                    [entry_line("folder/", 0, folder_time)])

    def zip_into_pipe(self, tag, options):
        need("zip")
        source = os.path.join(self.dir, tag)
        write_files(source, ENTRIES)
        archive = os.path.join(self.dir, f"{tag}.zip")
        through_pipe(["zip", "-q", *options, "-", *[name for name, _, _ in ENTRIES]],
                     source, archive)
        return archive

    def test_zip_into_a_pipe(self):
        for tag, options, zip64 in (("deflated", [], False), ("stored", ["-0"], False),
                                    ("zip64", ["-fz"], True)):
            with self.subTest(tag=tag):
                archive = self.zip_into_pipe(tag, options)
                self.assert_streamed(archive, zip64=zip64)
                self.assert_listing(archive, expected_lines(ENTRIES))

    def test_zip_reading_standard_input(self):
        need("zip")
        data = sample_data(2, 300_000)
        archive = os.path.join(self.dir, "stdin.zip")
        before = int(time.time())
        through_pipe(["zip", "-q", "-", "-"], self.dir, archive, stdin_data=data)
        after = int(time.time()) + 1
        self.assert_streamed(archive, zip64=True)
        # The entry "-" takes the local time zip ran, which DOS time rounds up
        # to an even second: the minute may turn, also after zip ended.
        minutes = {time.localtime(t)[:5] for t in range(before, after + 3)}
        result = run(["-s", archive])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(result.stderr, b"")
        self.assertIn(output_lines(result),
                      [[entry_line("-", len(data), minute)] for minute in sorted(minutes)])


if __name__ == "__main__":
    unittest.main(verbosity=2)
