"""-p: the data of every selected entry on standard output, in archive
order, decoded, directories skipped: byte for byte what unzip -p writes of
the same members and what the test put in. A member whose CRC-32 does not
match is written and then named (status 4); one that cannot be decoded is
named and skipped (status 2). On a terminal the data goes to the pager
($ZIPSHOW_PAGER, else $PAGER, else less) with LESS as the user set it, and
zipshow outlives a Ctrl-C meant for the pager; nothing raw reaches the
terminal."""
import os
import pty
import select
import shutil
import subprocess
import sys
import unittest
import zipfile
import zlib

import data_fixtures as fx
from data_fixtures import BZIP2, DEFLATED, LZMA, STORED, XZ, ZSTD, Member
from zipcheck import ZIPSHOW, message, run, scratch_dir, zip_bytes


def write(directory, name, data):
    path = os.path.join(directory, name)
    with open(path, "wb") as out:
        out.write(data)
    return path


def members():
    return [Member("dir/", b""),
            Member("dir/stored.txt", fx.text(7000, 1), STORED),
            Member("dir/deflated.txt", fx.text(9_000_000, 2), DEFLATED),
            Member("bzip2.txt", fx.text(300_000, 3), BZIP2),
            Member("lzma.txt", fx.text(20_000, 4), LZMA),
            Member("zstd.txt", fx.text(5_000_000, 5), ZSTD),
            Member("xz.txt", fx.text(40_000, 6), XZ)]


class Print(unittest.TestCase):
    def test_every_members_data_in_archive_order(self):
        directory = scratch_dir()
        made = members()
        path = write(directory, "all.zip", fx.archive(made))
        done = run(["-p", path], timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, b"")
        self.assertTrue(done.stdout == b"".join(member.data for member in made))
        # As a stream, the same bytes.
        with open(path, "rb") as archive:
            streamed = run(["-p", "-"], input=archive.read(), timeout=60)
        self.assertTrue(streamed.stdout == done.stdout)

    def test_filters_choose_the_members_written(self):
        directory = scratch_dir()
        made = members()
        path = write(directory, "some.zip", fx.archive(made))
        done = run(["-p", "-i", "*.txt", "-x", "dir/*", path], timeout=60)
        self.assertTrue(done.stdout == b"".join(member.data for member in made[3:]))

    @unittest.skipUnless(shutil.which("unzip"), "unzip is not installed")
    def test_the_same_bytes_as_unzip_p(self):
        directory = scratch_dir()
        entries = [(f"d/f{n}.txt", fx.text(20_000 * n + 1, n)) for n in range(8)]
        archives = {
            "stored.zip": zip_bytes(entries, fx.WHEN, zipfile.ZIP_STORED),
            "deflated.zip": zip_bytes(entries, fx.WHEN, zipfile.ZIP_DEFLATED),
            "streamed.zip": zip_bytes(entries, fx.WHEN, zipfile.ZIP_DEFLATED, streamed=True),
            "bzip2.zip": zip_bytes(entries, fx.WHEN, zipfile.ZIP_BZIP2),
        }
        if shutil.which("zip"):
            sources = os.path.join(directory, "sources")
            for name, data in entries:
                os.makedirs(os.path.dirname(os.path.join(sources, name)), exist_ok=True)
                write(sources, name, data)
            subprocess.run(["zip", "-q", "-r", os.path.join(directory, "zip-cli.zip"), "."],
                           cwd=sources, check=True)
            archives["zip-cli.zip"] = None
        for name, data in archives.items():
            path = os.path.join(directory, name) if data is None else write(directory, name, data)
            with self.subTest(archive=name):
                unzipped = subprocess.run(["unzip", "-p", path], capture_output=True).stdout
                done = run(["-p", path])
                self.assertEqual(done.returncode, 0, done.stderr)
                self.assertTrue(done.stdout == unzipped)
                # zip writes the files in the order the directory lists them.
                if data is not None:
                    self.assertTrue(done.stdout == b"".join(data for _, data in entries))

    def test_a_crc_mismatch_is_written_then_named(self):
        directory = scratch_dir()
        data = b"written all the same\n" * 30
        crc = zlib.crc32(data)
        path = write(directory, "crc.zip", fx.archive([
            Member("bad.txt", data, DEFLATED, crc=crc ^ 1), Member("good.txt", b"good\n")]))
        done = run(["-p", path])
        self.assertEqual(done.returncode, 4)
        self.assertEqual(done.stdout, data + b"good\n")
        self.assertEqual(done.stderr, message(
            path, f"bad.txt: crc-mismatch: crc {crc ^ 1:08x} in the header, {crc:08x} in the data"))

    def test_a_large_stored_member_is_written_whole_and_its_crc_checked(self):
        # Its CRC-32 is made in parts by the workers while it is copied out.
        directory = scratch_dir()
        data = fx.text(3 << 20, 4) * 7 + b"tail"
        crc = zlib.crc32(data)
        for told, status in ((crc, 0), (crc ^ 0x80, 4)):
            for jobs in ("1", "3", "16"):
                with self.subTest(crc=told, jobs=jobs):
                    path = write(directory, "large.zip", fx.archive(
                        [Member("large.bin", data, STORED, crc=told), Member("z", b"z")]))
                    done = run(["-p", "-j", jobs, path], timeout=60)
                    self.assertEqual(done.returncode, status, done.stderr)
                    self.assertTrue(done.stdout == data + b"z")
                    if status:
                        self.assertEqual(done.stderr, message(
                            path, f"large.bin: crc-mismatch: crc {told:08x} in the header, "
                                  f"{crc:08x} in the data"))

    def test_a_member_that_cannot_be_decoded_is_named_and_skipped(self):
        directory = scratch_dir()
        data = fx.text(5000, 9)
        coded = bytearray(fx.code(DEFLATED, data)[0])
        coded[0] = 0xFF  # a block type deflate does not have
        path = write(directory, "broken.zip", fx.archive([
            Member("broken.txt", data, DEFLATED, coded=bytes(coded)),
            Member("secret.txt", method=DEFLATED, coded=b"\x00" * 20, crc=3, size=9, flags=1),
            Member("after.txt", b"after\n")]))
        done = run(["-p", path])
        self.assertEqual(done.returncode, 2)
        self.assertEqual(done.stdout, b"after\n")
        lines = done.stderr.splitlines(keepends=True)
        self.assertTrue(lines[0].startswith(message(path, "broken.txt: data-error: ")[:-1]),
                        lines)
        self.assertEqual(lines[1], message(path, "secret.txt: not-tested: encrypted"))


def run_on_terminal(arguments, env, timeout=30):
    """zipshow with its standard output and error on a pty: what reached the
    terminal, and the exit status."""
    pid, master = pty.fork()
    if pid == 0:
        os.execve(ZIPSHOW, [ZIPSHOW, *arguments], env)
    seen = b""
    while True:
        ready, _, _ = select.select([master], [], [], timeout)
        if not ready:
            break
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    _, status = os.waitpid(pid, 0)
    os.close(master)
    return seen, os.waitstatus_to_exitcode(status)


class Pager(unittest.TestCase):
    def setUp(self):
        self.directory = scratch_dir()
        self.data = b"\x1b[31mred\x1b[0m and more\n" * 100
        self.path = write(self.directory, "paged.zip",
                          fx.archive([Member("escape.txt", self.data, DEFLATED)]))
        self.caught = os.path.join(self.directory, "caught")

    def environment(self, **values):
        env = {key: value for key, value in os.environ.items()
               if key not in ("PAGER", "ZIPSHOW_PAGER", "LESS")}
        env.update(values)
        return env

    def caught_bytes(self):
        with open(self.caught, "rb") as caught:
            return caught.read()

    def test_the_data_goes_through_zipshow_pager_and_nothing_raw_to_the_terminal(self):
        env = self.environment(ZIPSHOW_PAGER=f"cat > {self.caught}", PAGER="false")
        seen, status = run_on_terminal(["-p", self.path], env)
        self.assertEqual(status, 0, seen)
        self.assertEqual(self.caught_bytes(), self.data)
        self.assertNotIn(b"\x1b[31m", seen)

    def test_pager_is_the_next_choice_and_less_is_passed_as_set(self):
        for less in (None, "FX"):
            with self.subTest(less=less):
                values = {"PAGER": f"printf '%s' \"${{LESS-unset}}\" > {self.caught}; cat >/dev/null"}
                if less is not None:
                    values["LESS"] = less
                seen, status = run_on_terminal(["-p", self.path], self.environment(**values))
                self.assertEqual(status, 0, seen)
                self.assertEqual(self.caught_bytes(), (less or "unset").encode())

    def test_zipshow_outlives_a_ctrl_c_meant_for_the_pager(self):
        env = self.environment(
            ZIPSHOW_PAGER=f"kill -INT $PPID; kill -QUIT $PPID; sleep 0.2; cat > {self.caught}")
        seen, status = run_on_terminal(["-p", self.path], env)
        self.assertEqual(status, 0, seen)
        self.assertEqual(self.caught_bytes(), self.data)

    def test_a_pager_that_cannot_be_run_is_named_and_fails_the_run(self):
        env = self.environment(ZIPSHOW_PAGER="no-such-pager-for-zipshow")
        seen, status = run_on_terminal(["-p", self.path], env)
        self.assertEqual(status, 2, seen)
        self.assertIn(b"zipshow: cannot run the pager no-such-pager-for-zipshow", seen)
        self.assertNotIn(b"\x1b[31m", seen)

    def test_a_fault_is_told_once_the_pager_has_ended(self):
        crc = zlib.crc32(self.data)
        path = write(self.directory, "bad.zip",
                     fx.archive([Member("bad.txt", self.data, DEFLATED, crc=crc ^ 8)]))
        # The pager writes a mark when it is done: the message comes after it.
        env = self.environment(ZIPSHOW_PAGER="cat > /dev/null; echo PAGER-DONE")
        seen, status = run_on_terminal(["-p", path], env)
        self.assertEqual(status, 4, seen)
        self.assertLess(seen.index(b"PAGER-DONE"), seen.index(b"bad.txt: crc-mismatch: "))

    def test_a_pager_that_quits_early_ends_the_run_quietly(self):
        big = fx.text(20_000_000, 3)
        path = write(self.directory, "big.zip", fx.archive([Member("big.txt", big, DEFLATED)]))
        env = self.environment(ZIPSHOW_PAGER="head -c 10 > /dev/null")
        seen, status = run_on_terminal(["-p", path], env)
        self.assertEqual(status, 0, seen)
        self.assertEqual(seen, b"")


if __name__ == "__main__":
    unittest.main()
