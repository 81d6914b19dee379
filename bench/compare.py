"""Times zipshow against `unzip -l` on one large streamed archive.

Every entry of the archive has a data descriptor and sizes left 0 in its
local header, as `zip` makes it when it writes into a pipe, so zipshow has to
scan each entry's data for its end.

Usage: python3 bench/compare.py [size in MiB (1024)] [runs (5)]
Set ZIPSHOW to the binary to time (default build/zipshow).
"""
import os
import pathlib
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent.parent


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
        names = []
        for number in range(entries):
            name = f"part{number:02}.bin"
            with open(os.path.join(work, name), "wb") as out:
                out.write(os.urandom(size_mib * 1024 * 1024 // entries))
            names.append(name)
        archive = os.path.join(work, "big.zip")
        with open(archive, "wb") as out:
            writer = subprocess.Popen(["zip", "-q", "-0", "-", *names], cwd=work,
                                      stdout=subprocess.PIPE)
            # Copying through a pipe keeps the output unseekable for zip.
            while chunk := writer.stdout.read(1 << 20):
                out.write(chunk)
            writer.wait()
        for name in names:
            os.remove(os.path.join(work, name))
        print(f"archive: {os.path.getsize(archive)} bytes, {entries} streamed entries")
        print(f"zipshow   best of {runs}: {best_of(runs, [zipshow, archive]):.3f} s")
        print(f"unzip -l  best of {runs}: {best_of(runs, ['unzip', '-l', archive]):.3f} s")


if __name__ == "__main__":
    main()
