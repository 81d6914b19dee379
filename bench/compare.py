"""Times zipshow against `unzip -l` on one large streamed archive.

Every entry of the archive has a data descriptor and sizes left 0 in its
local header, as python's zipfile makes it when it writes into a pipe, so
zipshow has to scan each entry's data for its end.

Usage: python3 bench/compare.py [size in MiB (1024)] [runs (5)]
Set ZIPSHOW to the binary to time (default build/zipshow).
"""
import os
import pathlib
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = pathlib.Path(__file__).resolve().parent.parent


class Unseekable:
    """A file that can only be written, as a pipe."""

    def __init__(self, out):
        self.out = out

    def write(self, data):
        return self.out.write(data)

    def flush(self):
        self.out.flush()


def best_of(runs, command):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
        took = time.perf_counter() - start
        best = took if best is None else min(best, took)
    return best


def main():
    size_mib = int(sys.argv[1]) if len(sys.argv) > 1 else 1024
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    zipshow = os.environ.get("ZIPSHOW", str(HERE / "build" / "zipshow"))
    entries = 64
    with tempfile.TemporaryDirectory() as work:
        archive = os.path.join(work, "big.zip")
        with open(archive, "wb") as out:
            # Without seek and tell, zipfile streams: sizes 0 in the local
            # header and a data descriptor behind the data.
            with zipfile.ZipFile(Unseekable(out), "w", zipfile.ZIP_STORED) as writer:
                for number in range(entries):
                    writer.writestr(f"part{number:02}.bin",
                                    os.urandom(size_mib * 1024 * 1024 // entries))
        print(f"archive: {os.path.getsize(archive)} bytes, {entries} streamed entries")
        print(f"zipshow   best of {runs}: {best_of(runs, [zipshow, archive]):.3f} s")
        print(f"unzip -l  best of {runs}: {best_of(runs, ['unzip', '-l', archive]):.3f} s")


if __name__ == "__main__":
    main()
