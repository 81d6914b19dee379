"""Writes a ZIP archive of COUNT stored entries to standard output the way a
slow download arrives: entry after entry with a pause between them, and
after the first FIRST entries it waits until the file GATE exists before it
writes the rest and the central directory. Usage: slow_zip.py COUNT FIRST GATE"""
import io
import os
import sys
import time
import zipfile

PAUSE_SECONDS = 0.01


def main():
    count, first, gate = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as archive:
        for n in range(1, count + 1):
            archive.writestr(zipfile.ZipInfo(f"slow/entry{n:04}.txt", (2022, 2, 3, 4, 5, 6)),
                             b"s" * (n * 100))
    data = buffer.getvalue()
    starts = [info.header_offset for info in zipfile.ZipFile(io.BytesIO(data)).infolist()]
    starts.append(data.index(b"PK\x01\x02"))
    out = sys.stdout.buffer
    for n, (begin, end) in enumerate(zip(starts, starts[1:]), 1):
        out.write(data[begin:end])
        out.flush()
        time.sleep(PAUSE_SECONDS)
        if n == first:
            while not os.path.exists(gate):
                time.sleep(0.02)
    out.write(data[starts[-1]:])
    out.flush()


if __name__ == "__main__":
    try:
        main()
    except BrokenPipeError:
        # The reader went away (the window was closed): nothing more to say.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
