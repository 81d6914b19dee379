"""The times users see elsewhere: archives made by zip (which writes the
extended timestamp, 0x5455, and 0x7875) listed with TZ fixed, each entry's
time in -l and -v against unzip's and zipinfo's and against the moment the
test gave its file; hand-made Unix (0x5855, 0x000d) and NTFS (0x000a) fields
and which of them wins; the 38-character line and JSON's "modified" keeping
the DOS fields, JSON's "mtime" in UTC with its source."""
import contextlib
import datetime
import json
import os
import re
import shutil
import struct
import subprocess
import time
import unittest
import zipfile

from zipcheck import output_lines, run, scratch_dir

ZONES = ["America/New_York", "UTC", "Asia/Kolkata", "Australia/Lord_Howe"]

# Moments (UTC seconds) for the files zip packs: winter and summer in each
# hemisphere, the two 01:30s of New York's night of 2020-11-01 and the minute
# before its clocks went forward, Lord Howe's half hour, a date before the
# DOS epoch and one near the end of 32-bit time.
MOMENTS = {
    "winter.txt": 1579000000,
    "summer.txt": 1594000000,
    "first-0130.txt": 1604208600,
    "second-0130.txt": 1604212200,
    "spring-0159.txt": 1583650740,
    "lord-howe.txt": 1617463800,
    "before-dos.txt": 100000000,
    "late.txt": 2140000000,
}


def zone_known(zone):
    return os.path.exists(os.path.join("/usr/share/zoneinfo", zone))


@contextlib.contextmanager
def in_zone(zone):
    """TZ set to `zone` for this process (the oracle) and the tools it runs."""
    before = os.environ.get("TZ")
    os.environ["TZ"] = zone
    time.tzset()
    try:
        yield
    finally:
        if before is None:
            del os.environ["TZ"]
        else:
            os.environ["TZ"] = before
        time.tzset()


def local_fields(seconds):
    return tuple(time.localtime(seconds))[:6]


def utc_text(seconds):
    moment = datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc)
    return moment.strftime("%Y-%m-%dT%H:%M:%SZ")


def tool(args, cwd):
    return subprocess.run(args, cwd=cwd, capture_output=True, check=True).stdout.decode()


def unzip_minutes(path, cwd):
    """{name: "YYYY-MM-DD HH:MM"} as unzip -l lists them."""
    times = {}
    for line in tool(["unzip", "-l", path], cwd).splitlines():
        found = re.match(r"^\s*\d+\s+(\d{4}-\d\d-\d\d|\d\d-\d\d-\d{4})\s+(\d\d:\d\d)\s+(.+)$", line)
        if found:
            date = found.group(1)
            if date[2] == "-":  # MM-DD-YYYY
                date = f"{date[6:]}-{date[:2]}-{date[3:5]}"
            times[found.group(3)] = f"{date} {found.group(2)}"
    return times


def zipinfo_seconds(path, cwd):
    """{name: "YYYY-MM-DD HH:MM:SS"} as zipinfo -T lists them."""
    times = {}
    for line in tool(["zipinfo", "-T", path], cwd).splitlines():
        found = re.search(r" (\d{4})(\d\d)(\d\d)\.(\d\d)(\d\d)(\d\d) (.+)$", line)
        if found:
            y, mo, d, h, mi, s, name = found.groups()
            times[name] = f"{y}-{mo}-{d} {h}:{mi}:{s}"
    return times


def long_times(lines):
    """{name: "YYYY-MM-DD HH:MM"} of zipshow's long lines."""
    times = {}
    for line in lines:
        found = re.match(rb"^ *\S+ (\d{4}-\d\d-\d\d \d\d:\d\d)  (.+)$", line)
        times[found.group(2).decode()] = found.group(1).decode()
    return times


def verbose_times(lines):
    """{name: "YYYY-MM-DD HH:MM:SS"} of zipshow's verbose lines (not the totals)."""
    times = {}
    for line in lines:
        found = re.search(rb" (\d{4}-\d\d-\d\d \d\d:\d\d:\d\d) [0-9a-f?]{8} [-EDUZ]{4} (.+)$", line)
        if found:
            times[found.group(2).decode()] = found.group(1).decode()
    return times


def stamp(fields, seconds=True):
    y, mo, d, h, mi, s = fields
    return f"{y:04}-{mo:02}-{d:02} {h:02}:{mi:02}" + (f":{s:02}" if seconds else "")


def record(ident, data):
    return struct.pack("<HH", ident, len(data)) + data


def extended(seconds):
    return record(0x5455, struct.pack("<Bi", 1, seconds))


def infozip_unix(seconds):
    return record(0x5855, struct.pack("<ii", 0, seconds))


def pkware_unix(seconds):
    return record(0x000D, struct.pack("<IIHH", 0, seconds, 1000, 1000))


def ntfs(seconds):
    steps = (seconds + 11644473600) * 10**7 + 4321
    return record(0x000A, struct.pack("<IHHQQQ", 0, 1, 24, steps, steps, steps))


DOS_WHEN = (2001, 2, 3, 4, 5, 6)


class Times(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self.dir = scratch_dir()

    @unittest.skipUnless(shutil.which("zip") and shutil.which("unzip") and shutil.which("zipinfo"),
                         "zip, unzip or zipinfo is not installed")
    def test_archives_made_by_zip_agree_with_unzip_and_zipinfo(self):
        files = os.path.join(self.dir, "files")
        os.mkdir(files)
        for name, seconds in MOMENTS.items():
            path = os.path.join(files, name)
            with open(path, "w") as file:
                file.write(name)
            os.utime(path, (seconds, seconds))
        # zip writes the DOS fields in its own zone: UTC here, so that they
        # differ from the extended timestamp's local time in the others.
        subprocess.run(["zip", "-q", "../made.zip", *MOMENTS], cwd=files, check=True,
                       env=dict(os.environ, TZ="UTC"))
        path = os.path.join(self.dir, "made.zip")
        with zipfile.ZipFile(path) as archive:
            dos = {info.filename: info.date_time for info in archive.infolist()}
        for zone in ZONES:
            if not zone_known(zone):
                continue
            with self.subTest(zone=zone), in_zone(zone):
                facts = {name: local_fields(seconds) for name, seconds in MOMENTS.items()}
                long = long_times(output_lines(run(["-l", path])))
                self.assertEqual(long, {name: stamp(at, False) for name, at in facts.items()})
                self.assertEqual(long, unzip_minutes(path, self.dir))
                verbose = verbose_times(output_lines(run(["-v", path])))
                self.assertEqual(verbose, {name: stamp(at) for name, at in facts.items()})
                self.assertEqual(verbose, zipinfo_seconds(path, self.dir))
                # The 38-character line keeps the DOS fields as zip wrote them.
                short = {line[:14].rstrip().decode(): line[-14:].decode()
                         for line in output_lines(run(["-s", path]))}
                self.assertEqual(short, {
                    name[:14]: f"{mo:02}/{d:02}/{y % 100:02} {h:02}:{mi:02}"
                    for name, (y, mo, d, h, mi, _) in dos.items()})
                objects = [json.loads(line) for line in output_lines(run(["--json", path]))]
                self.assertEqual({o["name"]: (o["modified"], o["mtime"], o["mtime_source"])
                                  for o in objects if o["type"] == "entry"},
                                 {name: ("%04d-%02d-%02dT%02d:%02d:%02d" % dos[name],
                                         utc_text(seconds), "extended")
                                  for name, seconds in MOMENTS.items()})

    def hand_made(self, cases):
        path = os.path.join(self.dir, "fields.zip")
        with zipfile.ZipFile(path, "w") as archive:
            for name, extra, _, _ in cases:
                info = zipfile.ZipInfo(name, DOS_WHEN)
                info.extra = extra
                archive.writestr(info, name.encode())
        return path

    def test_unix_and_ntfs_fields_and_which_wins(self):
        T1, T2, T3 = 1600000000, 1500000000, 1400000000
        # name, extra field, the moment shown (None: the DOS one), its source
        cases = [
            ("extended.txt", extended(T1), T1, "extended"),
            ("infozip.txt", infozip_unix(T1), T1, "unix"),
            ("pkware.txt", pkware_unix(T1), T1, "unix"),
            ("ntfs.txt", ntfs(T1), T1, "ntfs"),
            ("none.txt", b"", None, None),
            ("ntfs-then-unix.txt", ntfs(T3) + infozip_unix(T2), T2, "unix"),
            ("unix-then-extended.txt", infozip_unix(T2) + extended(T1), T1, "extended"),
            ("pkware-then-infozip.txt", pkware_unix(T3) + infozip_unix(T2), T2, "unix"),
            ("extended-then-ntfs.txt", extended(T1) + ntfs(T3), T1, "extended"),
            ("ntfs-then-pkware.txt", ntfs(T2) + pkware_unix(T3), T3, "unix"),
        ]
        path = self.hand_made(cases)
        for zone in ("America/New_York", "UTC"):
            with self.subTest(zone=zone), in_zone(zone):
                shown = {name: stamp(local_fields(moment) if moment is not None else DOS_WHEN)
                         for name, _, moment, _ in cases}
                self.assertEqual(verbose_times(output_lines(run(["-v", path]))), shown)
                self.assertEqual(long_times(output_lines(run(["-l", path]))),
                                 {name: text[:16] for name, text in shown.items()})
                objects = [json.loads(line) for line in output_lines(run(["--json", path]))]
                entries = {o["name"]: o for o in objects if o["type"] == "entry"}
                for name, _, moment, source in cases:
                    entry = entries[name]
                    self.assertEqual(entry["modified"], "2001-02-03T04:05:06")
                    if moment is None:
                        self.assertNotIn("mtime", entry)
                        self.assertNotIn("mtime_source", entry)
                    else:
                        self.assertEqual((entry["mtime"], entry["mtime_source"]),
                                         (utc_text(moment), source), name)

    @unittest.skipUnless(shutil.which("unzip"), "unzip is not installed")
    def test_fields_unzip_reads_show_as_it_shows_them(self):
        # unzip reads the extended timestamp and both Unix fields (not NTFS's
        # on Unix); where one of them stands alone, the times agree.
        cases = [("extended.txt", extended(1234567890), None, None),
                 ("infozip.txt", infozip_unix(1300000000), None, None),
                 ("pkware.txt", pkware_unix(1700000000), None, None),
                 ("none.txt", b"", None, None)]
        path = self.hand_made(cases)
        with in_zone("America/New_York"):
            self.assertEqual(long_times(output_lines(run(["-l", path]))),
                             unzip_minutes(path, self.dir))


if __name__ == "__main__":
    unittest.main()
