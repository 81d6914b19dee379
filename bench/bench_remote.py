"""The remote rows of `make bench`: zipshow on http URLs of the bench's
archives, served by Debian's nginx on 127.0.0.1 (started here with a
configuration of its own, and stopped; tests/support/nginx_server.py). The
requests and bytes of each listing come from nginx's access log; the time of
a listing is held against the same file listed from disk plus the round
trips of its requests; beside it, what a library user does
(bench/remote_zipfile.py: python's zipfile over an HTTP file object that
keeps 64 KiB blocks), with no target against it.

bench/bench.py calls remote_tables(); run alone (python3 bench/bench_remote.py
ZIPSHOW) it times only these rows.
"""
import http.client
import os
import pathlib
import re
import statistics
import struct
import subprocess
import sys
import time

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "support"))
sys.path.insert(0, str(HERE))

import bench  # noqa: E402
from nginx_server import NginxServer  # noqa: E402

REMOTE_ENTRIES = 10_000
REMOTE_GIB = f"1 GiB, {REMOTE_ENTRIES:,} entries"
MILLION = "1,000,000 entries"
TAIL = 64 * 1024
REQUEST_MOST = 8 * 1024 * 1024
ROUND_TRIPS = 51
LIBRARY = HERE / "remote_zipfile.py"


def gib_archive():
    """1 GiB of stored entries of zeros, left as holes, beside the others."""
    path = bench.cache_dir() / f"remote-1g-{REMOTE_ENTRIES}.zip"
    if not path.exists():
        started = time.perf_counter()
        partial = path.with_name(f"{path.name}.{os.getpid()}.partial")
        bench.headered_archive(partial, REMOTE_ENTRIES, bench.GIB // REMOTE_ENTRIES)
        partial.rename(path)
        print(f"made {path} ({REMOTE_GIB}) in {time.perf_counter() - started:.1f} s",
              flush=True)
    return path


def directory_size(path):
    """The central directory's size, from the end record (or the Zip64 end
    record before it)."""
    with open(path, "rb") as archive:
        archive.seek(-22, os.SEEK_END)
        end = archive.read(22)
        size = struct.unpack_from("<I", end, 12)[0]
        if size == 0xFFFFFFFF or struct.unpack_from("<H", end, 10)[0] == 0xFFFF:
            archive.seek(-22 - 20 - 56, os.SEEK_END)
            size = struct.unpack_from("<Q", archive.read(56), 40)[0]
    return size


def round_trip(server, name):
    """Median seconds of one ranged request of one byte on a connection of
    its own, made and read by this process."""
    taken = []
    for _ in range(ROUND_TRIPS):
        started = time.perf_counter()
        connection = http.client.HTTPConnection("127.0.0.1", server.port)
        connection.request("GET", f"/{name}", headers={"Range": "bytes=0-0"})
        connection.getresponse().read()
        connection.close()
        taken.append(time.perf_counter() - started)
    return statistics.median(taken)


def logged_run(server, command, uri, said):
    """Runs `command` once; the requests nginx logged for `uri` meanwhile,
    and their body bytes. `said` finds in its standard error how many
    requests it made, which are waited for (nginx logs a request once it has
    answered it)."""
    before = len(server.wait_for_requests(0, uri, 0))
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                          check=False)
    found = re.search(said, done.stderr)
    made = int(found.group(1).replace(",", "")) if found else 1
    logged = server.wait_for_requests(before + made, uri)[before:]
    return len(logged), sum(int(entry["body_bytes"]) for entry in logged)


ZIPSHOW_SAID = r"(\d+) requests?, [\d,]+ bytes received"
LIBRARY_SAID = r"requests (\d+) bytes"


def remote_tables(zipshow, made):
    """The remote tables' rows: (cost rows, time rows); `made` as
    bench.archives() gives it (its million entries are listed too)."""
    archives = {REMOTE_GIB: gib_archive(), MILLION: bench.form_archive(made, 1_000_000)}
    with NginxServer(bench.cache_dir()) as server:
        costs, times = [], []
        for label, path in archives.items():
            uri = "/" + path.name
            url = server.url(path.name)
            print(f"timing the remote listing of {label}", flush=True)
            requests, received = logged_run(server, [zipshow, "-l", url], uri, ZIPSHOW_SAID)
            library = logged_run(server, [sys.executable, str(LIBRARY), url], uri, LIBRARY_SAID)
            size = directory_size(path)
            if label == REMOTE_GIB:
                met = requests <= 3 and received <= size + TAIL + 8192
                target = (f"at most 3 requests, {size + TAIL + 8192:,} bytes "
                          f"({'met' if met else 'missed'})")
            else:
                most = size / REQUEST_MOST + 2
                target = (f"at most {most:.2f} requests "
                          f"({'met' if requests <= most else 'missed'})")
            costs.append([label, f"{size:,}", str(requests), f"{received:,}", str(library[0]),
                          f"{library[1]:,}", target])
            measured = bench.medians({"remote": [zipshow, "-l", url],
                                      "disk": [zipshow, "-l", str(path)],
                                      "library": [sys.executable, str(LIBRARY), url]},
                                     bench.RUNS if label == REMOTE_GIB else bench.LONG_RUNS)
            trips = round_trip(server, path.name) * requests
            allowed = 1.5 * measured["disk"] + trips
            times.append([label, bench.show_time(measured["remote"]),
                          bench.show_time(measured["disk"]), bench.show_time(trips),
                          bench.show_ratio(measured["remote"], measured["disk"] + trips),
                          bench.show_time(measured["library"]),
                          f"at most {bench.show_time(allowed)} "
                          f"({'met' if measured['remote'] <= allowed else 'missed'})"
                          if label == REMOTE_GIB else ""])
    return costs, times


def print_tables(costs, times):
    bench.table(["remote listing (nginx)", "directory", "requests", "bytes received",
                 "zipfile requests", "zipfile bytes", "target"], costs)
    bench.table(["remote listing time", "zipshow URL", "zipshow FILE", "round trips",
                 "URL / (FILE + trips)", "zipfile script", "target: 1.5 x FILE + trips"], times)
    print("(zipfile: python's zipfile over an HTTP file object that keeps 64 KiB blocks, "
          "bench/remote_zipfile.py; its requests include one HEAD)")


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    zipshow = os.path.abspath(sys.argv[1])
    costs, times = remote_tables(zipshow, {})
    print()
    print_tables(costs, times)


if __name__ == "__main__":
    main()
