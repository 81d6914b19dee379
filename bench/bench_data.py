"""The data path's rows of `make bench`: -t against the limit tester
(bench/limit_tester.c: one thread, the decoders' libraries, no line per
entry), unzip -t, python3 -m zipfile -t and 7z t where installed, on the
JDK's src.zip (or the jars on the machine), a 1 GiB deflated entry of mixed
text, 200 MB of zstd entries and 200 MB of bzip2 entries; -t on 1, 2, 4, 8
and all cores; a stream through a pipe against the same file; -p of a 1 GiB
stored entry against cat of its bytes and of a deflated one against the
limit tester; and the most memory each run took.

The archives are made once in the bench's cache directory. Times are
medians of runs that alternate between the commands, in shuffled order, with
standard output on /dev/null. Targets are printed beside the figures; a miss
does not fail the run.

Usage: python3 bench/bench_data.py ZIPSHOW   (bench/bench.py calls it too)
"""
import ctypes
import ctypes.util
import glob
import os
import pathlib
import random
import shutil
import statistics
import struct
import subprocess
import sys
import time
import zipfile
import zlib

HERE = pathlib.Path(__file__).resolve().parent.parent
RUNS = 5
BIG_RUNS = 3
MIB = 1 << 20
GIB = 1 << 30
# Raise when an archive below changes, so that cached copies are made again.
DATA_VERSION = "2"


def cache_dir():
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    directory = pathlib.Path(base) / "zipshow-bench" / "data"
    stamp = directory / "version"
    if directory.exists() and (not stamp.exists() or stamp.read_text().strip() != DATA_VERSION):
        shutil.rmtree(directory)
    directory.mkdir(parents=True, exist_ok=True)
    stamp.write_text(DATA_VERSION + "\n")
    return directory


# ---------------------------------------------------------------- archives

def text_chunk(size, seed):
    """Mixed text as source files have it: words of a vocabulary, numbers,
    lines, now and then a run of random bytes; deflates about 4 to 1."""
    generator = random.Random(seed)
    words = [bytes(generator.choice(b"abcdefghijklmnopqrstuvwxyz_") for _ in range(2 + n % 9))
             for n in range(600)]
    marks = [b" ", b" ", b" ", b", ", b".", b"(", b");", b" = ", b"\n", b"\n    "]
    parts = []
    total = 0
    while total < size:
        pick = generator.random()
        if pick < 0.002:
            part = generator.randbytes(generator.randrange(8, 120))
        elif pick < 0.05:
            part = str(generator.randrange(100000)).encode()
        else:
            part = generator.choice(words) + generator.choice(marks)
        parts.append(part)
        total += len(part)
    return b"".join(parts)[:size]


def write_entry(out, name, method, coded, crc, size):
    """One local header and its data (every archive here stays under
    4 GiB); the record for the central directory."""
    offset = out.tell()
    name = name.encode()
    out.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0x5A21, crc,
                          len(coded), size, len(name), 0) + name)
    out.write(coded)
    return (name, method, crc, len(coded), size, offset)


def write_central(out, records):
    start = out.tell()
    for name, method, crc, compressed, size, offset in records:
        out.write(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 20, 0, method, 0,
                              0x5A21, crc, compressed, size, len(name), 0, 0, 0, 0,
                              0o100644 << 16, offset) + name)
    out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(records), len(records),
                          out.tell() - start, start, 0))


def big_deflated(path):
    """One entry of 1 GiB of mixed text, deflated at zlib's level 6."""
    chunks = [text_chunk(4 * MIB, seed) for seed in range(8)]
    coder = zlib.compressobj(6, zlib.DEFLATED, -15)
    crc = 0
    coded = bytearray()
    for n in range(GIB // (4 * MIB)):
        chunk = chunks[n % len(chunks)]
        crc = zlib.crc32(chunk, crc)
        coded += coder.compress(chunk)
    coded += coder.flush()
    with open(path, "wb") as out:
        record = write_entry(out, "big.txt", 8, coded, crc, GIB)
        write_central(out, [record])


def random_bytes(path):
    """1 GiB of random bytes, which -p's stored entry holds and cat reads."""
    generator = random.Random(11)
    with open(path, "wb") as out:
        for _ in range(GIB >> 24):
            out.write(generator.randbytes(1 << 24))


def big_stored(path, random_file):
    """One stored entry of 1 GiB of random bytes: those of `random_file`."""
    with open(random_file, "rb") as source:
        data = source.read()
    with open(path, "wb") as out:
        record = write_entry(out, "random.bin", 0, data, zlib.crc32(data), len(data))
        write_central(out, [record])


def zstd_library():
    library = ctypes.CDLL(ctypes.util.find_library("zstd") or "libzstd.so.1")
    library.ZSTD_compressBound.restype = ctypes.c_size_t
    library.ZSTD_compressBound.argtypes = [ctypes.c_size_t]
    library.ZSTD_compress.restype = ctypes.c_size_t
    library.ZSTD_compress.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p,
                                      ctypes.c_size_t, ctypes.c_int]
    return library


def many_entries(path, method, total=200 * 1000 * 1000, entries=50):
    """`entries` entries of mixed text making `total` bytes, coded by zstd
    (93) or bzip2 (12)."""
    import bz2
    library = zstd_library() if method == 93 else None
    records = []
    with open(path, "wb") as out:
        for n in range(entries):
            data = text_chunk(total // entries, 100 + n)
            if method == 93:
                room = library.ZSTD_compressBound(len(data))
                buffer = ctypes.create_string_buffer(room)
                made = library.ZSTD_compress(buffer, room, data, len(data), 3)
                coded = buffer.raw[:made]
            else:
                coded = bz2.compress(data, 9)
            records.append(write_entry(out, f"part{n:02}.txt", method, coded, zlib.crc32(data),
                                       len(data)))
        write_central(out, records)


def corpus():
    """The JDK's src.zip where one is installed, else the largest jar."""
    for pattern in ("/usr/lib/jvm/*temurin-25*/lib/src.zip", "/usr/lib/jvm/*/lib/src.zip"):
        found = sorted(glob.glob(pattern))
        if found:
            return found[0], "src.zip (" + found[0].split("/")[4] + ")"
    jars = sorted(glob.glob("/usr/**/*.jar", recursive=True), key=os.path.getsize)
    return (jars[-1], os.path.basename(jars[-1])) if jars else (None, None)


def archives(random_file):
    directory = cache_dir()
    plan = {
        "1 GiB random": (random_file, random_bytes),
        "1 GiB deflated": (directory / "deflated-1g.zip", big_deflated),
        "200 MB zstd": (directory / "zstd-200m.zip", lambda path: many_entries(path, 93)),
        "200 MB bzip2": (directory / "bzip2-200m.zip", lambda path: many_entries(path, 12)),
    }
    plan["1 GiB stored"] = (directory / "stored-1g.zip", lambda path: big_stored(path, random_file))
    made = {}
    path, label = corpus()
    if path is not None:
        made[label] = pathlib.Path(path)
    for name, (path, make) in plan.items():
        if not path.exists():
            started = time.perf_counter()
            partial = path.with_name(f"{path.name}.{os.getpid()}.partial")
            make(partial)
            partial.rename(path)
            print(f"made {path} ({name}) in {time.perf_counter() - started:.1f} s", flush=True)
        made[name] = path
    return made


# ------------------------------------------------------------------ timing

def run_once(command, measure=None):
    """Seconds of one run; a pair of argvs is a pipeline `first | second`.
    With `measure`, the second (or only) command runs under it."""
    started = time.perf_counter()
    with open(os.devnull, "wb") as null:
        if isinstance(command, tuple):
            first, second = command
            producer = subprocess.Popen(first, stdout=subprocess.PIPE)
            subprocess.run([*(measure or []), *second], stdin=producer.stdout, stdout=null,
                           stderr=subprocess.DEVNULL)
            producer.stdout.close()
            producer.wait()
        else:
            subprocess.run([*(measure or []), *command], stdout=null, stderr=subprocess.DEVNULL)
    return time.perf_counter() - started


def most_memory(command):
    """The most memory (KiB) one run of zipshow takes, by GNU time: a child
    of this process would count this process's own pages from before its
    exec."""
    if not os.path.exists("/usr/bin/time"):
        return None
    report = cache_dir() / "memory.txt"
    run_once(command, ["/usr/bin/time", "-f", "%M", "-o", str(report)])
    return int(report.read_text().split()[-1])


def medians(commands, runs):
    """Label to (median seconds, most memory in KiB or None, for zipshow's
    commands); one untimed round first."""
    for command in commands.values():
        run_once(command)
    taken = {label: [] for label in commands}
    order = list(commands)
    shuffler = random.Random(len(commands) * 1000 + runs)
    for _ in range(runs):
        shuffler.shuffle(order)
        for label in order:
            taken[label].append(run_once(commands[label]))
    memory = {}
    for label, command in commands.items():
        zipshow = command[1] if isinstance(command, tuple) else command
        memory[label] = most_memory(command) if "zipshow" in zipshow[0] else None
    return {label: (statistics.median(times), memory[label]) for label, times in taken.items()}


def install_time():
    """GNU time, for the memory rows, when missing and run as root."""
    if os.path.exists("/usr/bin/time") or os.geteuid() != 0:
        return
    subprocess.run([str(HERE / "tools" / "install-deps"), "time"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.STDOUT)


def memory_text(kib):
    return "no /usr/bin/time" if kib is None else f"{kib / 1024:.1f} MiB"


def limit_tester():
    source = HERE / "bench" / "limit_tester.c"
    target = cache_dir() / "limit_tester"
    if not target.exists() or target.stat().st_mtime < source.stat().st_mtime:
        compiler = shutil.which("cc") or shutil.which("gcc")
        subprocess.run([compiler, "-O2", "-o", str(target), str(source), "-ldeflate", "-lisal",
                        "-lbz2", "-llzma", "-lzstd"], check=True)
    return str(target)


def peers(archive):
    found = {}
    if shutil.which("unzip"):
        found["unzip -t"] = ["unzip", "-tqq", archive]
    found["python3 -m zipfile -t"] = [sys.executable, "-m", "zipfile", "-t", archive]
    if shutil.which("7z"):
        found["7z t"] = ["7z", "t", archive]
    return found


def processors():
    return len(os.sched_getaffinity(0))


# ------------------------------------------------------------------ report

def show_time(seconds):
    if seconds is None:
        return "-"
    milliseconds = seconds * 1000
    return f"{milliseconds:.1f} ms" if milliseconds < 100 else f"{milliseconds:,.0f} ms"


def table(header, rows):
    widths = [max(len(str(row[k])) for row in [header, *rows]) for k in range(len(header))]

    def line(row):
        return "| " + " | ".join(str(cell).ljust(width) if k == 0 else str(cell).rjust(width)
                                 for k, (cell, width) in enumerate(zip(row, widths))) + " |"

    print(line(header))
    print("|" + "|".join("-" * (width + 1) + (":" if k else "-")
                         for k, width in enumerate(widths)) + "|")
    for row in rows:
        print(line(row))
    print()


def ratio(top, bottom):
    return "-" if top is None or bottom is None else f"{top / bottom:.2f}"


def memory_target(workers):
    """The most a run may take: 64 MiB and 8 MiB per worker, in KiB."""
    return (64 + 8 * workers) * 1024


def data_rows(zipshow):
    """Times every row and prints the tables."""
    install_time()
    limit = limit_tester()
    random_file = cache_dir() / "random-1g.bin"
    made = archives(random_file)
    cores = processors()
    times = {}
    memory_rows = []
    for name, path in made.items():
        if name in ("1 GiB stored", "1 GiB random"):
            continue
        path = str(path)
        commands = {"-t -j 1": [zipshow, "-t", "-j", "1", path], "limit": [limit, path],
                    f"-t (all {cores})": [zipshow, "-t", path], **peers(path)}
        runs = BIG_RUNS if "GiB" in name else RUNS
        print(f"timing -t on {name}", flush=True)
        times[name] = medians(commands, runs)
        for label, (_, kib) in times[name].items():
            if label.startswith("-t"):
                workers = 1 if "-j 1" in label else cores
                memory_rows.append([f"{name}, {label}", memory_text(kib),
                                    f"under {memory_target(workers) // 1024} MiB"])
    columns = ["-t -j 1", "limit", f"-t (all {cores})", "unzip -t", "python3 -m zipfile -t",
               "7z t"]
    table(["-t", *columns],
          [[name, *(show_time(measured[label][0]) if label in measured else "-"
                    for label in columns)] for name, measured in times.items()])
    rows = []
    for name, measured in times.items():
        one = measured["-t -j 1"][0]
        every = measured[f"-t (all {cores})"][0]
        rows.append([name, ratio(one, measured["limit"][0]),
                     ratio(one, measured.get("unzip -t", (None,))[0]), f"{one / every:.2f}",
                     *(ratio(every, measured[peer][0]) if peer in measured else "-"
                       for peer in ("unzip -t", "python3 -m zipfile -t", "7z t"))])
    table(["-t ratios", "-j 1 / limit", "-j 1 / unzip -t", "-j 1 / all cores",
           "all / unzip -t", "all / python3", "all / 7z t"],
          rows + [["target", "at most 1.15", "at most 0.6", "at least 6 (many entries)",
                   "under 1", "under 1", "under 1"]])
    scaling_rows(zipshow, made, cores, memory_rows)
    stream_and_print_rows(zipshow, limit, made, memory_rows, random_file)
    table(["most memory", "max RSS", "target"], memory_rows)


def scaling_rows(zipshow, made, cores, memory_rows):
    name = next(iter(made))
    path = str(made[name])
    counts = sorted({1, 2, 4, 8, cores})
    print(f"timing -t -j N on {name}", flush=True)
    measured = medians({n: [zipshow, "-t", "-j", str(n), path] for n in counts}, RUNS)
    one = measured[1][0]
    table([f"-t -j N, {name}", "time", "-j 1 / -j N", "target"],
          [[f"-j {n}", show_time(measured[n][0]), f"{one / measured[n][0]:.2f}",
            "at least 6" if n == cores else ""] for n in counts])
    for n in counts:
        memory_rows.append([f"{name}, -t -j {n}", memory_text(measured[n][1]),
                            f"under {memory_target(n) // 1024} MiB"])


def stream_and_print_rows(zipshow, limit, made, memory_rows, random_file):
    big = str(made["1 GiB deflated"])
    print("timing a stream and -p", flush=True)
    measured = medians({"cat | -t -": (["cat", big], [zipshow, "-t", "-"]),
                        "-t -j 1": [zipshow, "-t", "-j", "1", big],
                        "-p deflated": [zipshow, "-p", big],
                        "limit": [limit, big]}, BIG_RUNS)
    rows = [["cat big.zip | zipshow -t - / zipshow -t -j 1",
             ratio(measured["cat | -t -"][0], measured["-t -j 1"][0]), "at most 1.1"],
            ["-p, 1 GiB deflated / limit tester",
             ratio(measured["-p deflated"][0], measured["limit"][0]), "at most 1.15"]]
    # The stream's test runs on all cores; -p on the main thread.
    for label, workers in (("cat | -t -", processors()), ("-p deflated", 1)):
        memory_rows.append([f"1 GiB deflated, {label}", memory_text(measured[label][1]),
                            f"under {memory_target(workers) // 1024} MiB"])
    stored = str(made["1 GiB stored"])
    copy = medians({"-p stored": [zipshow, "-p", stored], "cat": ["cat", str(random_file)]},
                   BIG_RUNS)
    rows.append(["-p, 1 GiB stored / cat of its bytes",
                 ratio(copy["-p stored"][0], copy["cat"][0]), "at most 1.2"])
    memory_rows.append(["1 GiB stored, -p", memory_text(copy["-p stored"][1]),
                        f"under {memory_target(1) // 1024} MiB"])
    times = f"{show_time(copy['-p stored'][0])} / {show_time(copy['cat'][0])}"
    rows[-1][1] += f" ({times})"
    rows[0][1] += f" ({show_time(measured['cat | -t -'][0])} / {show_time(measured['-t -j 1'][0])})"
    rows[1][1] += f" ({show_time(measured['-p deflated'][0])} / {show_time(measured['limit'][0])})"
    table(["stream and -p", "ratio", "target"], rows)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[-1])
    data_rows(os.path.abspath(sys.argv[1]))


if __name__ == "__main__":
    main()
