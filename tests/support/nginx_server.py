"""Debian's nginx as a test server: started as `nginx -p DIR -c CONF` with a
configuration of its own in a temporary directory, serving a directory of
files on 127.0.0.1 at a free port, over plain HTTP/1.1 or (given a
certificate) HTTPS with HTTP/2; never the system's own service. Its access log, in DIR, has one
line a request, which `requests()` reads back.

    with NginxServer(files_dir) as server:
        server.url("a.zip")  ...  server.requests()
"""
import os
import shutil
import socket
import subprocess
import tempfile
import time

START_SECONDS = 10

# Tab-separated, one request a line.
LOG_FORMAT = ("$request_method\\t$request_uri\\t$status\\t$body_bytes_sent\\t$http_range\\t"
              "$http_user_agent\\t$server_protocol")
LOG_FIELDS = ["method", "uri", "status", "body_bytes", "range", "user_agent", "protocol"]

CONFIG = """\
daemon off;
master_process off;
worker_processes 1;
pid {dir}/nginx.pid;
error_log {dir}/error.log info;
events {{ worker_connections 64; }}
http {{
    log_format probe "{log_format}";
    access_log {dir}/access.log probe;
    client_body_temp_path {dir}/body;
    proxy_temp_path {dir}/proxy;
    fastcgi_temp_path {dir}/fastcgi;
    uwsgi_temp_path {dir}/uwsgi;
    scgi_temp_path {dir}/scgi;
    types {{ application/zip zip; }}
    default_type application/octet-stream;
    server {{
        listen 127.0.0.1:{port}{tls};
        {certificate}
        root {root};
    }}
}}
"""


def free_port():
    """A port nothing listens on just now (bound and let go)."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class NginxServer:
    """nginx serving `root`; with `certificate` and `key` (PEM files), over
    HTTPS."""

    def __init__(self, root, certificate=None, key=None):
        self.root = os.path.abspath(root)
        self.certificate = certificate
        self.key = key
        self.dir = None
        self.process = None
        self.port = None

    def __enter__(self):
        nginx = shutil.which("nginx") or "/usr/sbin/nginx"
        if not os.path.exists(nginx):
            raise RuntimeError("nginx is not installed (make deps installs it)")
        self.dir = tempfile.mkdtemp(prefix="zipshow-nginx-")
        for attempt in range(3):
            self.port = free_port()
            self._write_config()
            self.process = subprocess.Popen(
                [nginx, "-p", self.dir, "-c", "nginx.conf", "-e", "error.log"],
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            if self._listening():
                return self
            self._stop()
        raise RuntimeError("nginx did not start: " + self._error_log())

    def __exit__(self, *exception):
        self._stop()
        shutil.rmtree(self.dir, ignore_errors=True)
        return False

    def url(self, name, scheme=None):
        scheme = scheme or ("https" if self.certificate else "http")
        return f"{scheme}://127.0.0.1:{self.port}/{name}"

    def requests(self):
        """The access log so far: a dict of LOG_FIELDS a request, in order
        (nginx writes each line when the request ends)."""
        path = os.path.join(self.dir, "access.log")
        if not os.path.exists(path):
            return []
        with open(path) as log:
            return [dict(zip(LOG_FIELDS, line.rstrip("\n").split("\t"))) for line in log]

    def wait_for_requests(self, count, uri=None, seconds=5):
        """The requests of the access log (those for `uri`, path and query,
        when it is given) once there are `count` (or when time ran out)."""
        deadline = time.monotonic() + seconds
        while True:
            found = [entry for entry in self.requests() if uri is None or entry["uri"] == uri]
            if len(found) >= count or time.monotonic() >= deadline:
                return found
            time.sleep(0.02)

    def _write_config(self):
        tls = " ssl http2" if self.certificate else ""
        certificate = (f"ssl_certificate {self.certificate}; ssl_certificate_key {self.key};"
                       if self.certificate else "")
        with open(os.path.join(self.dir, "nginx.conf"), "w") as config:
            config.write(CONFIG.format(dir=self.dir, port=self.port, tls=tls,
                                       certificate=certificate, root=self.root,
                                       log_format=LOG_FORMAT))

    def _listening(self):
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return False
            try:
                with socket.create_connection(("127.0.0.1", self.port), timeout=1):
                    return True
            except OSError:
                time.sleep(0.02)
        return False

    def _stop(self):
        if self.process is None:
            return
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=START_SECONDS)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stderr.close()
        self.process = None

    def _error_log(self):
        path = os.path.join(self.dir, "error.log")
        return open(path).read()[-2000:] if os.path.exists(path) else "no error log"
