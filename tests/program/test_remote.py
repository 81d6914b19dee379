"""Remote archives: zipshow on http URLs of archives made here and served
on 127.0.0.1 by nginx (ranges), Python's http.server (no ranges: the stream
walk) and the lying server (each lie its message and status 2). A remote
listing is compared with the listing of the same file on disk and with what
the test put into it; the requests and bytes with nginx's access log and
with where the archive's central directory lies."""
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

from zipcheck import ZIPSHOW, Unseekable, output_lines, zip_bytes

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from nginx_server import NginxServer  # noqa: E402
from python_servers import PASSWORD, USER, LyingServer, PlainServer  # noqa: E402

TAIL = 65536
REQUEST_MOST = 8 * 1024 * 1024
WHEN = (2022, 3, 4, 5, 6, 8)
NO_RANGES = "the server does not serve byte ranges; reading it whole"
NO_DIRECTORY = "no usable central directory at its end; reading it whole"


def remote_env(home):
    """No proxy and no ~/.netrc of the machine's."""
    env = {name: value for name, value in os.environ.items()
           if not name.lower().endswith("_proxy")}
    env["HOME"] = home
    return env


def pseudo_random(count, seed):
    """Bytes that do not compress, the same each run."""
    out = bytearray()
    state = seed
    while len(out) < count:
        state = (state * 6364136223846793005 + 1442695040888963407) % (1 << 64)
        out += state.to_bytes(8, "little")
    return bytes(out[:count])


def make_listing_archive(path):
    """Some 3,000 entries of every kind zipshow lists (deflated and stored,
    a directory, UTF-8 names), their central directory beyond the last
    64 KiB; the entries as (name, size) in the order written."""
    facts = []
    with zipfile.ZipFile(path, "w") as writer:
        for i in range(3000):
            name = f"tree/branch{i % 17:02}/leaf-{i:05}-with-a-longer-name.txt"
            if i % 500 == 7:
                name = f"tree/caf\u00e9-{i}.txt"
            data = (b"line %d\n" % i) * (i % 40) if i % 3 else pseudo_random(i % 700, i)
            info = zipfile.ZipInfo(name, WHEN)
            info.compress_type = zipfile.ZIP_DEFLATED if i % 2 else zipfile.ZIP_STORED
            info.external_attr = 0o100644 << 16
            writer.writestr(info, data)
            facts.append((name, len(data)))
        directory = zipfile.ZipInfo("tree/empty-dir/", WHEN)
        directory.external_attr = 0o40755 << 16 | 0x10
        writer.writestr(directory, b"")
        facts.append(("tree/empty-dir/", 0))
    return facts


def read_bytes(path):
    with open(path, "rb") as data:
        return data.read()


def directory_place(data):
    """(offset, size) of the central directory, from the end record."""
    end = data.rfind(b"PK\x05\x06")
    size, offset = struct.unpack_from("<II", data, end + 12)
    return offset, size


def stored_archive(entries):
    """An archive of stored (name, data) entries, byte by byte: fast for
    many. Its bytes, and the offset of each central record's end counted
    from the directory's start."""
    local, central, ends = bytearray(), bytearray(), []
    for name, data in entries:
        name = name.encode()
        crc = zipfile.crc32(data)
        offset = len(local)
        local += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0x2000, 0x5421, crc,
                             len(data), len(data), len(name), 0) + name + data
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 0, 0x2000, 0x5421,
                               crc, len(data), len(data), len(name), 0, 0, 0, 0, 0,
                               offset) + name
        ends.append(len(central))
    count = len(entries)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, min(count, 0xFFFF), min(count, 0xFFFF),
                      len(central), len(local), 0)
    if count > 0xFFFF:
        # More than the end record counts: a Zip64 end record and its locator.
        zip64_at = len(local) + len(central)
        end = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, count, count,
                          len(central), len(local)) + \
            struct.pack("<IIQI", 0x07064B50, 0, zip64_at, 1) + end
    return bytes(local + central + end), ends


def first_difference(got, wanted):
    """Where two long sequences first differ, for a failure's words (a diff
    of thousands of lines takes minutes)."""
    for at, (one, other) in enumerate(zip(got, wanted)):
        if one != other:
            return f"at {at}: {one!r} != {other!r}"
    return f"lengths {len(got)} != {len(wanted)}"


class RemoteCase(unittest.TestCase):
    maxDiff = 4000

    def assert_same(self, got, wanted):
        self.assertTrue(got == wanted, first_difference(got, wanted))

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="zipshow-remote-")
        cls.files = os.path.join(cls.dir, "files")
        cls.home = os.path.join(cls.dir, "home")
        os.mkdir(cls.files)
        os.mkdir(cls.home)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.files, name)

    def write(self, name, data):
        with open(self.path(name), "wb") as out:
            out.write(data)
        return self.path(name)

    def zipshow(self, *args, cwd=None):
        return subprocess.run([ZIPSHOW, *args], capture_output=True, timeout=120,
                              stdin=subprocess.DEVNULL, env=remote_env(self.home),
                              cwd=cwd or self.dir)

    def stderr_lines(self, result):
        return result.stderr.decode().splitlines()


class NginxCase(RemoteCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.facts = make_listing_archive(os.path.join(cls.files, "a.zip"))
        cls.nginx = NginxServer(cls.files).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.nginx.__exit__(None, None, None)
        super().tearDownClass()

    def logged(self, uri, count):
        return self.nginx.wait_for_requests(count, uri)

    def note(self, url, how, uri, count):
        """The note the read of `uri` ends with, its figures from the log."""
        logged = self.logged(uri, count)
        self.assertEqual(len(logged), count, logged)
        received = sum(int(entry["body_bytes"]) for entry in logged)
        requests = "1 request" if count == 1 else f"{count} requests"
        return f"zipshow: {url}: {how}: {requests}, {received:,} bytes received"


class Listing(NginxCase):
    def test_every_form_lists_what_the_file_on_disk_lists(self):
        forms = [[], ["-s"], ["-l"], ["-v"], ["-i", "*.txt", "-x", "tree/branch03/*"],
                 ["-l", "-x", "*/"]]
        local = self.path("a.zip")
        for number, form in enumerate(forms):
            uri = f"/a.zip?form={number}"
            url = self.nginx.url(uri[1:])
            with self.subTest(form=form):
                remote = self.zipshow(*form, url)
                on_disk = self.zipshow(*form, local)
                self.assertEqual(remote.returncode, 0, remote.stderr)
                self.assert_same(remote.stdout.split(b"\n"), on_disk.stdout.split(b"\n"))
                self.assertEqual(self.stderr_lines(remote),
                                 [self.note(url, "listed from its central directory", uri, 2)])
        # Against the facts: every name, in the order written, with its size.
        lines = output_lines(self.zipshow("-l", self.nginx.url("a.zip?facts")))
        self.assert_same([(line[31:].decode(), int(line[:12])) for line in lines], self.facts)

    def test_json_entries_are_the_files_and_say_they_come_from_the_directory(self):
        url = self.nginx.url("a.zip?json")
        remote = [json.loads(line) for line in output_lines(self.zipshow("--json", url))]
        on_disk = [json.loads(line)
                   for line in output_lines(self.zipshow("--json", self.path("a.zip")))]
        self.assertEqual(len(remote), len(self.facts) + 1)
        for got, wanted in zip(remote, on_disk):
            self.assertEqual(got["archive"], url)
            if got["type"] == "entry":
                self.assertEqual(got.pop("source"), "central")
                self.assertEqual(got.pop("mode"), "0755" if got["name"].endswith("/") else "0644")
            for record in (got, wanted):
                record.pop("archive")
                record.pop("mode", None)
            self.assertEqual(got, wanted)
        self.assert_same([(entry["name"], entry["size"]) for entry in remote[:-1]], self.facts)

    def test_a_listing_takes_the_tail_and_the_rest_of_the_directory(self):
        data = read_bytes(self.path("a.zip"))
        offset, _ = directory_place(data)
        self.assertGreater(len(data) - offset, TAIL)  # the directory reaches past the tail
        result = self.zipshow("-s", self.nginx.url("a.zip?count"))
        self.assertEqual(result.returncode, 0, result.stderr)
        logged = self.logged("/a.zip?count", 2)
        self.assertEqual([(entry["range"], entry["status"], int(entry["body_bytes"]))
                          for entry in logged],
                         [("bytes=-65536", "206", TAIL),
                          (f"bytes={offset}-{len(data) - TAIL - 1}", "206",
                           len(data) - TAIL - offset)])

    def test_a_small_archive_costs_one_request(self):
        self.write("small.zip", zip_bytes([("one.txt", b"1"), ("two.txt", b"22")], WHEN))
        url = self.nginx.url("small.zip")
        result = self.zipshow("-l", url)
        self.assertEqual(len(output_lines(result)), 2)
        self.assertEqual(self.stderr_lines(result),
                         [self.note(url, "listed from its central directory", "/small.zip", 1)])

    def test_a_large_directory_comes_in_requests_of_at_most_8_mib(self):
        entries = [(f"d/{i:06}-" + "n" * 150, b"") for i in range(120_000)]
        data, _ = stored_archive(entries)
        self.write("large.zip", data)
        offset, size = directory_place(data)
        self.assertGreater(size, 2 * REQUEST_MOST)
        result = self.zipshow("-s", self.nginx.url("large.zip"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(output_lines(result)), len(entries))
        logged = self.logged("/large.zip", 1)
        self.assertLessEqual(len(logged), size // REQUEST_MOST + 2)
        received = sum(int(entry["body_bytes"]) for entry in logged)
        self.assertEqual(received, len(data) - offset)

    def test_question_marks_and_stars_in_a_url_are_its_own(self):
        url = self.nginx.url("a.zip?x=*&y=?")
        result = self.zipshow("-s", url)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(output_lines(result)), len(self.facts))
        self.assertEqual(len(self.logged("/a.zip?x=*&y=?", 2)), 2)

    def test_a_file_of_the_urls_name_wins(self):
        url = self.nginx.url("wins.zip")
        # "http://host:port/wins.zip" as a path: http:/host:port/wins.zip
        place = os.path.join(self.dir, "cwd")
        as_path = os.path.join(place, url.replace("//", "/"))
        os.makedirs(os.path.dirname(as_path))
        with open(as_path, "wb") as out:
            out.write(zip_bytes([("only-here.txt", b"x")], WHEN))
        result = self.zipshow("-l", url, cwd=place)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([line[31:] for line in output_lines(result)], [b"only-here.txt"])
        self.assertEqual([e for e in self.nginx.requests() if e["uri"] == "/wins.zip"], [])

    def test_recover_reads_it_whole_as_a_stream(self):
        url = self.nginx.url("a.zip?whole")
        result = self.zipshow("-r", "-l", url)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_same(result.stdout.split(b"\n"),
                         self.zipshow("-l", self.path("a.zip")).stdout.split(b"\n"))
        self.assertEqual(self.stderr_lines(result),
                         [self.note(url, "read whole", "/a.zip?whole", 1)])
        self.assertEqual(self.logged("/a.zip?whole", 1)[0]["range"], "-")

    def test_a_cut_off_upload_is_read_as_a_stream(self):
        data = read_bytes(self.path("a.zip"))
        offset, _ = directory_place(data)
        cut = self.write("cut.zip", data[:offset * 2 // 3])
        url = self.nginx.url("cut.zip")
        result = self.zipshow("-l", url)
        on_disk = self.zipshow("-l", cut)
        self.assertEqual(result.returncode, 2)
        self.assert_same(result.stdout.split(b"\n"), on_disk.stdout.split(b"\n"))
        listed = [line[31:].decode() for line in output_lines(result)]
        self.assertGreater(len(listed), 100)
        self.assert_same(listed, [name for name, _ in self.facts[:len(listed)]])
        lines = self.stderr_lines(result)
        self.assertEqual(lines[0], f"zipshow: {url}: {NO_DIRECTORY}")
        self.assertIn(f"zipshow: {url}: cut off before its central directory", lines)
        self.assertEqual(lines[-1], self.note(url, "read whole", "/cut.zip", 2))

    def test_an_http_error_names_its_status(self):
        url = self.nginx.url("missing.zip")
        result = self.zipshow("-l", url)
        self.assertEqual((result.returncode, result.stdout), (2, b""))
        self.assertEqual(self.stderr_lines(result), [f"zipshow: {url}: HTTP 404 Not Found"])

    def test_the_server_is_gone_when_it_has_stopped(self):
        with NginxServer(self.files) as nginx:
            url = nginx.url("a.zip")
            self.assertEqual(self.zipshow("-s", url).returncode, 0)
        with self.assertRaises(OSError):
            socket.create_connection(("127.0.0.1", nginx.port), timeout=1).close()


class CheckAndNested(NginxCase):
    def spread_archive(self):
        """Entries far apart (stored random data), one streamed with a
        descriptor, and a central name that differs from its header's."""
        target = self.path("spread.zip")
        with zipfile.ZipFile(target, "w") as writer:
            for i in range(12):
                info = zipfile.ZipInfo(f"part{i:02}.bin", WHEN)
                writer.writestr(info, pseudo_random(150_000 + i, 100 + i))
        data = bytearray(read_bytes(target))
        offset, _ = directory_place(bytes(data))
        # The fourth record's name: part03.bin -> pArt03.bin in the directory.
        record = offset
        for _ in range(3):
            name_length, extra_length, comment_length = struct.unpack_from("<HHH", data,
                                                                            record + 28)
            record += 46 + name_length + extra_length + comment_length
        data[record + 46 + 1] = ord("A")
        streamed = Unseekable()
        with zipfile.ZipFile(streamed, "w") as writer:
            writer.writestr(zipfile.ZipInfo("streamed.txt", WHEN), b"streamed\n" * 1000)
        self.write("spread.zip", bytes(data))
        self.write("streamed.zip", bytes(streamed.data))

    def test_the_check_reports_as_on_the_file_from_far_fewer_bytes(self):
        self.spread_archive()
        for name in ("spread.zip", "streamed.zip", "a.zip"):
            url = self.nginx.url(name + "?check")
            with self.subTest(name=name):
                remote = self.zipshow("--check", url)
                on_disk = self.zipshow("--check", self.path(name))
                self.assertEqual(remote.returncode, on_disk.returncode)
                self.assert_same(remote.stdout.replace(url.encode(), b"ARCHIVE").split(b"\n"),
                                 on_disk.stdout.replace(self.path(name).encode(),
                                                        b"ARCHIVE").split(b"\n"))
                logged = self.logged(f"/{name}?check", 1)
                self.assertEqual(self.stderr_lines(remote),
                                 [self.note(url, "local headers read by range", f"/{name}?check",
                                            len(logged))])
        spread = self.zipshow("--check", self.nginx.url("spread.zip?facts")).stdout.decode()
        self.assertIn(": pArt03.bin: name-differs: ", spread)
        size = os.path.getsize(self.path("spread.zip"))
        received = sum(int(e["body_bytes"]) for e in self.logged("/spread.zip?facts", 1))
        self.assertLess(received, size // 10)
        # Thousands of small entries: their headers joined into few requests.
        self.assertLessEqual(len(self.logged("/a.zip?check", 1)), 4)

    def test_nested_archives_are_read_by_range(self):
        inner = zip_bytes([("inner/a.txt", b"a" * 100), ("inner/b.txt", b"b")], WHEN)
        deeper = zip_bytes([("deep.txt", b"d" * 10), ("lib.jar", inner)], WHEN)
        target = self.path("outer.zip")
        with zipfile.ZipFile(target, "w") as writer:
            writer.writestr(zipfile.ZipInfo("pad0.bin", WHEN), pseudo_random(300_000, 1))
            writer.writestr(zipfile.ZipInfo("stored.jar", WHEN), deeper)
            writer.writestr(zipfile.ZipInfo("pad1.bin", WHEN), pseudo_random(300_000, 2))
            info = zipfile.ZipInfo("deflated.zip", WHEN)
            info.compress_type = zipfile.ZIP_DEFLATED
            writer.writestr(info, inner + b"\0" * 1000)
            writer.writestr(zipfile.ZipInfo("pad2.bin", WHEN), pseudo_random(300_000, 3))
        url = self.nginx.url("outer.zip")
        remote = self.zipshow("-R", "-l", url)
        on_disk = self.zipshow("-R", "-l", target)
        self.assertEqual(remote.returncode, 0, remote.stderr)
        self.assertEqual(remote.stdout, on_disk.stdout)
        names = [line[31:].decode() for line in output_lines(remote)]
        self.assertIn("stored.jar!/lib.jar!/inner/b.txt", names)
        self.assertIn("deflated.zip!/inner/a.txt", names)
        received = sum(int(e["body_bytes"]) for e in self.logged("/outer.zip", 1))
        self.assertLess(received, os.path.getsize(target) // 4)


class Data(NginxCase):
    """-t and -p over a remote archive: the data fetched by range, what -t
    says and -p writes the same as for the file on disk."""

    def data_archive(self):
        """Entries of every method python writes, one with a flipped byte in
        its data (the CRC-32 no longer holds), far apart."""
        target = self.path("data.zip")
        contents = {}
        with zipfile.ZipFile(target, "w") as writer:
            for i, method in enumerate([zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED,
                                        zipfile.ZIP_BZIP2, zipfile.ZIP_LZMA] * 2):
                name = f"member{i}.bin"
                data = pseudo_random(200_000, i) if i % 2 else (b"text %d\n" % i) * 5000
                info = zipfile.ZipInfo(name, WHEN)
                info.compress_type = method
                writer.writestr(info, data)
                contents[name] = data
        raw = bytearray(read_bytes(target))
        with zipfile.ZipFile(target) as reader:
            broken = reader.getinfo("member0.bin")
        # Stored: the data starts after the 30-byte header and its name.
        raw[broken.header_offset + 30 + len("member0.bin") + 10] ^= 0xFF
        self.write("data.zip", bytes(raw))
        return contents

    def test_test_and_print_read_the_data_by_range(self):
        contents = self.data_archive()
        url = self.nginx.url("data.zip?test")
        remote = self.zipshow("-t", url)
        on_disk = self.zipshow("-t", self.path("data.zip"))
        self.assertEqual(remote.returncode, 4, remote.stderr)
        self.assertEqual(remote.returncode, on_disk.returncode)
        self.assertEqual(remote.stdout.replace(url.encode(), b"ARCHIVE"),
                         on_disk.stdout.replace(self.path("data.zip").encode(), b"ARCHIVE"))
        self.assertIn(b": member0.bin: crc-mismatch: ", remote.stdout)
        self.assertIn(b"8 entries tested, 1 failed", remote.stdout)
        logged = self.logged("/data.zip?test", 1)
        self.assertEqual(self.stderr_lines(remote)[-1],
                         self.note(url, "data read by range", "/data.zip?test", len(logged)))
        for name in ("member5.bin", "member6.bin"):
            with self.subTest(name=name):
                printed = self.zipshow("-p", "-i", name, self.nginx.url("data.zip?" + name))
                self.assertEqual(printed.returncode, 0, printed.stderr)
                self.assertEqual(printed.stdout, contents[name])

    def test_a_stream_from_a_server_without_ranges_is_tested_as_it_passes(self):
        streamed = Unseekable()
        with zipfile.ZipFile(streamed, "w", zipfile.ZIP_DEFLATED) as writer:
            for i in range(20):
                writer.writestr(zipfile.ZipInfo(f"s/{i}.txt", WHEN), b"y" * (i * 97))
        self.write("tested-stream.zip", bytes(streamed.data))
        with PlainServer(self.files) as server:
            url = server.url("tested-stream.zip")
            result = self.zipshow("-t", url)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn(b"20 entries tested, 0 failed", result.stdout)
            self.assertEqual(self.stderr_lines(result)[0], f"zipshow: {url}: {NO_RANGES}")
            printed = self.zipshow("-p", "-i", "s/3.txt", url)
            self.assertEqual(printed.stdout, b"y" * 291)


class NoRanges(RemoteCase):
    def test_pythons_server_is_read_as_a_stream(self):
        streamed = Unseekable()
        with zipfile.ZipFile(streamed, "w", zipfile.ZIP_DEFLATED) as writer:
            for i in range(50):
                writer.writestr(zipfile.ZipInfo(f"s/{i}.txt", WHEN), b"x" * (i * 31))
        local = self.write("stream.zip", bytes(streamed.data))
        with PlainServer(self.files) as server:
            url = server.url("stream.zip")
            for form in (["-l"], ["-v"], ["--json"]):
                with self.subTest(form=form):
                    result = self.zipshow(*form, url)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    wanted = self.zipshow(*form, local).stdout
                    self.assertEqual(result.stdout, wanted.replace(local.encode(), url.encode()))
                    lines = self.stderr_lines(result)
                    self.assertEqual(lines[0], f"zipshow: {url}: {NO_RANGES}")
                    self.assertTrue(lines[1].startswith(f"zipshow: {url}: read whole: "))
        self.assertEqual(len(output_lines(result)), 50 + 1)


class Lies(RemoteCase):
    """Each lie of the lying server: its message naming the URL, status 2,
    and what came before it still listed."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        facts = make_listing_archive(os.path.join(cls.files, "a.zip"))
        cls.count = len(facts)
        cls.data = read_bytes(os.path.join(cls.files, "a.zip"))
        cls.server = LyingServer(cls.files).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)
        super().tearDownClass()

    def test_each_lie_gives_its_message_and_status_2(self):
        size = len(self.data)
        offset, _ = directory_place(self.data)
        first, last = offset, size - TAIL - 1
        tail = f"{size - TAIL}-{size - 1}"
        cases = [
            ("wrong-range", f"the server sent bytes 0-{last - first} for {first}-{last}"),
            ("short", f"the body was short: {TAIL // 2} of {TAIL} bytes for {tail}"),
            ("grow", f"the file's size changed from {size} to {size + 100} bytes"),
            ("whole-range", "the server answered HTTP 200 OK, not 206 Partial Content, "
                            f"for bytes {first}-{last}"),
            ("stall/100", "no byte came for 1 second"),
            ("status/404/Not%20Found", "HTTP 404 Not Found"),
            ("status/500/", "HTTP 500 Internal Server Error"),
            ("redirect/6", "more than 5 redirects"),
            ("redirect-to/file:%2F%2F%2Fetc%2Fpasswd",
             "a redirect to file:///etc/passwd was refused: only http and https are followed"),
        ]
        for mode, words in cases:
            url = self.server.url(f"{mode}/a.zip") if "redirect-to" not in mode else \
                self.server.url(mode)
            with self.subTest(mode=mode):
                result = self.zipshow("--timeout=1", "-l", url)
                self.assertEqual((result.returncode, result.stdout), (2, b""))
                self.assertEqual(self.stderr_lines(result)[0], f"zipshow: {url}: {words}")

    def test_up_to_five_redirects_are_followed(self):
        result = self.zipshow("-s", self.server.url("redirect/5/a.zip"))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(len(output_lines(result)), self.count)

    def test_what_was_listed_before_a_lie_stays(self):
        entries = [(f"many/{i:06}-" + "m" * 100, b"") for i in range(80_000)]
        data, ends = stored_archive(entries)
        self.write("many.zip", data)
        url = self.server.url("after/2/wrong-range/many.zip")
        result = self.zipshow("-s", url)
        self.assertEqual(result.returncode, 2)
        whole = sum(1 for end in ends if end <= REQUEST_MOST)
        lines = output_lines(result)
        self.assertEqual(len(lines), whole)
        self.assertEqual(lines[-1][:14], entries[whole - 1][0][:14].encode())
        offset, _ = directory_place(data)
        first, last = offset + REQUEST_MOST, len(data) - TAIL - 1
        self.assertEqual(self.stderr_lines(result)[0],
                         f"zipshow: {url}: the server sent bytes 0-{last - first} "
                         f"for {first}-{last}")

    def test_credentials_are_never_shown(self):
        port = self.server.port
        secret = f"http://{USER}:{PASSWORD}@127.0.0.1:{port}"
        shown = f"http://127.0.0.1:{port}"
        for form in (["--json"], ["-l"], ["--check"]):
            with self.subTest(form=form):
                result = self.zipshow(*form, f"{secret}/auth/a.zip", f"{secret}/auth/a.zip?2")
                self.assertEqual(result.returncode, 0, result.stderr)
                everything = result.stdout + result.stderr
                self.assertNotIn(PASSWORD.encode(), everything)
                self.assertNotIn(USER.encode(), everything)
                self.assertIn(f"{shown}/auth/a.zip".encode(), result.stdout)
        failed = self.zipshow("-l", f"{secret}/status/403/Forbidden")
        self.assertEqual(self.stderr_lines(failed),
                         [f"zipshow: {shown}/status/403/Forbidden: HTTP 403 Forbidden"])


class Options(RemoteCase):
    def test_timeout_takes_whole_seconds(self):
        for value in ("0", "x", "-1", "1.5", "86401", ""):
            with self.subTest(value=value):
                result = self.zipshow(f"--timeout={value}", "http://127.0.0.1:9/a.zip")
                self.assertEqual(result.returncode, 2)
                self.assertEqual(self.stderr_lines(result)[0],
                                 f"zipshow: invalid seconds for --timeout: {value}")

    def test_tls_peers_are_verified(self):
        key, certificate = self.path("key.pem"), self.path("certificate.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj",
                        "/CN=zipshow-test", "-addext", "subjectAltName=IP:127.0.0.1",
                        "-keyout", key, "-out", certificate],
                       check=True, capture_output=True)
        self.write("tls.zip", zip_bytes([("t.txt", b"t")], WHEN))
        with NginxServer(self.files, certificate, key) as nginx:
            url = nginx.url("tls.zip")
            result = self.zipshow("-l", url)
        self.assertEqual((result.returncode, result.stdout), (2, b""))
        self.assertRegex(self.stderr_lines(result)[0],
                         f"^zipshow: {url}: SSL certificate problem: ")


if __name__ == "__main__":
    unittest.main()
