"""The HTTP client (platform/http.h), driven by tests/support/http_probe,
against real servers started here on 127.0.0.1: nginx for ranges, TLS and
its access log; the lying server for each lie, redirects, stalls, statuses,
credentials and a proxy; Python's http.server (no ranges) for streams.
Every expectation comes from the bytes a test put into the served files and
from what the servers logged."""
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))

from nginx_server import NginxServer, free_port  # noqa: E402
from python_servers import PASSWORD, USER, LyingServer, PlainServer  # noqa: E402
from zipcheck import capture  # noqa: E402

PROBE = os.environ.get("HTTP_PROBE", os.path.join(os.getcwd(), "http_probe"))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TAIL = 65536
PROBE_SECONDS = 20  # a hang guard: every case here ends well within it

NO_LIBRARY, REFUSED, ANSWER, NOT_ASKED, STALLED, TRANSFER, STOPPED = range(-100, -107, -1)


def version():
    with open(os.path.join(ROOT, "CMakeLists.txt")) as cmake:
        return re.search(r"project\(zipshow VERSION ([0-9.]+)", cmake.read()).group(1)


def make_files(directory):
    """The served files, random bytes of a few sizes; name -> bytes."""
    generator = random.Random(20240517)
    sizes = {"a.bin": 300_000, "small.bin": 1000, "one.bin": 1, "empty.bin": 0,
             "big.bin": 3_000_000}
    files = {name: generator.randbytes(size) for name, size in sizes.items()}
    for name, data in files.items():
        with open(os.path.join(directory, name), "wb") as out:
            out.write(data)
    return files


def probe_env(home, extra=None):
    """No proxy and no ~/.netrc of the machine's: HOME is the test's own."""
    env = {name: value for name, value in os.environ.items()
           if not name.lower().endswith("_proxy")}
    env["HOME"] = home
    env.update(extra or {})
    return env


class ProbeCase(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="zipshow-http-")
        cls.files_dir = os.path.join(cls.dir, "files")
        cls.home = os.path.join(cls.dir, "home")
        os.mkdir(cls.files_dir)
        os.mkdir(cls.home)
        cls.files = make_files(cls.files_dir)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def probe(self, url, *steps, timeout=None, ca=None, stop_at=None, env=None):
        """The probe's step lines and its end line."""
        options = [f"--timeout={timeout}"] * (timeout is not None) + \
            [f"--ca={ca}"] * (ca is not None) + [f"--stop-at={stop_at}"] * (stop_at is not None)
        result = capture([PROBE, *options, url, *steps], timeout=PROBE_SECONDS,
                         env=probe_env(self.home, env))
        self.assertEqual(result.returncode, 0, result.stderr)
        lines = [json.loads(line) for line in result.stdout.decode().splitlines()]
        self.assertEqual(lines[-1]["step"], "end")
        self.output = result.stdout
        return lines[:-1], lines[-1]

    def assert_data(self, line, expected):
        self.assertTrue(line["ok"], line)
        got = bytes.fromhex(line["data"])
        self.assertEqual(len(got), len(expected))
        self.assertTrue(got == expected, "the bytes differ from the file's")

    def assert_failed(self, line, status, message):
        self.assertFalse(line["ok"], line)
        self.assertEqual((line["status"], line["message"]), (status, message))


class NginxRanges(ProbeCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.nginx = NginxServer(cls.files_dir).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.nginx.__exit__(None, None, None)
        super().tearDownClass()

    def test_the_tail_and_ranges_give_the_files_bytes(self):
        cases = [("a.bin", [(0, 1), (0, 100), (299_999, 1), (12_345, 54_321), (0, 300_000)]),
                 ("small.bin", [(0, 1000), (999, 1), (500, 250)]),
                 ("one.bin", [(0, 1)])]
        for name, ranges in cases:
            data = self.files[name]
            steps = ["tail:65536"] + [f"range:{begin}:{count}" for begin, count in ranges]
            lines, _ = self.probe(self.nginx.url(name), *steps)
            with self.subTest(name=name):
                self.assertTrue(lines[0]["ranges"])
                self.assertEqual(lines[0]["size"], len(data))
                self.assert_data(lines[0], data[-TAIL:])
                for line, (begin, count) in zip(lines[1:], ranges):
                    self.assert_data(line, data[begin:begin + count])

    def test_an_empty_file_is_read_as_the_server_answers(self):
        # nginx answers a range of an empty file with 200 and no bytes: a stream.
        lines, _ = self.probe(self.nginx.url("empty.bin"), "tail:65536", "stream")
        self.assertEqual((lines[0]["ranges"], lines[0]["data"]), (False, ""))
        self.assertEqual((lines[1]["ok"], lines[1]["data"]), (True, ""))

    def test_the_counters_match_the_access_log(self):
        asked = [(0, 100), (150_000, 4096), (299_000, 1000)]
        lines, end = self.probe(self.nginx.url("a.bin?counters"), "tail:65536",
                                *[f"range:{begin}:{count}" for begin, count in asked])
        self.assertTrue(all(line["ok"] for line in lines), lines)
        logged = self.nginx.wait_for_requests(len(asked) + 1, "/a.bin?counters")
        self.assertEqual(end["requests"], len(logged))
        self.assertEqual(end["bytes"], sum(int(entry["body_bytes"]) for entry in logged))
        self.assertEqual([entry["range"] for entry in logged],
                         ["bytes=-65536"] + [f"bytes={b}-{b + c - 1}" for b, c in asked])
        self.assertEqual({entry["user_agent"] for entry in logged}, {f"zipshow/{version()}"})
        self.assertEqual({entry["status"] for entry in logged}, {"206"})

    def test_a_range_past_the_end_is_refused_without_a_request(self):
        lines, end = self.probe(self.nginx.url("small.bin?past"), "tail:100", "range:990:11")
        self.assert_failed(lines[1], 22, "bytes 990-1000 are past the end of the 1000-byte file")
        self.assertEqual(end["requests"], 1)
        self.assertEqual(len(self.nginx.wait_for_requests(2, "/small.bin?past", 0.2)), 1)

    def test_progress_is_told_while_a_request_runs_and_can_stop_it(self):
        size = len(self.files["big.bin"])
        lines, end = self.probe(self.nginx.url("big.bin"), f"range:0:{size}")
        self.assert_data(lines[0], self.files["big.bin"])
        self.assertGreater(end["progress_calls"], 1)
        self.assertEqual(end["progress_bytes"], size)
        lines, end = self.probe(self.nginx.url("big.bin"), f"range:0:{size}", stop_at=100_000)
        self.assert_failed(lines[0], STOPPED, "the request was stopped")
        self.assertGreaterEqual(end["progress_bytes"], 100_000)
        self.assertLess(end["bytes"], size)

    def test_a_missing_file_is_an_http_error(self):
        lines, _ = self.probe(self.nginx.url("nothing.zip"), "tail:65536", "stream")
        self.assert_failed(lines[0], ANSWER, "HTTP 404 Not Found")
        self.assertEqual((lines[1]["status"], lines[1]["message"], lines[1]["data"]),
                         (ANSWER, "HTTP 404 Not Found", ""))

    def test_a_stream_finished_while_its_pipe_is_full_ends(self):
        # 3 MB do not fit in the pipe: the thread waits on it when finish comes.
        lines, _ = self.probe(self.nginx.url("big.bin"), "stream-finish:1000")
        self.assertEqual((lines[0]["status"], lines[0]["message"]),
                         (STOPPED, "the request was stopped"))
        self.assertEqual(bytes.fromhex(lines[0]["data"]), self.files["big.bin"][:1000])


class Tls(ProbeCase):
    """TLS peers are verified: by the certificates given in place of the
    system's, and always by name."""

    def certificate(self, name, subject_name):
        key, certificate = (os.path.join(self.dir, f"{name}-{part}.pem")
                            for part in ("key", "cert"))
        subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj",
                        "/CN=zipshow test", "-addext", f"subjectAltName={subject_name}",
                        "-keyout", key, "-out", certificate],
                       check=True, capture_output=True)
        return certificate, key

    def test_only_a_verified_peer_is_read(self):
        cases = [("right", "IP:127.0.0.1", True, None),
                 ("unknown", "IP:127.0.0.1", False, "SSL certificate problem"),
                 ("other-name", "DNS:other.test", True, "127.0.0.1")]
        for name, subject_name, trusted, refusal in cases:
            certificate, key = self.certificate(name, subject_name)
            with NginxServer(self.files_dir, certificate, key) as nginx, \
                    self.subTest(name=name):
                lines, _ = self.probe(nginx.url("a.bin"), "tail:65536", "range:0:100",
                                      ca=certificate if trusted else None)
                if refusal is None:
                    self.assert_data(lines[0], self.files["a.bin"][-TAIL:])
                    self.assert_data(lines[1], self.files["a.bin"][:100])
                    # HTTP/2 sends no reasons: the standard one is given.
                    missing, _ = self.probe(nginx.url("nothing.zip"), "tail:65536",
                                            ca=certificate)
                    self.assert_failed(missing[0], ANSWER, "HTTP 404 Not Found")
                    logged = nginx.wait_for_requests(3)
                    self.assertEqual([entry["protocol"] for entry in logged], ["HTTP/2.0"] * 3)
                else:
                    for line in lines:
                        self.assertEqual(line["status"], TRANSFER, line)
                        self.assertIn(refusal, line["message"])
                    self.assertEqual(nginx.wait_for_requests(1, seconds=0.3), [])


    def test_https_goes_through_the_proxys_tunnel(self):
        """The proxy's answer to CONNECT is no answer of the server's."""
        certificate, key = self.certificate("tunnel", "IP:127.0.0.1")
        with NginxServer(self.files_dir, certificate, key) as nginx, \
                LyingServer(self.files_dir) as proxy:
            lines, _ = self.probe(nginx.url("a.bin"), "tail:65536", "range:0:100", "stream",
                                  ca=certificate,
                                  env={"https_proxy": f"http://127.0.0.1:{proxy.port}"})
            self.assert_data(lines[0], self.files["a.bin"][-TAIL:])
            self.assert_data(lines[1], self.files["a.bin"][:100])
            self.assert_data(lines[2], self.files["a.bin"])
            tunnels = [target for target, _ in proxy.requests]
            self.assertEqual(tunnels, [f"127.0.0.1:{nginx.port}"] * 2)
            self.assertEqual(len(nginx.wait_for_requests(3)), 3)


class Lies(ProbeCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = LyingServer(cls.files_dir).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)
        super().tearDownClass()

    def test_each_lie_has_its_message(self):
        """The tail first where the lie is in a later answer."""
        size = len(self.files["a.bin"])
        cases = [
            ("wrong-range", True, "the server sent bytes 0-99 for 100-199"),
            ("short", False, "the body was short: 50 of 100 bytes for 100-199"),
            ("cut", False, "the body was short: 50 of 100 bytes for 100-199"),
            ("grow", True, f"the file's size changed from {size} to {size + 100} bytes"),
            ("whole-range", True,
             "the server answered HTTP 200 OK, not 206 Partial Content, for bytes 100-199"),
        ]
        for mode, tail_first, message in cases:
            steps = ["tail:65536"] * tail_first + ["range:100:100"]
            lines, _ = self.probe(self.server.url(f"{mode}/a.bin"), *steps)
            with self.subTest(mode=mode):
                if tail_first:
                    self.assert_data(lines[0], self.files["a.bin"][-TAIL:])
                self.assert_failed(lines[-1], NOT_ASKED, message)

    def test_a_tail_that_lies_has_its_message(self):
        lines, _ = self.probe(self.server.url("short/small.bin"), "tail:65536")
        self.assert_failed(lines[0], NOT_ASKED, "the body was short: 500 of 1000 bytes for 0-999")

    def test_an_empty_file_has_a_tail_of_no_bytes(self):
        # Its suffix range cannot be satisfied: 416, and the size, 0.
        lines, _ = self.probe(self.server.url("honest/empty.bin"), "tail:65536")
        self.assertEqual(lines[0], {"step": "tail", "ok": True, "ranges": True, "size": 0,
                                    "data": ""})

    def test_a_size_the_server_does_not_give_means_no_ranges(self):
        lines, _ = self.probe(self.server.url("unknown-size/a.bin"), "tail:65536")
        self.assertTrue(lines[0]["ok"])
        self.assertFalse(lines[0]["ranges"])

    def test_http_errors_name_the_status_and_reason(self):
        cases = [("404/", "HTTP 404 Not Found"),
                 ("404/Gone%20Fishing", "HTTP 404 Gone Fishing"),
                 ("503/", "HTTP 503 Service Unavailable"),
                 ("599/", "HTTP 599"),
                 ("500/Fehler%E4%1B[1m", "HTTP 500 Fehler??[1m"),
                 ("304/", "HTTP 304 Not Modified")]
        for path, message in cases:
            lines, _ = self.probe(self.server.url("status/" + path), "tail:65536", "range:0:10",
                                  "stream")
            with self.subTest(path=path):
                for line in lines:
                    self.assertEqual((line["status"], line["message"]), (ANSWER, message), line)


class Redirects(ProbeCase):
    def setUp(self):
        self.server = LyingServer(self.files_dir).__enter__()

    def tearDown(self):
        self.server.__exit__(None, None, None)

    def test_up_to_five_redirects_are_followed(self):
        data = self.files["a.bin"]
        for hops in range(1, 6):
            before = len(self.server.requests)
            lines, end = self.probe(self.server.url(f"redirect/{hops}/a.bin"), "tail:65536",
                                    "range:0:100")
            with self.subTest(hops=hops):
                self.assert_data(lines[0], data[-TAIL:])
                self.assert_data(lines[1], data[:100])
                self.assertEqual(end["requests"], 2 * (hops + 1))
                self.assertEqual(len(self.server.requests) - before, end["requests"])

    def test_a_sixth_redirect_is_refused(self):
        lines, end = self.probe(self.server.url("redirect/6/a.bin"), "tail:65536")
        self.assert_failed(lines[0], REFUSED, "more than 5 redirects")
        self.assertEqual(end["requests"], 6)
        self.assertEqual(len(self.server.requests), 6)

    def test_a_redirect_to_another_scheme_is_refused(self):
        for target in ["file:///etc/passwd", f"ftp://127.0.0.1:{self.server.port}/a.bin",
                       "FILE:///etc/hostname"]:
            lines, end = self.probe(self.server.url("redirect-to/" + target), "tail:65536",
                                    "stream")
            with self.subTest(target=target):
                message = f"a redirect to {target} was refused: only http and https are followed"
                self.assert_failed(lines[0], REFUSED, message)
                self.assertEqual((lines[1]["status"], lines[1]["message"], lines[1]["data"]),
                                 (REFUSED, message, ""))

    def test_a_redirect_names_its_target_without_credentials(self):
        target = f"ftp://bob:hunter22@127.0.0.1:{self.server.port}/a.bin"
        lines, _ = self.probe(self.server.url("redirect-to/" + target), "tail:65536")
        self.assert_failed(lines[0], REFUSED,
                           f"a redirect to ftp://127.0.0.1:{self.server.port}/a.bin was "
                           "refused: only http and https are followed")


class Stalls(ProbeCase):
    """A request that gets no byte for --timeout seconds fails; a stream
    whose reader goes away ends."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = LyingServer(cls.files_dir).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)
        super().tearDownClass()

    def test_a_stalled_request_fails_after_the_timeout(self):
        lines, _ = self.probe(self.server.url("stall/0/a.bin"), "tail:65536", timeout=1)
        self.assert_failed(lines[0], STALLED, "no byte came for 1 second")

    def test_bytes_that_keep_coming_are_no_stall(self):
        # 1.6 s in all, never 1 s without a byte.
        lines, _ = self.probe(self.server.url("trickle/400/a.bin"), "range:1000:4", timeout=1)
        self.assert_data(lines[0], self.files["a.bin"][1000:1004])

    def test_a_stream_that_stalls_gives_what_came_then_fails(self):
        lines, end = self.probe(self.server.url("stall/1000/a.bin"), "stream", timeout=1)
        self.assertEqual((lines[0]["status"], lines[0]["message"]),
                         (STALLED, "no byte came for 1 second"))
        self.assertEqual(bytes.fromhex(lines[0]["data"]), self.files["a.bin"][:1000])
        self.assertEqual(end["bytes"], 1000)

    def test_a_stream_ends_when_its_reader_closes_the_pipe(self):
        """The probe closes the pipe and waits: the thread ends the transfer
        (the server sees its connection go) before the probe finishes the
        stream. The stall would hold it for 30 s."""
        target = "/stall/1000/a.bin?closed"
        probe = subprocess.Popen([PROBE, self.server.url(target[1:]), "stream-close-wait:500"],
                                 stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                 env=probe_env(self.home))
        try:
            self.assertEqual(json.loads(probe.stdout.readline()), {"step": "closed"})
            self.assertTrue(self.server.wait_until_gone(target, PROBE_SECONDS / 2))
            output, _ = probe.communicate(b"go on\n", timeout=PROBE_SECONDS)
        finally:
            probe.kill()
            probe.wait()
        line = json.loads(output.decode().splitlines()[0])
        self.assertEqual((line["status"], line["message"]),
                         (STOPPED, "the stream was closed before its end"))
        self.assertEqual(bytes.fromhex(line["data"]), self.files["a.bin"][:500])

    def test_a_stream_finished_while_it_waits_for_the_server_ends(self):
        lines, _ = self.probe(self.server.url("stall/1000/a.bin"), "stream-finish:1000")
        self.assertEqual((lines[0]["status"], lines[0]["message"]),
                         (STOPPED, "the request was stopped"))


class Streams(ProbeCase):
    """Python's http.server serves no ranges: the tail says so, and the body
    comes whole through the stream's pipe."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = PlainServer(cls.files_dir).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)
        super().tearDownClass()

    def test_the_stream_delivers_the_whole_file(self):
        for name in ["big.bin", "a.bin", "one.bin", "empty.bin"]:
            before = len(self.server.requests)
            lines, end = self.probe(self.server.url(name), "tail:65536", "stream")
            with self.subTest(name=name):
                self.assertEqual(lines[0], {"step": "tail", "ok": True, "ranges": False,
                                            "size": 0, "data": ""})
                self.assert_data(lines[1], self.files[name])
                self.assertTrue(lines[1]["counters_kept_up"])
                self.assertEqual(end["bytes"], len(self.files[name]))
                self.assertEqual(end["requests"], 2)
                self.assertEqual(len(self.server.requests) - before, 2)
                self.assertEqual(self.server.requests[-2][1].get("Range"), "bytes=-65536")
                self.assertNotIn("Range", self.server.requests[-1][1])

    def test_a_missing_file_keeps_the_servers_reason(self):
        lines, _ = self.probe(self.server.url("nothing.zip"), "stream")
        self.assertEqual((lines[0]["status"], lines[0]["message"], lines[0]["data"]),
                         (ANSWER, "HTTP 404 File not found", ""))


class Credentials(ProbeCase):
    """The URL's user and password, ~/.netrc and the proxy variables are used
    as curl uses them; no message names the user or password."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.server = LyingServer(cls.files_dir).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.server.__exit__(None, None, None)
        super().tearDownClass()

    def with_credentials(self, path, port=None):
        return f"http://{USER}:{PASSWORD}@127.0.0.1:{port or self.server.port}/{path}"

    def test_the_urls_credentials_are_sent_and_never_shown(self):
        lines, end = self.probe(self.with_credentials("auth/small.bin"), "tail:100")
        self.assert_data(lines[0], self.files["small.bin"][-100:])
        self.assertEqual(end["display"], self.server.url("auth/small.bin"))
        self.assertNotIn(PASSWORD.encode(), self.output)
        self.assertNotIn(USER.encode(), self.output)

    def test_no_failure_names_them(self):
        urls = [self.with_credentials("status/404/"),
                self.with_credentials("reveal"),
                self.with_credentials("x", port=free_port()),
                f"http://{USER}:{PASSWORD}@nowhere.invalid/a.zip"]
        for url in urls:
            lines, end = self.probe(url, "tail:65536", "stream", timeout=1)
            with self.subTest(url=url):
                self.assertFalse(any(line["ok"] for line in lines), lines)
                self.assertNotIn(PASSWORD.encode(), self.output)
                self.assertNotIn(USER.encode(), self.output)

    def test_a_reason_that_names_them_has_them_hidden(self):
        lines, _ = self.probe(self.with_credentials("reveal"), "tail:65536")
        self.assert_failed(lines[0], ANSWER, "HTTP 403 ***:***")

    def test_netrc_gives_the_credentials(self):
        url = self.server.url("auth/small.bin")
        lines, _ = self.probe(url, "tail:100")
        self.assert_failed(lines[0], ANSWER, "HTTP 401 Unauthorized")
        home = os.path.join(self.dir, "netrc-home")
        os.makedirs(home, exist_ok=True)
        with open(os.path.join(home, ".netrc"), "w") as netrc:
            netrc.write(f"machine 127.0.0.1 login {USER} password {PASSWORD}\n")
        lines, _ = self.probe(url, "tail:100", env={"HOME": home})
        self.assert_data(lines[0], self.files["small.bin"][-100:])

    def test_the_proxy_variable_is_used(self):
        url = "http://zipshow.test/honest/small.bin"
        lines, _ = self.probe(url, "tail:100", "range:0:10",
                              env={"http_proxy": f"http://127.0.0.1:{self.server.port}"})
        self.assert_data(lines[0], self.files["small.bin"][-100:])
        self.assert_data(lines[1], self.files["small.bin"][:10])
        self.assertEqual([target for target, _ in self.server.requests[-2:]], [url, url])


class Urls(ProbeCase):
    def test_only_http_and_https_urls_are_opened(self):
        cases = [("ftp://127.0.0.1/a.zip", "only http and https URLs can be read"),
                 ("file:///etc/passwd", "only http and https URLs can be read"),
                 ("a.zip", "not a URL that can be read: Bad scheme")]
        for url, message in cases:
            lines, end = self.probe(url, "tail:65536")
            with self.subTest(url=url):
                self.assertEqual(len(lines), 1)
                self.assert_failed(lines[0], REFUSED, message)
                self.assertEqual(end["requests"], 0)

    def test_display_forms(self):
        result = capture([PROBE, "--display", "https://user:pw@host:8443/a.zip?x"])
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(json.loads(result.stdout), {"display": "https://host:8443/a.zip?x"})


if __name__ == "__main__":
    unittest.main()
