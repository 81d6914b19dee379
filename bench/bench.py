"""Times zipshow's plain listing against other ZIP listers, and measures what
the times do not show: growth with the number of entries, system calls per
entry, the bytes one key sends to a terminal, and a stream through a pipe;
then times each form of the listing (-s, the long default, -v, --json)
against the others and against unzip -l, unzip -v and zipinfo.

The archives are made once, outside the repository, in
${XDG_CACHE_HOME:-~/.cache}/zipshow-bench, and made again when the generator
below changes. Every time is the median of runs that alternate between the
commands, with standard output on /dev/null. Targets are printed beside the
figures; a miss does not fail the run.

Usage: python3 bench/bench.py ZIPSHOW   (`make bench` builds the release binary)
"""
import curses
import fcntl
import os
import pathlib
import random
import select
import shutil
import statistics
import struct
import subprocess
import sys
import termios
import time
import zipfile
import zlib

HERE = pathlib.Path(__file__).resolve().parent.parent

# Raise when an archive below changes, so that cached copies are made again.
GENERATOR_VERSION = "1"

GIB = 1 << 30
SMALL_COUNTS = (1_000, 20_000, 65_535, 200_000)
RUNS = 5
BIG_RUNS = 3
STREAMED_ENTRIES = 1_000
SPARSE_ENTRIES = 4
TINY_SIZE = 16

# The forms are timed on these; the largest is made for them alone.
FORM_COUNTS = (65_535, 1_000_000)

# How long the terminal must stay quiet before a drawing counts as done.
QUIET_SECONDS = 0.5


# ---------------------------------------------------------------- archives

def cache_dir():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return pathlib.Path(base) / "zipshow-bench"


def small_archive(path, count):
    """`count` stored entries of a few bytes each, with 8.3 names."""
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as archive:
        for n in range(count):
            when = (1990 + n % 30, n % 12 + 1, n % 28 + 1, n % 24, n % 60, n % 30 * 2)
            archive.writestr(zipfile.ZipInfo(f"f{n:06}.txt", when), b"entry %d\n" % n)


class Unseekable:
    """A file that can only be written, as a pipe: zipfile then streams, with
    bit 3 set, sizes 0 in each local header and a data descriptor behind."""

    def __init__(self, out):
        self.out = out

    def write(self, data):
        return self.out.write(data)

    def flush(self):
        self.out.flush()


def streamed_archive(path, total, entries):
    generator = random.Random(7)
    with open(path, "wb", buffering=1 << 20) as out:
        with zipfile.ZipFile(Unseekable(out), "w", zipfile.ZIP_STORED) as archive:
            for n in range(entries):
                size = total // entries + (1 if n < total % entries else 0)
                info = zipfile.ZipInfo(f"r{n:04}.bin", (2024, 5, 17, 10, 30, 0))
                archive.writestr(info, generator.randbytes(size))


def zero_crc(size):
    block = bytes(min(size, 1 << 24))
    crc = 0
    left = size
    while left > 0:
        crc = zlib.crc32(block[:min(left, len(block))], crc)
        left -= len(block)
    return crc


def headered_archive(path, entries, size):
    """`entries` stored entries of `size` zero bytes, written by hand so that
    the data is left as holes in a sparse file; zip64 end records when the
    central directory starts beyond 4 GiB."""
    crc = zero_crc(size)
    dos_time = (10 << 11) | (30 << 5)
    dos_date = ((2024 - 1980) << 9) | (5 << 5) | 17
    central = bytearray()
    with open(path, "wb") as out:
        for n in range(entries):
            name = f"part{n}.bin".encode()
            offset = out.tell()
            out.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, dos_time, dos_date,
                                  crc, size, size, len(name), 0) + name)
            if size > TINY_SIZE:
                out.seek(size, os.SEEK_CUR)
            else:
                out.write(bytes(size))
            central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, (3 << 8) | 20, 20, 0, 0,
                                   dos_time, dos_date, crc, size, size, len(name), 0, 0, 0, 0,
                                   0o100644 << 16, offset) + name
        central_offset = out.tell()
        out.write(central)
        if central_offset > 0xFFFFFFFF:
            record_offset = out.tell()
            out.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, entries, entries,
                                  len(central), central_offset))
            out.write(struct.pack("<IIQI", 0x07064B50, 0, record_offset, 1))
            central_offset = 0xFFFFFFFF
        out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, entries, entries, len(central),
                              central_offset, 0))


def archives():
    """Name to (path, entries, makes); made when missing or made by an older
    generator."""
    directory = cache_dir()
    plan = {}
    for count in SMALL_COUNTS:
        plan[f"{count:,} entries"] = (directory / f"small-{count}.zip", count,
                                      lambda path, count=count: small_archive(path, count))
    plan["4 x 1 GiB, sparse"] = (directory / "sparse-4x1g.zip", SPARSE_ENTRIES,
                                 lambda path: headered_archive(path, SPARSE_ENTRIES, GIB))
    plan["4 tiny"] = (directory / "tiny-4.zip", SPARSE_ENTRIES,
                      lambda path: headered_archive(path, SPARSE_ENTRIES, TINY_SIZE))
    plan["1 GiB streamed"] = (directory / "streamed-1g.zip", STREAMED_ENTRIES,
                              lambda path: streamed_archive(path, GIB, STREAMED_ENTRIES))

    stamp = directory / "version"
    if directory.exists() and (not stamp.exists() or stamp.read_text().strip() != GENERATOR_VERSION):
        shutil.rmtree(directory)
    directory.mkdir(parents=True, exist_ok=True)
    stamp.write_text(GENERATOR_VERSION + "\n")
    # Each archive is renamed into place only once it is whole.
    for name, (path, _, make) in plan.items():
        if not path.exists():
            started = time.perf_counter()
            partial = path.with_suffix(".partial")
            make(partial)
            partial.rename(path)
            print(f"made {path} ({name}) in {time.perf_counter() - started:.1f} s", flush=True)
    return {name: (path, entries) for name, (path, entries, _) in plan.items()}


# ------------------------------------------------------------------ timing

def run_once(command):
    """Seconds for one run. A command is an argv, or a pair of argvs for a
    pipeline `first | second`; standard output goes to /dev/null."""
    started = time.perf_counter()
    if isinstance(command, tuple):
        first, second = command
        producer = subprocess.Popen(first, stdout=subprocess.PIPE)
        subprocess.run(second, stdin=producer.stdout, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        producer.stdout.close()
        producer.wait()
    else:
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - started


def medians(commands, runs):
    """Label to median seconds; one untimed round first fills the caches."""
    for command in commands.values():
        run_once(command)
    taken = {label: [] for label in commands}
    for _ in range(runs):
        for label, command in commands.items():
            taken[label].append(run_once(command))
    return {label: statistics.median(times) for label, times in taken.items()}


def line_count(command, stdin=None):
    with open(stdin, "rb") if stdin else open(os.devnull, "rb") as source:
        done = subprocess.run(command, stdin=source, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
    return done.returncode, done.stdout.count(b"\n")


# ------------------------------------------------------------- other tools

def install_peers():
    missing = [package for package, tool in (("libarchive-tools", "bsdtar"), ("strace", "strace"))
               if shutil.which(tool) is None]
    if not missing:
        return
    if os.geteuid() != 0 or shutil.which("apt-get") is None:
        print(f"not installed: {' '.join(missing)} (install them as root); left out")
        return
    print(f"installing {' '.join(missing)}", flush=True)
    done = subprocess.run([str(HERE / "tools" / "install-deps"), *missing],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        print(done.stdout[-2000:])
        print("installing failed; those peers are left out")


def peers(archive):
    found = {}
    if shutil.which("unzip"):
        found["unzip -l"] = ["unzip", "-l", archive]
    if shutil.which("zipinfo"):
        found["zipinfo"] = ["zipinfo", archive]
    if shutil.which("bsdtar"):
        found["bsdtar -tvf"] = ["bsdtar", "-tvf", archive]
    found["python3 -m zipfile -l"] = [sys.executable, "-m", "zipfile", "-l", archive]
    return found


def system_calls(zipshow, archive):
    """Total system calls of one listing (`strace -c -f`), or None."""
    if shutil.which("strace") is None:
        return None
    report = cache_dir() / "strace.txt"
    subprocess.run(["strace", "-c", "-f", "-o", str(report), zipshow, archive],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The columns are right-aligned under their headings, and which of them
    # the total line fills differs between versions of strace.
    calls_end = None
    for line in report.read_text().splitlines():
        if "calls" in line and "syscall" in line:
            calls_end = line.index("calls") + len("calls")
        elif calls_end is not None and line.split()[-1:] == ["total"]:
            return int(line[:calls_end].split()[-1])
    return None


def accepts_stream(zipshow, small):
    code, lines = line_count([zipshow, "-"], stdin=small)
    return code == 0 and lines > 0


# ---------------------------------------------------------------- terminal

def drain(master, first_wait):
    """Bytes the terminal gets until it has been quiet for QUIET_SECONDS
    (waiting up to `first_wait` for the first of them)."""
    got = 0
    wait = first_wait
    while True:
        ready, _, _ = select.select([master], [], [], wait)
        if not ready:
            return got
        try:
            chunk = os.read(master, 65536)
        except OSError:
            return got
        if not chunk:
            return got
        got += len(chunk)
        wait = QUIET_SECONDS


def key_bytes(zipshow, archive, entries):
    """Bytes sent to an 80x25 xterm-256color terminal by one Down, then one
    PgDn, in the middle of the list."""
    master, slave = os.openpty()
    curses.setupterm("xterm-256color", slave)
    home, down, page_down = (curses.tigetstr(name) for name in ("khome", "kcud1", "knp"))
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    environment = dict(os.environ, TERM="xterm-256color")
    child = subprocess.Popen([zipshow, archive], stdin=slave, stdout=slave, stderr=slave,
                             env=environment, start_new_session=True,
                             preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    os.close(slave)
    try:
        drain(master, 5)
        os.write(master, home + down * (entries // 2 - 1))
        drain(master, 5)
        os.write(master, down)
        after_down = drain(master, 2)
        os.write(master, page_down)
        after_page_down = drain(master, 2)
        os.write(master, b"\x1b")
        drain(master, 2)
        child.wait(timeout=5)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        os.close(master)
    return after_down, after_page_down


# ------------------------------------------------------------------- forms

def form_archive(made, count):
    """The archive of `count` small entries: one of the main set, or one
    made for the forms, once, beside them."""
    name = f"{count:,} entries"
    if name in made:
        return made[name][0]
    path = cache_dir() / f"small-{count}.zip"
    if not path.exists():
        started = time.perf_counter()
        partial = path.with_suffix(".partial")
        small_archive(partial, count)
        partial.rename(path)
        print(f"made {path} ({name}) in {time.perf_counter() - started:.1f} s", flush=True)
    return path


def form_commands(zipshow, archive):
    commands = {"-s": [zipshow, "-s", archive], "long": [zipshow, archive],
                "-v": [zipshow, "-v", archive], "--json": [zipshow, "--json", archive],
                "--check": [zipshow, "--check", archive]}
    if shutil.which("unzip"):
        commands["unzip -l"] = ["unzip", "-l", archive]
        commands["unzip -v"] = ["unzip", "-v", archive]
    if shutil.which("zipinfo"):
        commands["zipinfo"] = ["zipinfo", archive]
    return commands


# (what, numerator, denominator, the most it may be)
FORM_RATIOS = [
    ("long / -s", "long", "-s", 1.2),
    ("-v / -s", "-v", "-s", 1.5),
    ("--json / -s", "--json", "-s", 2.0),
    ("--json / long", "--json", "long", None),
    ("long / unzip -l", "long", "unzip -l", 0.1),
    ("-v / unzip -v", "-v", "unzip -v", None),
    ("-v / zipinfo", "-v", "zipinfo", None),
    ("slowest form / unzip -l", "slowest", "unzip -l", 0.1),
    ("--check / long", "--check", "long", 2.0),
    ("--check / unzip -l", "--check", "unzip -l", 1.0),
]


def time_forms(zipshow, made):
    """Count to the medians of each form and peer."""
    times = {}
    for count in FORM_COUNTS:
        archive = str(form_archive(made, count))
        print(f"timing the forms at {count:,} entries", flush=True)
        measured = medians(form_commands(zipshow, archive), RUNS if count < 500_000 else BIG_RUNS)
        measured["slowest"] = max(measured[form] for form in ("-s", "long", "-v", "--json"))
        times[count] = measured
    return times


def forms_tables(times):
    labels = ["-s", "long", "-v", "--json", "--check", "unzip -l", "unzip -v", "zipinfo"]
    table(["forms", *labels],
          [[f"{count:,} entries", *(show_time(measured.get(label)) for label in labels)]
           for count, measured in times.items()])
    rows = []
    for what, top, bottom, most in FORM_RATIOS:
        row = [what]
        for measured in times.values():
            row.append(show_ratio(measured.get(top), measured.get(bottom)))
        if most is None:
            row.append("")
        else:
            missed = [count for count, measured in times.items()
                      if bottom in measured and measured[top] / measured[bottom] > most]
            row.append(f"at most {most}" + (f" (missed at {missed[0]:,})" if missed else ""))
        rows.append(row)
    table(["form ratio", *(f"{count:,} entries" for count in times), "target"], rows)


# ------------------------------------------------------------------ report

def show_time(seconds):
    if seconds is None:
        return "-"
    milliseconds = seconds * 1000
    return f"{milliseconds:.1f} ms" if milliseconds < 100 else f"{milliseconds:,.0f} ms"


def show_ratio(top, bottom):
    return "-" if top is None or bottom is None else f"{top / bottom:.2f}"


def table(header, rows):
    widths = [max(len(str(row[k])) for row in [header, *rows]) for k in range(len(header))]

    def line(row):
        cells = [str(cell).ljust(width) if k == 0 else str(cell).rjust(width)
                 for k, (cell, width) in enumerate(zip(row, widths))]
        return "| " + " | ".join(cells) + " |"

    print(line(header))
    print("|" + "|".join("-" * (width + 1) + (":" if k else "-") for k, width in enumerate(widths))
          + "|")
    for row in rows:
        print(line(row))
    print()


TARGETS = {
    "65,535 entries": "at most 0.3 x unzip -l; under 1 x every peer",
    "200,000 entries": "at most 0.3 x unzip -l",
    "1 GiB streamed": "at most 1.3 x cat",
}


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    zipshow = os.path.abspath(sys.argv[1])
    began = time.perf_counter()
    install_peers()
    made = archives()

    times = {}
    lines = {}
    peer_labels = []
    for name, (path, entries) in made.items():
        commands = {"zipshow": [zipshow, str(path)]}
        for label, command in peers(str(path)).items():
            commands[label] = command
            if label not in peer_labels:
                peer_labels.append(label)
        if name == "1 GiB streamed":
            commands["cat"] = ["cat", str(path)]
        lines[name] = line_count([zipshow, str(path)])[1]
        print(f"timing {name}", flush=True)
        times[name] = medians(commands, BIG_RUNS if "GiB" in name else RUNS)

    streamed, _ = made["1 GiB streamed"]
    small, _ = made["1,000 entries"]
    piped = "1 GiB streamed, through a pipe"
    if accepts_stream(zipshow, small):
        print(f"timing {piped}", flush=True)
        times[piped] = medians({"zipshow": (["cat", str(streamed)], [zipshow, "-"]),
                                "cat": (["cat", str(streamed)], ["cat"])}, BIG_RUNS)
    calls = system_calls(zipshow, str(made["65,535 entries"][0]))
    down, page_down = key_bytes(zipshow, str(small), made["1,000 entries"][1])
    form_times = time_forms(zipshow, made)
    print()

    columns = ["zipshow", *peer_labels, "cat"]
    table(["archive", *columns],
          [[name, *(show_time(measured.get(label)) for label in columns)]
           for name, measured in times.items()])
    table(["zipshow / peer", *columns[1:], "target"],
          [[name, *(show_ratio(measured["zipshow"], measured.get(label)) for label in columns[1:]),
            TARGETS.get(name, "")] for name, measured in times.items()])

    growth = times["65,535 entries"]["zipshow"] / times["20,000 entries"]["zipshow"]
    figures = [
        ["growth from 20,000 to 65,535 entries (time ratio)", f"{growth:.2f}",
         f"at most 3.6 (linear: {65_535 / 20_000:.2f})"],
        ["4 x 1 GiB / 4 tiny entries (zipshow)",
         show_ratio(times["4 x 1 GiB, sparse"]["zipshow"], times["4 tiny"]["zipshow"]),
         "at most 1.2"],
        ["system calls per entry, 65,535 entries (strace -c -f)",
         "no strace" if calls is None else f"{calls / 65_535:.3f} ({calls:,} calls)",
         "at most 0.05"],
        ["bytes sent by one Down, middle of 1,000 entries", f"{down:,}", "at most 400"],
        ["bytes sent by one PgDn, middle of 1,000 entries", f"{page_down:,}", "at most 4,000"],
        ["lines written for 200,000 entries", f"{lines['200,000 entries']:,}", "200,000"],
    ]
    if piped in times:
        figures.append(["a pipe: `cat file` into zipshow - / into cat",
                        show_ratio(times[piped]["zipshow"], times[piped]["cat"]), ""])
    else:
        figures.append(["a pipe: `cat file` into zipshow - / into cat",
                        "skipped: zipshow does not read `-`", ""])
    table(["figure", "measured", "target"], figures)
    forms_tables(form_times)
    print(f"zipshow {zipshow}; medians of {RUNS} alternating runs ({BIG_RUNS} for 1 GiB); "
          f"bench took {time.perf_counter() - began:.0f} s")


if __name__ == "__main__":
    main()
