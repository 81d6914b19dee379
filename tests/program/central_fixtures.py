"""Archives with a central directory, built byte by byte for the tests of the
second witness: each entry's local header and central record come from
facts of their own, so that a test can make the two disagree, and the layout
around them (bytes in front, offsets that count them or not, the Zip64 end
records, a comment, bytes after the end) is chosen by the test."""
import struct
import zlib

from zipcheck import CENTRAL, END, LOCAL, dos_date, dos_time

ZIP64_END = 0x06064B50
ZIP64_LOCATOR = 0x07064B50
WHEN = (2021, 6, 15, 10, 30, 44)


class Side:
    """What one header of an entry says."""

    def __init__(self, name, size=0, compressed=None, crc=None, method=0, flags=0, when=WHEN,
                 extra=b"", version=20):
        self.name = name.encode() if isinstance(name, str) else bytes(name)
        self.size = size
        self.compressed = size if compressed is None else compressed
        self.crc = crc
        self.method = method
        self.flags = flags
        self.when = when
        self.extra = extra
        self.version = version

    def copy(self, **changes):
        side = Side(self.name, self.size, self.compressed, self.crc, self.method, self.flags,
                    self.when, self.extra, self.version)
        for key, value in changes.items():
            setattr(side, key, value.encode() if key == "name" and isinstance(value, str)
                    else value)
        return side


class Entry:
    """An entry: its local header and data, and its central record."""

    def __init__(self, name, data=b"", method=0, compressed=None, **facts):
        crc = zlib.crc32(data)
        stored = data if compressed is None else compressed
        self.local = Side(name, len(data), len(stored), crc, method, **facts)
        self.central = self.local.copy()
        self.data = stored
        self.attributes = 0o100644 << 16
        self.made_by = 3 << 8 | 20  # Unix, version 2.0
        self.comment = b""
        self.has_central = True
        self.has_local = True
        self.offset = None  # the central record's offset, when not the true one


def local_bytes(side, data):
    year, month, day, hour, minute, second = side.when
    return struct.pack("<IHHHHHIIIHH", LOCAL, side.version, side.flags, side.method,
                       dos_time(hour, minute, second), dos_date(year, month, day), side.crc,
                       side.compressed, side.size, len(side.name),
                       len(side.extra)) + side.name + side.extra + data


def central_record(side, attributes, comment, offset, made_by=3 << 8 | 20):
    year, month, day, hour, minute, second = side.when
    return struct.pack("<IHHHHHHIIIHHHHHII", CENTRAL, made_by, side.version, side.flags,
                       side.method, dos_time(hour, minute, second),
                       dos_date(year, month, day), side.crc, side.compressed, side.size,
                       len(side.name), len(side.extra), len(comment), 0, 0, attributes,
                       offset) + side.name + side.extra + comment


class Built:
    def __init__(self):
        self.data = b""
        self.offsets = []  # of each local header in the file
        self.directory = 0
        self.end = 0


def build(entries, prefix=b"", count_prefix=False, zip64=False, comment=b"", after=b"",
          count=None, zip64_count=None, gap=b""):
    """The archive's bytes, with `gap` between the last entry and the
    directory; offsets count the prefix when `count_prefix` (zip -A). The
    end record counts `count` entries when given, and the Zip64 end record
    `zip64_count`; else both count the records."""
    built = Built()
    parts = [prefix]
    at = len(prefix)
    base = 0 if count_prefix else len(prefix)
    for entry in entries:
        built.offsets.append(at)
        if entry.has_local:
            piece = local_bytes(entry.local, entry.data)
            parts.append(piece)
            at += len(piece)
    parts.append(gap)
    at += len(gap)
    built.directory = at
    records = [central_record(entry.central, entry.attributes, entry.comment,
                              entry.offset if entry.offset is not None else offset - base,
                              entry.made_by)
               for entry, offset in zip(entries, built.offsets) if entry.has_central]
    directory = b"".join(records)
    parts.append(directory)
    at += len(directory)
    total = len(records) if count is None else count
    start = built.directory - base
    if zip64:
        total64 = len(records) if zip64_count is None else zip64_count
        parts.append(struct.pack("<IQHHIIQQQQ", ZIP64_END, 44, 45, 45, 0, 0, total64, total64,
                                 len(directory), start))
        parts.append(struct.pack("<IIQI", ZIP64_LOCATOR, 0, at - base, 1))
        at += 56 + 20
    built.end = at
    shown = 0xFFFF if zip64 and count is None else total
    parts.append(struct.pack("<IHHHHIIH", END, 0, 0, shown, shown,
                             0xFFFFFFFF if zip64 else len(directory),
                             0xFFFFFFFF if zip64 else start, len(comment)) + comment + after)
    built.data = b"".join(parts)
    return built
