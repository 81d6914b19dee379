"""-t: every selected entry's data decoded and held against its records.
Each method's sound data passes and a flipped byte in it is found; the
codes and details come from what the test put in (the CRC-32 and sizes it
wrote, the bytes it cut); the summary and the exit status follow them;
unzip -t agrees on which entries pass and which fail, on archives made by
zip, zipfile and by hand; a stream is tested as it passes; the workers give
the same lines in the same order whatever their number; --json, -v, -i/-x,
-R and --check --test give what they add. Runs under TSan too."""
import json
import os
import re
import shutil
import struct
import subprocess
import unittest
import zipfile
import zlib

import data_fixtures as fx
from data_fixtures import BZIP2, DEFLATED, LZMA, STORED, XZ, ZSTD, Member
from zipcheck import ZIPSHOW, Unseekable, output_lines, run, scratch_dir, zip_bytes

METHODS = [("stored", STORED), ("deflate", DEFLATED), ("bzip2", BZIP2), ("lzma", LZMA),
           ("zstd", ZSTD), ("xz", XZ)]
JSON_NAMES = {STORED: "stored", DEFLATED: "deflate", BZIP2: "bzip2", LZMA: "lzma",
              ZSTD: "zstd", XZ: "xz", 9: "deflate64"}


def write(directory, name, data):
    path = os.path.join(directory, name)
    with open(path, "wb") as out:
        out.write(data)
    return path


def summary(path, tested, failed, not_tested):
    return f"{path}: {tested} entries tested, {failed} failed, {not_tested} not tested".encode()


def finding(path, name, code, detail):
    return f"{path}: {name}: {code}: {detail}".encode()


class Methods(unittest.TestCase):
    def test_every_methods_sound_data_passes_and_a_flipped_byte_fails(self):
        directory = scratch_dir()
        for label, method in METHODS:
            for size in (3000, 400_000, 5_000_000):
                with self.subTest(method=label, size=size):
                    data = fx.text(size, size)
                    sound = fx.archive([Member("a.txt", data, method)])
                    path = write(directory, f"{label}.zip", sound)
                    done = run(["-t", "-v", path])
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(output_lines(done),
                                     [f"{path}: a.txt: ok".encode(), summary(path, 1, 0, 0)])
                    offset = fx.data_offset(sound, 0)
                    damaged = fx.flipped(sound, offset + fx.damaging_flip(method, data))
                    write(directory, f"{label}.zip", damaged)
                    done = run(["-t", path])
                    self.assertEqual(done.returncode, 4, done.stderr)
                    lines = output_lines(done)
                    self.assertEqual(lines[-1], summary(path, 1, 1, 0))
                    self.assertEqual(len(lines), 2)
                    self.assertRegex(lines[0].decode(),
                                     r": a\.txt: (crc-mismatch|size-mismatch|data-error): ")

    def test_a_crc_that_does_not_match_is_named_with_both_values(self):
        directory = scratch_dir()
        data = b"the data as it stands\n" * 50
        crc = zlib.crc32(data)
        path = write(directory, "crc.zip",
                     fx.archive([Member("f.txt", data, DEFLATED, crc=crc ^ 0xFF)]))
        done = run(["-t", path])
        self.assertEqual(done.returncode, 4)
        self.assertEqual(output_lines(done), [
            finding(path, "f.txt", "crc-mismatch",
                    f"crc {crc ^ 0xFF:08x} in the header, {crc:08x} in the data"),
            summary(path, 1, 1, 0)])

    def test_a_size_that_does_not_match_is_named_with_both(self):
        directory = scratch_dir()
        data = b"0123456789" * 100
        path = write(directory, "size.zip",
                     fx.archive([Member("f.txt", data, BZIP2, size=len(data) + 5)]))
        done = run(["-t", path])
        self.assertEqual(done.returncode, 4)
        self.assertEqual(output_lines(done)[0], finding(
            path, "f.txt", "size-mismatch",
            f"size {len(data) + 5} in the header, {len(data)} in the data"))

    def test_a_bomb_stops_past_the_size_it_claims(self):
        directory = scratch_dir()
        data = bytes(200 << 20)
        coded = fx.code(DEFLATED, data)[0]
        path = write(directory, "bomb.zip", fx.archive(
            [Member("small.txt", method=DEFLATED, coded=coded, crc=0, size=1000)]))
        done = run(["-t", path], timeout=20)
        self.assertEqual(done.returncode, 4)
        self.assertEqual(output_lines(done)[0], finding(
            path, "small.txt", "size-mismatch", "size 1000 in the header, more than 1000 in the data"))

    def test_data_that_runs_past_the_end_of_the_file_is_cut_off(self):
        directory = scratch_dir()
        data = fx.text(100_000, 3)
        coded = fx.code(DEFLATED, data)[0]
        from zipcheck import local_header
        whole = local_header("cut.txt", len(coded), len(data), fx.WHEN, method=DEFLATED,
                             crc=zlib.crc32(data)) + coded
        path = write(directory, "cut.zip", whole[:len(whole) - len(coded) // 2])
        done = run(["-t", path])
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"cut.txt: cut-off: the data ends after ", done.stdout)
        self.assertEqual(output_lines(done)[-1], summary(path, 1, 1, 0))

    def test_the_central_directory_is_held_against_the_data_where_it_was_read(self):
        directory = scratch_dir()
        data = b"the local header is right\n" * 40
        crc = zlib.crc32(data)
        members = [Member("right.txt", data, DEFLATED),
                   Member("wrong.txt", data, DEFLATED, central_crc=crc ^ 0x10)]
        plain = write(directory, "plain.zip", fx.archive(members))
        stub = write(directory, "stub.zip", fx.archive(members, prefix=b"#!/bin/sh\n" * 20))
        wrong = finding("{}", "wrong.txt", "crc-mismatch",
                        f"crc {crc ^ 0x10:08x} in the central directory, {crc:08x} in the data")
        # Read for a stub in front, and with -r; not read otherwise.
        for path, arguments in ((stub, []), (plain, ["-r"])):
            with self.subTest(path=path, arguments=arguments):
                done = run(["-t", *arguments, path])
                self.assertEqual(done.returncode, 4, done.stderr)
                self.assertEqual(output_lines(done), [wrong.replace(b"{}", path.encode()),
                                                      summary(path, 2, 1, 0)])
        # Unread, it says nothing; nor does unzip -t, which holds the data
        # against the local header.
        done = run(["-t", plain])
        self.assertEqual(done.returncode, 0)
        self.assertEqual(output_lines(done), [summary(plain, 2, 0, 0)])
        if shutil.which("unzip"):
            self.assertEqual(unzip_results(plain), {"right.txt": True, "wrong.txt": True})

    def test_methods_without_a_decoder_and_encrypted_entries_are_not_tested(self):
        directory = scratch_dir()
        path = write(directory, "untested.zip", fx.archive([
            Member("d64.bin", method=9, coded=b"\x00" * 20, crc=1, size=20),
            Member("ppmd.bin", method=98, coded=b"\x01" * 20, crc=1, size=20),
            Member("secret.txt", method=DEFLATED, coded=b"\x02" * 32, crc=1, size=20, flags=1),
            Member("plain.txt", b"plain\n")]))
        done = run(["-t", path])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(output_lines(done), [
            finding(path, "d64.bin", "not-tested", "no decoder for Defl64"),
            finding(path, "ppmd.bin", "not-tested", "no decoder for PPMd"),
            finding(path, "secret.txt", "not-tested", "encrypted"),
            summary(path, 1, 0, 3)])


def unzip_results(path):
    """Name to True (unzip -t says OK) or False (it names an error), for the
    entries it tests."""
    done = subprocess.run(["unzip", "-t", path], capture_output=True)
    results = {}
    for line in done.stdout.decode(errors="replace").splitlines():
        found = re.match(r"\s+testing: (\S+)\s+(.*)$", line)
        if found:
            results[found.group(1)] = found.group(2).strip() == "OK"
    for line in done.stderr.decode(errors="replace").splitlines() + \
            done.stdout.decode(errors="replace").splitlines():
        found = re.search(r"(?:error|bad CRC|invalid)[^:]*: ?.*?(\S+\.\w+)\s*$", line)
        if found and found.group(1) in results:
            results[found.group(1)] = False
    return results


def zipshow_results(path):
    done = run(["-t", "-v", path])
    results = {}
    for line in output_lines(done)[:-1]:
        name, _, rest = line.decode()[len(path) + 2:].partition(": ")
        results[name] = rest == "ok"
    return results


@unittest.skipUnless(shutil.which("unzip"), "unzip is not installed")
class AgainstUnzip(unittest.TestCase):
    def archives(self, directory):
        """Archives unzip can test, sound and damaged, from three writers."""
        made = {}
        sound = [(f"f{n}.txt", fx.text(1000 * n * n + 10, n)) for n in range(1, 9)]
        for label, method in (("stored", zipfile.ZIP_STORED), ("deflated", zipfile.ZIP_DEFLATED),
                              ("bzip2", zipfile.ZIP_BZIP2)):
            made[f"zipfile-{label}.zip"] = zip_bytes(sound, fx.WHEN, method)
            made[f"streamed-{label}.zip"] = zip_bytes(sound, fx.WHEN, method, streamed=True)
        by_hand = [Member(name, data, DEFLATED if n % 2 else STORED)
                   for n, (name, data) in enumerate(sound)]
        by_hand[2].crc ^= 1
        by_hand[5].coded = by_hand[5].coded[:10] + bytes([by_hand[5].coded[10] ^ 0xFF]) + \
            by_hand[5].coded[11:]
        made["by-hand.zip"] = fx.archive(by_hand)
        for name, data in made.items():
            write(directory, name, data)
        if shutil.which("zip"):
            sources = os.path.join(directory, "sources")
            os.makedirs(sources)
            for name, data in sound:
                write(sources, name, data)
            subprocess.run(["zip", "-q", "-r", os.path.join(directory, "zip-cli.zip"), "."],
                           cwd=sources, check=True)
            made["zip-cli.zip"] = None
        return made

    def test_the_same_entries_pass_and_fail(self):
        directory = scratch_dir()
        for name in self.archives(directory):
            path = os.path.join(directory, name)
            with self.subTest(archive=name):
                expected = unzip_results(path)
                self.assertTrue(expected)
                found = zipshow_results(path)
                for entry, passed in expected.items():
                    self.assertEqual(found.get(entry), passed, entry)
        # The by-hand archive has its two faults where they were put.
        found = zipshow_results(os.path.join(directory, "by-hand.zip"))
        self.assertEqual([name for name, passed in found.items() if not passed],
                         ["f3.txt", "f6.txt"])


class Streams(unittest.TestCase):
    def test_a_stream_is_tested_as_it_passes(self):
        entries = [(f"s{n}.bin", fx.text(70_000 * n + 5, n)) for n in range(6)]
        for label, method in (("stored", zipfile.ZIP_STORED), ("deflated", zipfile.ZIP_DEFLATED),
                              ("bzip2", zipfile.ZIP_BZIP2), ("lzma", zipfile.ZIP_LZMA)):
            for streamed in (False, True):
                with self.subTest(method=label, streamed=streamed):
                    data = zip_bytes(entries, fx.WHEN, method, streamed=streamed)
                    done = run(["-t", "-v", "-"], input=data)
                    self.assertEqual(done.returncode, 0, done.stderr)
                    self.assertEqual(output_lines(done),
                                     [f"-: {name}: ok".encode() for name, _ in entries] +
                                     [summary("-", len(entries), 0, 0)])

    def test_a_flipped_byte_in_a_stream_is_found_and_the_walk_goes_on(self):
        # Of open length (read on the way), and of known length (its pieces
        # handed to a worker, or read on the way with -j 1).
        for descriptor in (True, False):
            for jobs in ("1", "4"):
                with self.subTest(descriptor=descriptor, jobs=jobs):
                    entries = [Member(f"e{n}.txt", fx.text(900_000, n), DEFLATED,
                                      descriptor=descriptor) for n in range(3)]
                    data = fx.archive(entries)
                    # Inside the second entry's data, near its start.
                    second = data.index(b"e1.txt") + len(b"e1.txt") + 200
                    done = run(["-t", "-j", jobs, "-"], input=fx.flipped(data, second, 0xFF))
                    self.assertEqual(done.returncode, 4, done.stderr)
                    lines = output_lines(done)
                    self.assertRegex(lines[0].decode(),
                                     r"^-: e1\.txt: (crc-mismatch|size-mismatch|data-error): ")
                    self.assertEqual(lines[1], summary("-", 3, 1, 0))


class Workers(unittest.TestCase):
    def test_the_lines_are_the_same_whatever_the_number_of_workers(self):
        directory = scratch_dir()
        members = [Member(f"m{n:03}.txt", fx.text(500 + 3000 * (n % 13), n),
                          [STORED, DEFLATED, BZIP2, ZSTD][n % 4]) for n in range(120)]
        for n in range(0, 120, 9):
            members[n].crc ^= 0x100
        path = write(directory, "many.zip", fx.archive(members))
        expected = []
        for n, member in enumerate(members):
            if n % 9 == 0:
                right = zlib.crc32(member.data)
                expected.append(finding(path, member.name.decode(), "crc-mismatch",
                                        f"crc {member.crc:08x} in the header, {right:08x} in the data"))
        expected.append(summary(path, 120, len(expected), 0))
        for jobs in ("1", "2", "5", "64"):
            with self.subTest(jobs=jobs):
                done = run(["-t", "-j", jobs, path])
                self.assertEqual(done.returncode, 4, done.stderr)
                self.assertEqual(output_lines(done), expected)
        done = run(["-t", "--jobs=3", path])
        self.assertEqual(output_lines(done), expected)

    def test_a_number_of_workers_out_of_range_is_refused(self):
        for value in ("0", "65", "x", "", "-1"):
            with self.subTest(value=value):
                done = run(["-t", f"--jobs={value}", "a.zip"])
                self.assertEqual(done.returncode, 2)
                self.assertIn(b"invalid number for --jobs", done.stderr)


class Forms(unittest.TestCase):
    def test_json_gives_one_record_per_entry_and_a_summary(self):
        directory = scratch_dir()
        good = fx.text(2000, 1)
        members = [Member("good.txt", good, ZSTD),
                   Member("bad.txt", good, XZ, crc=zlib.crc32(good) ^ 2),
                   Member("old.bin", method=9, coded=b"\x00" * 4, crc=7, size=4)]
        path = write(directory, "forms.zip", fx.archive(members))
        done = run(["-t", "--json", path])
        self.assertEqual(done.returncode, 4)
        records = [json.loads(line) for line in output_lines(done)]
        self.assertEqual(records[0], {"type": "test", "archive": path, "entry": "good.txt",
                                      "result": "ok", "detail": None, "method": ZSTD,
                                      "method_name": "zstd", "size": len(good),
                                      "crc32": f"{zlib.crc32(good):08x}"})
        self.assertEqual(records[1]["result"], "crc-mismatch")
        self.assertEqual(records[1]["method_name"], "xz")
        self.assertEqual(records[1]["crc32"], f"{zlib.crc32(good) ^ 2:08x}")
        self.assertEqual(records[2]["result"], "not-tested")
        self.assertEqual(records[2]["detail"], "no decoder for Defl64")
        self.assertEqual(records[2]["method_name"], "deflate64")
        self.assertEqual(records[3], {"type": "test_summary", "archive": path, "tested": 2,
                                      "failed": 1, "not_tested": 1})

    def test_filters_choose_the_entries_tested(self):
        directory = scratch_dir()
        members = [Member(name, name.encode() * 10, DEFLATED)
                   for name in ("a.txt", "b.log", "c/d.txt")]
        path = write(directory, "filtered.zip", fx.archive(members))
        done = run(["-t", "-v", "-i", "*.txt", "-x", "c/*", path])
        self.assertEqual(output_lines(done),
                         [f"{path}: a.txt: ok".encode(), summary(path, 1, 0, 0)])

    def test_check_and_test_give_a_summary_each(self):
        directory = scratch_dir()
        data = b"checked and tested\n"
        path = write(directory, "both.zip", fx.archive([Member("x.txt", data, DEFLATED)]))
        done = run(["--check", "--test", path])
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(output_lines(done), [
            f"{path}: 0 problems, 0 notes; 1 entries checked".encode(), summary(path, 1, 0, 0)])

    def test_t_and_p_together_are_refused(self):
        done = run(["-t", "-p", "a.zip"])
        self.assertEqual(done.returncode, 2)
        self.assertIn(b"-t and -p cannot be given together", done.stderr)


def trickled(data, pieces, pause):
    """Runs zipshow -t - on `data` written in `pieces` with `pause` seconds
    between them, its standard error on a pty: its standard output, what
    reached the terminal, and its exit status."""
    import pty
    import select
    import threading
    import time
    master, slave = pty.openpty()
    child = subprocess.Popen([ZIPSHOW, "-t", "-"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=slave)
    os.close(slave)

    def feed():
        step = len(data) // pieces + 1
        for at in range(0, len(data), step):
            child.stdin.write(data[at:at + step])
            child.stdin.flush()
            time.sleep(pause)
        child.stdin.close()

    feeder = threading.Thread(target=feed)
    feeder.start()
    seen = b""
    while True:
        ready, _, _ = select.select([master], [], [], 10)
        if not ready:
            break
        try:
            chunk = os.read(master, 65536)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
    out = child.stdout.read()
    child.stdout.close()
    feeder.join()
    child.wait()
    os.close(master)
    return out, seen, child.returncode


class Progress(unittest.TestCase):
    def test_a_terminal_is_told_how_far_the_test_has_come_and_the_line_is_erased(self):
        members = [Member(f"p{n}.txt", fx.text(20_000, n), DEFLATED) for n in range(12)]
        data = fx.archive(members)
        out, seen, status = trickled(data, 12, 0.12)
        self.assertEqual(status, 0)
        self.assertEqual(out.splitlines(), [summary("-", 12, 0, 0)])
        self.assertRegex(seen.decode(), r"\rzipshow: tested [0-9.]+ MB, [0-9.]+ MB/s: p\d+\.txt")
        # The last line shown is erased before the run ends.
        self.assertTrue(seen.endswith(b"\r\x1b[K"), seen[-40:])

    def test_a_pipe_gets_no_progress(self):
        members = [Member(f"q{n}.txt", fx.text(20_000, n), DEFLATED) for n in range(6)]
        done = run(["-t", "-"], input=fx.archive(members))
        self.assertEqual(done.stderr, b"")


class Nested(unittest.TestCase):
    def test_nested_entries_are_tested_in_stored_and_deflated_archives(self):
        directory = scratch_dir()
        inner = [Member("in/a.txt", fx.text(30_000, 1), DEFLATED),
                 Member("in/b.txt", fx.text(20_000, 2), DEFLATED)]
        inner[1].crc ^= 4
        jar = fx.archive(inner)
        for method in (STORED, DEFLATED):
            with self.subTest(method=method):
                outer = fx.archive([Member("lib/x.jar", jar, method), Member("top.txt", b"top")])
                path = write(directory, f"outer{method}.zip", outer)
                for source in ("file", "stream"):
                    arguments = ["-t", "-v", "-R", path if source == "file" else "-"]
                    shown = path if source == "file" else "-"
                    done = run(arguments, input=outer if source == "stream" else None)
                    self.assertEqual(done.returncode, 4, (source, done.stderr))
                    lines = output_lines(done)
                    self.assertIn(f"{shown}: lib/x.jar!/in/a.txt: ok".encode(), lines)
                    self.assertTrue(any(line.startswith(
                        f"{shown}: lib/x.jar!/in/b.txt: crc-mismatch: ".encode())
                        for line in lines), lines)
                    if source == "file":
                        self.assertIn(f"{shown}: lib/x.jar: ok".encode(), lines)
                        self.assertEqual(lines[-1], summary(shown, 4, 1, 0))
                    else:
                        # On a stream the jar's bytes are read as the archive
                        # in it while they pass.
                        self.assertIn(finding(shown, "lib/x.jar", "not-tested",
                                              "its data passed before it could be tested"),
                                      lines)
                        self.assertEqual(lines[-1], summary(shown, 3, 1, 1))


if __name__ == "__main__":
    unittest.main()
