"""Times zipshow's plain listing against other ZIP listers and against the
limit walker (bench/limit_walker.c: the least work that lists the same lines),
and measures what the times do not show: growth with the number of entries,
system calls per entry, the window's first paint in a pty, how soon a key
is answered while a stream's lines arrive in the window, the memory
service's instructions as the list grows, the bytes one key sends to a
terminal, and a stream through a pipe; then times each form of the listing
(-s, the long default, -v, --json) against the others and against unzip -l,
unzip -v and zipinfo; lists remote archives from nginx on 127.0.0.1
(bench/bench_remote.py); last, the data path's rows of -t and -p
(bench/bench_data.py).

The archives are made once, outside the repository, in
${XDG_CACHE_HOME:-~/.cache}/zipshow-bench, and made again when the generator
below changes. Every time is the median of runs that alternate between the
commands, in an order shuffled each round, with standard output on
/dev/null. Targets are printed beside the figures; a miss does not fail the
run.

Usage: python3 bench/bench.py ZIPSHOW   (`make bench` builds the release binary)
"""
import curses
import fcntl
import io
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

import bench_remote

HERE = pathlib.Path(__file__).resolve().parent.parent

# Raise when an archive below changes, so that cached copies are made again.
GENERATOR_VERSION = "1"

GIB = 1 << 30
SMALL_COUNTS = (1_000, 20_000, 65_535, 200_000, 1_000_000)
# Archives for the memory service's growth only, not timed.
GROWTH_COUNTS = (16_384, 32_768, 65_535)
# Runs of a row; a row of a million entries, whose peers take seconds, has
# fewer.
RUNS = 9
LONG_RUNS = 5
# Runs of a process that takes about a millisecond.
SHORT_RUNS = 31
PAINT_RUNS = 21
BIG_RUNS = 3
# The commands whose ratios have tight targets (zipshow, the limit walker and
# cat; zipshow's forms) are also timed on their own, with these runs: between
# peers 50 to 200 times slower, five or nine runs of tens of milliseconds
# leave their medians to the machine's moods (1.38 to 1.82 for one row in
# three runs).
PAIR_RUNS = 21
STREAMED_ENTRIES = 1_000
SPARSE_ENTRIES = 4
TINY_SIZE = 16
NESTED_JARS = 200
NESTED_ENTRIES = 100

WAR = f"war of {NESTED_JARS} jars, -R"
DEFLATED_WAR = f"{NESTED_JARS // 2} deflated jars, -R"

# The forms are timed on these; the largest is made for them alone.
FORM_COUNTS = (65_535, 1_000_000)
PIPED = "1 GiB streamed, through a pipe"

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


def random_file(path, size):
    generator = random.Random(11)
    with open(path, "wb") as out:
        for _ in range(size >> 24):
            out.write(generator.randbytes(1 << 24))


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


# Twenty bytes of Shift-JIS each: eight kanji and kana, then ".txt".
CP932_CHARACTERS = "日本語テストファイル名前表示一覧漢字仮名文書資料写真音楽動画"
CP932_NAMES = 65_535
CP932_ROW = "-l -O CP932, 65,535 CP932 names"


def cp932_archive(path, count):
    """`count` stored entries whose names are Shift-JIS without the UTF-8
    flag, as Japanese Windows writes them."""
    dos_time = (10 << 11) | (30 << 5)
    dos_date = ((2024 - 1980) << 9) | (5 << 5) | 17
    with open(path, "wb") as out:
        for n in range(count):
            text = "".join(CP932_CHARACTERS[(n >> (3 * k)) % len(CP932_CHARACTERS)]
                           for k in range(8))
            name = text.encode("cp932") + b".txt"
            data = b"%d\n" % n
            out.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, dos_time, dos_date,
                                  zlib.crc32(data), len(data), len(data), len(name), 0) + name + data)
        out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0, 0, 0, out.tell(), 0))


def jar_bytes(seed):
    """A jar of NESTED_ENTRIES stored class-like entries of 1 to 6 KiB, words
    from a small vocabulary: a deflated jar then inflates at about the ratio
    of compiled code, and the row against zlib times inflation."""
    generator = random.Random(seed)
    words = [b"java/lang/", b"Object", b"String", b"<init>", b"()V", b"Code", b"LineNumber",
             b"Table", b"org/example/", b"invoke", b"static", b"\x00\x01", b"\xca\xfe\xba\xbe"]
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as jar:
        for n in range(NESTED_ENTRIES):
            size = generator.randrange(1024, 6 * 1024)
            data = b"".join(generator.choice(words) for _ in range(size // 6))[:size]
            jar.writestr(zipfile.ZipInfo(f"org/example/p{seed}/C{n:03}.class",
                                         (2024, 5, 17, 10, 30, 0)), data)
    return out.getvalue()


def nested_war(path, jars, stored_every):
    """A war of `jars` jars under WEB-INF/lib/, every `stored_every`-th one
    stored and the others deflated (none stored when 0)."""
    with zipfile.ZipFile(path, "w") as war:
        war.writestr("WEB-INF/web.xml", b"<web-app/>\n")
        for n in range(jars):
            info = zipfile.ZipInfo(f"WEB-INF/lib/lib{n:03}.jar", (2024, 5, 17, 10, 30, 0))
            stored = stored_every and n % stored_every == 0
            info.compress_type = zipfile.ZIP_STORED if stored else zipfile.ZIP_DEFLATED
            war.writestr(info, jar_bytes(n))


def archives():
    """Name to (path, entries, makes); made when missing or made by an older
    generator."""
    directory = cache_dir()
    plan = {}
    for count in sorted(set(SMALL_COUNTS + GROWTH_COUNTS)):
        plan[f"{count:,} entries"] = (directory / f"small-{count}.zip", count,
                                      lambda path, count=count: small_archive(path, count))
    plan["4 x 1 GiB, sparse"] = (directory / "sparse-4x1g.zip", SPARSE_ENTRIES,
                                 lambda path: headered_archive(path, SPARSE_ENTRIES, GIB))
    plan["4 tiny"] = (directory / "tiny-4.zip", SPARSE_ENTRIES,
                      lambda path: headered_archive(path, SPARSE_ENTRIES, TINY_SIZE))
    plan["1 GiB streamed"] = (directory / "streamed-1g.zip", STREAMED_ENTRIES,
                              lambda path: streamed_archive(path, GIB, STREAMED_ENTRIES))
    plan["1 GiB random"] = (directory / "random-1g.bin", 0, lambda path: random_file(path, GIB))
    plan["65,535 CP932 names"] = (directory / f"cp932-{CP932_NAMES}.zip", CP932_NAMES,
                                  lambda path: cp932_archive(path, CP932_NAMES))
    nested_count = NESTED_JARS * (NESTED_ENTRIES + 1) + 1
    plan[WAR] = (directory / "nested.war", nested_count,
                 lambda path: nested_war(path, NESTED_JARS, 2))
    plan[DEFLATED_WAR] = (directory / "nested-deflated.war", nested_count // 2,
                          lambda path: nested_war(path, NESTED_JARS // 2, 0))

    stamp = directory / "version"
    if directory.exists() and (not stamp.exists() or stamp.read_text().strip() != GENERATOR_VERSION):
        shutil.rmtree(directory)
    directory.mkdir(parents=True, exist_ok=True)
    stamp.write_text(GENERATOR_VERSION + "\n")
    # Each archive is renamed into place only once it is whole; the partial
    # name is this run's own, so that two runs at once cannot take each
    # other's half-made file.
    for name, (path, _, make) in plan.items():
        if not path.exists():
            started = time.perf_counter()
            partial = path.with_name(f"{path.name}.{os.getpid()}.partial")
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
    """Label to median seconds; one untimed round first fills the caches.
    Each round runs the commands in another order (the same orders on every
    run of the bench): in one fixed order each command would always follow
    the same one, and the command after a slow peer (python's 50-600 ms)
    would always start with the caches that peer left, which put zipshow
    at 1.55-1.85x the limit walker where a shuffled order gives 1.04-1.29."""
    for command in commands.values():
        run_once(command)
    taken = {label: [] for label in commands}
    order = list(commands)
    shuffler = random.Random(len(commands) * 1000 + runs)
    for _ in range(runs):
        shuffler.shuffle(order)
        for label in order:
            taken[label].append(run_once(commands[label]))
    return {label: statistics.median(times) for label, times in taken.items()}


def line_count(command, stdin=None):
    with open(stdin, "rb") if stdin else open(os.devnull, "rb") as source:
        done = subprocess.run(command, stdin=source, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL)
    return done.returncode, done.stdout.count(b"\n")


# ------------------------------------------------------------- other tools

def limit_walker():
    """The limit walker, compiled into the cache when its source is newer."""
    source = HERE / "bench" / "limit_walker.c"
    target = cache_dir() / "limit_walker"
    if not target.exists() or target.stat().st_mtime < source.stat().st_mtime:
        compiler = shutil.which("cc") or shutil.which("gcc") or shutil.which("clang")
        subprocess.run([compiler, "-O2", "-o", str(target), str(source)], check=True)
    return str(target)


def short_option(zipshow, small):
    """The option that asks for the 38-character line, where plain output's
    default is another form."""
    code, lines = line_count([zipshow, "-s", small])
    return ["-s"] if code == 0 and lines > 0 else []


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

def drain(master, first_wait, quiet=QUIET_SECONDS):
    """Bytes the terminal gets until it has been quiet for `quiet` seconds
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
        wait = quiet


def spawn(command, terminal):
    """`command` started as key_bytes starts it, on `terminal` (a pty, or
    /dev/null for plain output), so that both are timed alike."""
    def controlling():
        if os.isatty(0):
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    return subprocess.Popen(command, stdin=terminal, stdout=terminal, stderr=terminal,
                            env=dict(os.environ, TERM="xterm-256color"), start_new_session=True,
                            preexec_fn=controlling)


def pty_pair():
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    return master, slave


def first_paint(command):
    """Seconds from the start to the last byte of the window's first paint
    (the last before the terminal stays quiet), then a q closes it."""
    master, slave = pty_pair()
    started = time.perf_counter()
    child = spawn(command, slave)
    os.close(slave)
    last = None
    wait = 10
    try:
        while True:
            ready, _, _ = select.select([master], [], [], wait)
            if not ready:
                break
            try:
                if not os.read(master, 65536):
                    break
            except OSError:
                break
            last = time.perf_counter() - started
            wait = QUIET_SECONDS
        os.write(master, b"q")
        child.wait(timeout=5)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        os.close(master)
    return last


def plain_listing(command):
    with open(os.devnull, "r+b") as null:
        started = time.perf_counter()
        spawn(command, null).wait()
        return time.perf_counter() - started


# A stream that keeps arriving: the terminal tests' slow writer, never let
# go of before the last of its entries.
SLOW_WRITER = HERE / "tests" / "terminal" / "slow_zip.py"
KEY_PRESSES = 40


def key_while_reading(zipshow):
    """Seconds from each of KEY_PRESSES presses of j to the first bytes the
    terminal gets after it, while a stream's lines arrive every 10 ms in the
    window: their median and the longest."""
    master, slave = pty_pair()
    writer = subprocess.Popen([sys.executable, str(SLOW_WRITER), "3000", "3000",
                               str(cache_dir() / "never-let-go")], stdout=subprocess.PIPE)
    child = subprocess.Popen([zipshow, "-"], stdin=writer.stdout, stdout=slave, stderr=slave,
                             env=dict(os.environ, TERM="xterm-256color"), start_new_session=True,
                             preexec_fn=lambda: fcntl.ioctl(1, termios.TIOCSCTTY, 0))
    os.close(slave)
    writer.stdout.close()
    answered = []
    try:
        # The window is open once the terminal has got its first paint; a
        # second on, the lines are arriving.
        drain(master, 10)
        time.sleep(1)
        for _ in range(KEY_PRESSES):
            while select.select([master], [], [], 0)[0]:
                os.read(master, 65536)
            started = time.perf_counter()
            os.write(master, b"j")
            if not select.select([master], [], [], 5)[0]:
                return None
            answered.append(time.perf_counter() - started)
            os.read(master, 65536)
            time.sleep(0.03)
        os.write(master, b"q")
        child.wait(timeout=5)
    finally:
        for process in (child, writer):
            if process.poll() is None:
                process.kill()
                process.wait()
        os.close(master)
    return statistics.median(answered), max(answered)


def paint_against_plain(zipshow, archive):
    """Medians of the window's first paint and of the plain listing of the
    same archive, started alike and alternating."""
    paints, plains = [], []
    plain_listing([zipshow, archive])
    for _ in range(PAINT_RUNS):
        paints.append(first_paint([zipshow, archive]))
        plains.append(plain_listing([zipshow, archive]))
    if None in paints:
        return None, statistics.median(plains)
    return statistics.median(paints), statistics.median(plains)


MEMORY_OPERATIONS = ("obtain_block*", "obtainable_units*", "release_block*", "setup_memory*")


def allocator_instructions(zipshow, archive):
    """Instructions spent in the memory service while the window is built and
    shown (callgrind in a pty), or None without valgrind."""
    if shutil.which("valgrind") is None:
        return None
    report = cache_dir() / "callgrind.out"
    master, slave = pty_pair()
    toggles = [f"--toggle-collect={name}" for name in MEMORY_OPERATIONS]
    child = spawn(["valgrind", "--tool=callgrind", f"--callgrind-out-file={report}", *toggles,
                   zipshow, archive], slave)
    os.close(slave)
    try:
        # The window opens while the walk, slowed down by callgrind, still
        # reads: it is done once its terminal has been quiet for a while.
        drain(master, 60, quiet=5)
        os.write(master, b"q")
        child.wait(timeout=60)
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        os.close(master)
    for line in report.read_text().splitlines():
        if line.startswith("totals:") or line.startswith("summary:"):
            return int(line.split()[1])
    return None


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


# ------------------------------------------------------------------ nested

# Lists an archive and, recursively, every entry whose data starts with a
# local header, as -R does, with zipfile over BytesIO.
NESTED_SCRIPT = r"""
import io, sys, zipfile
def walk(archive, prefix, out):
    for info in archive.infolist():
        out.write(f"{info.file_size:>12} {info.date_time} {prefix}{info.filename}\n")
        if info.compress_type in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
            with archive.open(info) as entry:
                head = entry.read(4)
            if head == b"PK\x03\x04":
                inner = zipfile.ZipFile(io.BytesIO(archive.read(info)))
                walk(inner, prefix + info.filename + "!/", out)
with zipfile.ZipFile(sys.argv[1]) as top:
    walk(top, "", sys.stdout)
"""


def deflated_data(path):
    """The compressed bytes of every deflated entry of the archive."""
    blobs = []
    with open(path, "rb") as file, zipfile.ZipFile(path) as archive:
        for info in archive.infolist():
            if info.compress_type != zipfile.ZIP_DEFLATED:
                continue
            file.seek(info.header_offset + 26)
            name_length, extra_length = struct.unpack("<HH", file.read(4))
            file.seek(info.header_offset + 30 + name_length + extra_length)
            blobs.append(file.read(info.compress_size))
    return blobs


def zlib_seconds(blobs, runs):
    """Median seconds of zlib.decompress over `blobs`, in this process."""
    taken = []
    for _ in range(runs + 1):
        started = time.perf_counter()
        for blob in blobs:
            zlib.decompress(blob, -15)
        taken.append(time.perf_counter() - started)
    return statistics.median(taken[1:])


def nested_rows(zipshow, made):
    """The rows of -R: against the zipfile script, and the deflated jars
    against zlib alone over the same data."""
    war, _ = made[WAR]
    deflated, _ = made[DEFLATED_WAR]
    print(f"timing {WAR}", flush=True)
    times = medians({"zipshow": [zipshow, "-R", "-l", str(war)],
                     "python": [sys.executable, "-c", NESTED_SCRIPT, str(war)]}, RUNS)
    listed = line_count([zipshow, "-R", "-l", str(war)])[1]
    scripted = line_count([sys.executable, "-c", NESTED_SCRIPT, str(war)])[1]
    print(f"timing {DEFLATED_WAR}", flush=True)
    alone = medians({"zipshow": [zipshow, "-R", "-l", str(deflated)]}, RUNS)["zipshow"]
    inflate = zlib_seconds(deflated_data(deflated), RUNS)
    return [
        [WAR + f" ({listed:,} lines; script {scripted:,})", show_time(times["zipshow"]),
         "zipfile script " + show_time(times["python"]),
         show_ratio(times["zipshow"], times["python"]), "at most 0.3"],
        [DEFLATED_WAR, show_time(alone), "zlib.decompress " + show_time(inflate),
         show_ratio(alone, inflate), "at most 1.2"],
    ]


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


ZIPSHOW_FORMS = ("-s", "long", "-v", "--json", "--check")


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
        commands = form_commands(zipshow, archive)
        measured = medians(commands, RUNS if count < 500_000 else LONG_RUNS)
        measured.update(medians({form: commands[form] for form in ZIPSHOW_FORMS}, PAIR_RUNS))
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
    "65,535 entries": "at most 1.5 x limit; 0.3 x unzip -l; under 1 x every peer",
    "200,000 entries": "at most 0.3 x unzip -l",
    "1,000,000 entries": "at most 1.5 x limit",
    "-l, 65,535 entries": "at most 1.5 x limit",
    "-l, 1,000,000 entries": "at most 1.5 x limit",
    "4 tiny": "at most 1.5 x limit",
    "1 GiB streamed": "at most 1.3 x cat",
    "-r, 1 GiB random": "at most 1.10 x cat",
    "-V, start-up alone": "at most 1.5 x limit",
}


def time_listings(zipshow, made):
    """The timed rows: each archive's listing beside the limit walker and the
    peers, the long form, -r over random bytes, the start alone and a pipe.
    Gives the times by row, the lines of each listing and the peers met."""
    limit = limit_walker()
    short = short_option(zipshow, str(made["1,000 entries"][0]))
    times, lines, peer_labels = {}, {}, []

    def time_row(name, commands, runs):
        print(f"timing {name}", flush=True)
        times[name] = medians(commands, runs)
        close = {label: command for label, command in commands.items()
                 if label in ("zipshow", "limit", "cat")}
        if "limit" in close and len(close) < len(commands):
            times[name].update(medians(close, max(PAIR_RUNS, runs) if runs > BIG_RUNS else
                                       BIG_RUNS + 4))

    for name, (path, entries) in made.items():
        if name in ("1 GiB random", "65,535 CP932 names", WAR, DEFLATED_WAR) or \
                (entries in GROWTH_COUNTS and entries not in SMALL_COUNTS):
            continue
        commands = {"zipshow": [zipshow, *short, str(path)], "limit": [limit, str(path)]}
        for label, command in peers(str(path)).items():
            commands[label] = command
            if label not in peer_labels:
                peer_labels.append(label)
        if name == "1 GiB streamed":
            commands["cat"] = ["cat", str(path)]
        lines[name] = line_count([zipshow, *short, str(path)])[1]
        runs = (BIG_RUNS if "GiB" in name else SHORT_RUNS if name == "4 tiny" else
                LONG_RUNS if entries >= 500_000 else RUNS)
        time_row(name, commands, runs)
    for count in (65_535, 1_000_000):
        path = str(made[f"{count:,} entries"][0])
        commands = {"zipshow": [zipshow, "-l", path], "limit": [limit, "-l", path]}
        commands.update(peers(path))
        time_row(f"-l, {count:,} entries", commands, RUNS if count < 500_000 else LONG_RUNS)
    # The same long listing of Shift-JIS names, decoded and not.
    cp932 = str(made["65,535 CP932 names"][0])
    time_row(CP932_ROW, {"zipshow": [zipshow, "-l", "-O", "CP932", cp932],
                         "without -O": [zipshow, "-l", cp932]}, RUNS)
    random_path = str(made["1 GiB random"][0])
    time_row("-r, 1 GiB random", {"zipshow": [zipshow, "-r", random_path],
                                  "limit": [limit, "-r", random_path],
                                  "cat": ["cat", random_path]}, BIG_RUNS + 4)
    time_row("-V, start-up alone", {"zipshow": [zipshow, "-V"], "limit": [limit, "-V"]},
             SHORT_RUNS)
    streamed = str(made["1 GiB streamed"][0])
    if accepts_stream(zipshow, made["1,000 entries"][0]):
        time_row(PIPED, {"zipshow": (["cat", streamed], [zipshow, "-"]),
                         "cat": (["cat", streamed], ["cat"])}, BIG_RUNS)
    return times, lines, peer_labels


def other_figures(zipshow, made):
    """What the timed rows do not show, measured once."""
    small, entries = made["1,000 entries"]
    figures = {"calls": {count: system_calls(zipshow, str(made[f"{count:,} entries"][0]))
                         for count in (65_535, 1_000_000)},
               "keys": key_bytes(zipshow, str(small), entries)}
    print("timing the window's first paint", flush=True)
    figures["paint"] = paint_against_plain(zipshow, str(made["65,535 entries"][0]))
    print("timing keys while a stream's lines arrive", flush=True)
    figures["key while reading"] = key_while_reading(zipshow)
    print("counting the memory service's instructions", flush=True)
    figures["allocator"] = {
        count: allocator_instructions(zipshow, str(made[f"{count:,} entries"][0]))
        for count in GROWTH_COUNTS}
    return figures


def figure_rows(times, lines, figures):
    growth = times["65,535 entries"]["zipshow"] / times["20,000 entries"]["zipshow"]
    calls = figures["calls"]
    down, page_down = figures["keys"]
    paint, plain = figures["paint"]
    rows = [
        ["growth from 20,000 to 65,535 entries (time ratio)", f"{growth:.2f}",
         f"at most 3.6 (linear: {65_535 / 20_000:.2f})"],
        ["4 x 1 GiB / 4 tiny entries (zipshow)",
         show_ratio(times["4 x 1 GiB, sparse"]["zipshow"], times["4 tiny"]["zipshow"]),
         "at most 1.2"],
        *[[f"system calls per entry, {count:,} entries (strace -c -f)",
           "no strace" if made is None else f"{made / count:.4f} ({made:,} calls)",
           "at most 0.05"] for count, made in calls.items()],
        ["bytes sent by one Down, middle of 1,000 entries", f"{down:,}", "at most 400"],
        ["bytes sent by one PgDn, middle of 1,000 entries", f"{page_down:,}", "at most 4,000"],
        ["lines written for 200,000 entries", f"{lines['200,000 entries']:,}", "200,000"],
        ["65,535 CP932 names: -l -O CP932 / -l",
         f"{show_ratio(times[CP932_ROW]['zipshow'], times[CP932_ROW]['without -O'])} "
         f"({show_time(times[CP932_ROW]['zipshow'])} / "
         f"{show_time(times[CP932_ROW]['without -O'])})", "at most 2"],
        ["window's first paint / plain listing, 65,535 entries, in a pty",
         "-" if paint is None else f"{paint / plain:.2f} ({show_time(paint)} / {show_time(plain)})",
         "at most 1.3"],
    ]
    answered = figures["key while reading"]
    rows.append(["a key answered while a stream's lines arrive (median, longest)",
                 "-" if answered is None else
                 f"{show_time(answered[0])}, {show_time(answered[1])}", "at most 50 ms"])
    allocator = figures["allocator"]
    if None in allocator.values():
        rows.append(["memory service instructions per doubling (callgrind)", "no valgrind",
                     "2 within 10%"])
    else:
        for low, high in zip(GROWTH_COUNTS, GROWTH_COUNTS[1:]):
            rows.append([f"memory service instructions, {high:,} / {low:,} entries (callgrind)",
                         f"{allocator[high] / allocator[low]:.2f} "
                         f"({allocator[high]:,} / {allocator[low]:,})", "1.8 to 2.2"])
    rows.append(["a pipe: `cat file` into zipshow - / into cat",
                 show_ratio(times[PIPED]["zipshow"], times[PIPED]["cat"]) if PIPED in times
                 else "skipped: zipshow does not read `-`", ""])
    return rows


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    zipshow = os.path.abspath(sys.argv[1])
    began = time.perf_counter()
    install_peers()
    made = archives()
    times, lines, peer_labels = time_listings(zipshow, made)
    figures = other_figures(zipshow, made)
    nested = nested_rows(zipshow, made)
    form_times = time_forms(zipshow, made)
    remote_costs, remote_times = bench_remote.remote_tables(zipshow, made)
    print()

    columns = ["zipshow", "limit", *peer_labels, "cat"]
    table(["archive", *columns],
          [[name, *(show_time(measured.get(label)) for label in columns)]
           for name, measured in times.items()])
    table(["zipshow / peer", *columns[1:], "target"],
          [[name, *(show_ratio(measured["zipshow"], measured.get(label)) for label in columns[1:]),
            TARGETS.get(name, "")] for name, measured in times.items()])
    table(["figure", "measured", "target"], figure_rows(times, lines, figures))
    table(["nested archives", "zipshow", "against", "ratio", "target"], nested)
    forms_tables(form_times)
    bench_remote.print_tables(remote_costs, remote_times)
    # The data path's rows: -t and -p (bench/bench_data.py).
    sys.path.insert(0, str(HERE / "bench"))
    import bench_data
    bench_data.data_rows(zipshow)
    print(f"zipshow {zipshow}; medians of {RUNS} alternating runs ({LONG_RUNS} for a million "
          f"entries, {BIG_RUNS} for 1 GiB, {SHORT_RUNS} for a run of a millisecond), and of "
          f"{PAIR_RUNS} of zipshow against the limit walker and of its forms alone; bench took "
          f"{time.perf_counter() - began:.0f} s")


if __name__ == "__main__":
    main()
