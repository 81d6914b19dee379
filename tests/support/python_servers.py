"""HTTP servers of the standard library for the client's tests, each on
127.0.0.1 at a free port in a thread of the test process, stopped (and its
port closed) when the `with` block ends.

LyingServer serves files from a directory, with ranges, and lies as the
first part of the path says (/MODE/.../NAME):

    honest/NAME            ranges as asked (a suffix range too)
    wrong-range/NAME       suffix ranges as asked; BEGIN-END sent from byte 0
    short/NAME             ranges with a body (and Content-Length) half as long
    cut/NAME               ranges with half the body promised, then the connection closed
    grow/NAME              ranges as asked, the size 100 bytes more after the first answer
    unknown-size/NAME      ranges as asked, the size "*"
    whole-range/NAME       suffix ranges as asked; BEGIN-END answered 200 with the whole file
    after/K/MODE/NAME      honest/NAME for the first K requests of that path, then MODE/NAME
    redirect/K/NAME        K redirects (302) down to honest/NAME
    redirect-to/URL        one redirect to URL (file:///..., anything)
    stall/K/NAME           the headers and K bytes of the whole file, then nothing
    trickle/MS/NAME        ranges as asked, their headers then a byte every MS milliseconds
    pace/MS/NAME           ranges as asked, the body in pieces of 16 KiB, MS milliseconds apart
    status/CODE/REASON     that status line (REASON may be empty) and a short body
    auth/NAME              honest/NAME for Basic user "alice", password "s3cret-pw"; else 401
    reveal                 403 with the Basic credentials it was sent as its reason

A request through a proxy (an absolute URL as its target) is served by the
URL's path; CONNECT opens a tunnel to a port of 127.0.0.1. `requests` lists (target as sent, headers) of every request.

PlainServer is Python's http.server as it is: whole files, no ranges.
"""
import base64
import functools
import http.server
import os
import re
import select
import socket
import sys
import threading
import time
import urllib.parse

STALL_MOST_SECONDS = 15
USER, PASSWORD = "alice", "s3cret-pw"


class _Quiet:
    def log_message(self, format, *args):
        pass


class _LyingHandler(_Quiet, http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    # Buffered: an answer leaves in one write, not headers and body apart
    # (which Nagle's algorithm and a delayed ACK would hold up 40 ms).
    wbufsize = -1

    def do_GET(self):
        server = self.server.owner
        with server.lock:
            server.requests.append((self.path, dict(self.headers)))
        path = urllib.parse.urlsplit(self.path).path
        parts = urllib.parse.unquote(path).lstrip("/").split("/")
        mode = parts[0]
        handler = getattr(self, "mode_" + mode.replace("-", "_"), None)
        if handler is None:
            return self.answer(404, b"no such mode\n")
        handler(parts[1:])

    def do_CONNECT(self):
        """A proxy's tunnel, to 127.0.0.1 only: the bytes go both ways as
        they come until either side closes."""
        server = self.server.owner
        with server.lock:
            server.requests.append((self.path, dict(self.headers)))
        host, _, port = self.path.rpartition(":")
        if host != "127.0.0.1":
            return self.answer(403, b"")
        upstream = socket.create_connection((host, int(port)), timeout=5)
        self.send_response(200, "Connection established")
        self.end_headers()
        self.wfile.flush()
        self.close_connection = True
        ends = [self.connection, upstream]
        with upstream:
            while not server.closing.is_set():
                readable, _, _ = select.select(ends, [], [], 0.05)
                for end in readable:
                    data = end.recv(65536)
                    if not data:
                        return
                    (upstream if end is self.connection else self.connection).sendall(data)

    # Plain answers.

    def answer(self, code, body, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def file(self, name):
        with open(os.path.join(self.server.owner.root, name), "rb") as data:
            return data.read()

    def asked_range(self, size):
        """(first, last) of the Range header for a file of `size`, or None."""
        match = re.fullmatch(r"bytes=(\d*)-(\d*)", self.headers.get("Range", ""))
        if not match:
            return None
        first, last = match.groups()
        if first == "":
            count = min(int(last), size)
            return size - count, size - 1
        last = min(int(last), size - 1) if last else size - 1
        return int(first), last

    def ranged(self, data, first, last, total=None, body=None, length=None):
        body = data[first:last + 1] if body is None else body
        total = len(data) if total is None else total
        self.send_response(206)
        self.send_header("Content-Range", f"bytes {first}-{last}/{total}")
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)

    def honest(self, name, total=None):
        data = self.file(name)
        asked = self.asked_range(len(data))
        if asked is None:
            return self.answer(200, data)
        if not data:
            return self.answer(416, b"", [("Content-Range", "bytes */0")])
        self.ranged(data, *asked, total=total)

    # Modes.

    def mode_honest(self, parts):
        self.honest(parts[0])

    def mode_auth(self, parts):
        wanted = "Basic " + base64.b64encode(f"{USER}:{PASSWORD}".encode()).decode()
        if self.headers.get("Authorization") != wanted:
            return self.answer(401, b"who are you?\n", [("WWW-Authenticate", 'Basic realm="t"')])
        self.honest(parts[0])

    def mode_reveal(self, parts):
        sent = self.headers.get("Authorization", "Basic ").split(" ", 1)[1]
        reason = base64.b64decode(sent)
        self.wfile.write(b"HTTP/1.1 403 %s\r\nContent-Length: 0\r\n\r\n" % reason)

    def suffix_asked(self):
        return self.headers.get("Range", "").startswith("bytes=-")

    def mode_wrong_range(self, parts):
        data = self.file(parts[0])
        first, last = self.asked_range(len(data))
        if self.suffix_asked():
            return self.ranged(data, first, last)
        self.ranged(data, 0, last - first)

    def mode_short(self, parts):
        data = self.file(parts[0])
        first, last = self.asked_range(len(data))
        half = data[first:first + (last - first + 1) // 2]
        self.ranged(data, first, last, body=half)

    def mode_cut(self, parts):
        data = self.file(parts[0])
        first, last = self.asked_range(len(data))
        half = data[first:first + (last - first + 1) // 2]
        self.close_connection = True
        self.ranged(data, first, last, body=half, length=last - first + 1)

    def mode_grow(self, parts):
        server = self.server.owner
        with server.lock:
            server.grow_answers += 1
            later = server.grow_answers > 1
        size = len(self.file(parts[0]))
        self.honest(parts[0], total=size + 100 if later else size)

    def mode_unknown_size(self, parts):
        self.honest(parts[0], total="*")

    def mode_whole_range(self, parts):
        if self.suffix_asked():
            return self.honest(parts[0])
        self.answer(200, self.file(parts[0]))

    def mode_after(self, parts):
        server = self.server.owner
        key = "/".join(parts)
        with server.lock:
            server.answers[key] = server.answers.get(key, 0) + 1
            count = server.answers[key]
        if count <= int(parts[0]):
            return self.honest(parts[-1])
        getattr(self, "mode_" + parts[1].replace("-", "_"))(parts[2:])

    def mode_redirect(self, parts):
        left, name = int(parts[0]), parts[1]
        target = f"/redirect/{left - 1}/{name}" if left > 1 else f"/honest/{name}"
        self.answer(302, b"<p>moved</p>\n", [("Location", target)])

    def mode_redirect_to(self, parts):
        target = urllib.parse.urlsplit(self.path).path.split("/redirect-to/", 1)[1]
        self.answer(302, b"", [("Location", urllib.parse.unquote(target))])

    def mode_status(self, parts):
        """The reason's bytes as the path has them escaped, sent as they are."""
        raw = urllib.parse.urlsplit(self.path).path.split("/", 4)
        code = int(raw[2])
        reason = urllib.parse.unquote_to_bytes(raw[3]) if len(raw) > 3 else b""
        body = b"an answer of the lying server\n"
        self.wfile.write(b"HTTP/1.1 %d %s\r\nContent-Length: %d\r\n\r\n%s"
                         % (code, reason, len(body), body))

    def mode_stall(self, parts):
        count, data = int(parts[0]), self.file(parts[1])
        asked = self.asked_range(len(data))
        first, last = asked if asked else (0, len(data) - 1)
        if asked:
            self.send_response(206)
            self.send_header("Content-Range", f"bytes {first}-{last}/{len(data)}")
        else:
            self.send_response(200)
        self.send_header("Content-Length", str(last - first + 1))
        self.end_headers()
        self.wfile.write(data[first:first + count])
        self.wfile.flush()
        self.close_connection = True
        self.hold()

    def mode_trickle(self, parts):
        pause, data = int(parts[0]) / 1000, self.file(parts[1])
        first, last = self.asked_range(len(data))
        self.send_response(206)
        self.send_header("Content-Range", f"bytes {first}-{last}/{len(data)}")
        self.send_header("Content-Length", str(last - first + 1))
        self.end_headers()
        for at in range(first, last + 1):
            self.wfile.flush()
            time.sleep(pause)
            self.wfile.write(data[at:at + 1])

    def mode_pace(self, parts):
        pause, data = int(parts[0]) / 1000, self.file(parts[1])
        first, last = self.asked_range(len(data))
        self.send_response(206)
        self.send_header("Content-Range", f"bytes {first}-{last}/{len(data)}")
        self.send_header("Content-Length", str(last - first + 1))
        self.end_headers()
        for at in range(first, last + 1, 16384):
            self.wfile.flush()
            time.sleep(pause)
            self.wfile.write(data[at:min(at + 16384, last + 1)])

    def hold(self):
        """Sends nothing until the client goes away or the server stops."""
        deadline = time.monotonic() + STALL_MOST_SECONDS
        closing = self.server.owner.closing
        while time.monotonic() < deadline and not closing.is_set():
            readable, _, _ = select.select([self.connection], [], [], 0.05)
            if readable and not self.connection.recv(4096):
                with self.server.owner.lock:
                    self.server.owner.gone.add(self.path)
                return


class _Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        """A client that went away mid-answer (as the client under test does
        when it has seen enough) is no fault of the server's."""
        if not isinstance(sys.exc_info()[1], ConnectionError):
            super().handle_error(request, client_address)


class _ServerThread:
    """A ThreadingHTTPServer of `handler` on 127.0.0.1 at a free port."""

    def __init__(self, handler):
        self.handler = handler
        self.lock = threading.Lock()
        self.closing = threading.Event()
        self.gone = set()  # the targets of stalled requests whose client closed the connection
        self.server = None
        self.thread = None

    def __enter__(self):
        self.server = _Server(("127.0.0.1", 0), self.handler)
        self.server.owner = self
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever,
                                       kwargs={"poll_interval": 0.05})
        self.thread.start()
        return self

    def __exit__(self, *exception):
        self.closing.set()
        self.server.shutdown()
        self.server.server_close()
        self.thread.join()
        return False

    def wait_until_gone(self, target, seconds):
        """Whether the client of the stalled request for `target` (as sent:
        path and query) closed its connection within `seconds`."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            with self.lock:
                if target in self.gone:
                    return True
            time.sleep(0.02)
        return False

    def url(self, path, host=None):
        return f"http://{host or f'127.0.0.1:{self.port}'}/{path}"


class LyingServer(_ServerThread):
    def __init__(self, root):
        super().__init__(_LyingHandler)
        self.root = root
        self.requests = []
        self.grow_answers = 0
        self.answers = {}  # of after/K/MODE/NAME, by path


class _PlainHandler(_Quiet, http.server.SimpleHTTPRequestHandler):
    def do_GET(self):
        with self.server.owner.lock:
            self.server.owner.requests.append((self.path, dict(self.headers)))
        super().do_GET()


class PlainServer(_ServerThread):
    def __init__(self, root):
        super().__init__(functools.partial(_PlainHandler, directory=root))
        self.requests = []
