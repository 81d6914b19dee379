"""Facts of the archives the form tests make, read without zipshow, and the
verbose lines and JSON objects those facts call for.

The facts come from Python's zipfile (the central directory: sizes, CRC-32,
method, flags, date and time, where each local header is) and from the local
headers themselves, parsed here (the name as stored and the local extra
field). A test that makes an archive zipfile cannot read (a streamed entry
whose descriptor never came) gives its facts by hand. With a character set
(-O), a name that neither flag bit 11 nor a Unicode path field marks as
UTF-8 is decoded by Python's codec of that name.
"""
import codecs
import datetime
import struct
import time
import zipfile

from zipcheck import shown_name, utf8_text

UTF8_FLAG = 0x0800
STREAMED = 0x0008
ENCRYPTED = 0x0001
UNICODE_PATH = 0x7075
ZIP64 = 0x0001
EXTENDED_TIME = 0x5455
UNIX_INFOZIP = 0x5855
UNIX_PKWARE = 0x000D
NTFS = 0x000A
AES_FIELD = 0x9901
AES = 99
# Traditional encryption's header; AES's salt (by strength), verifier and
# authentication code.
TRADITIONAL_HEADER = 12
AES_SALT = {1: 8, 2: 12, 3: 16}
AES_MORE = 2 + 10

METHODS = {0: ("Stored", "stored"), 8: ("Defl:", "deflate"), 9: ("Defl64", "deflate64"),
           12: ("BZip2", "bzip2"), 14: ("LZMA", "lzma"), 93: ("Zstd", "zstd"),
           95: ("XZ", "xz"), 98: ("PPMd", "ppmd"), 99: ("AES", "aes")}

JSON_ENTRY_KEYS = ["type", "archive", "name", "size", "compressed", "method", "method_name",
                   "crc32", "modified", "mtime", "mtime_source", "encrypted", "descriptor", "utf8", "zip64", "offset",
                   "container", "depth"]
JSON_ARCHIVE_KEYS = ["type", "archive", "entries", "size", "compressed", "end", "skipped",
                     "superseded", "comment", "comment_hex"]
# Keys written only where the archive has what they say.
JSON_OPTIONAL_KEYS = {"mtime", "mtime_source", "superseded", "comment", "comment_hex"}


def _per_byte(error):
    """Each byte that is no part of a well-formed sequence is one U+FFFD."""
    return "\ufffd" * (error.end - error.start), error.end


codecs.register_error("zipshow-per-byte", _per_byte)


class Fact:
    """One entry: `name` is the name field's bytes; `size`, `compressed` and
    `crc` are None when not known."""

    def __init__(self, name, size, compressed, method, crc, flags, date_time, offset,
                 extra=b""):
        self.name = name
        self.size = size
        self.compressed = compressed
        self.method = method
        self.crc = crc
        self.flags = flags
        self.date_time = date_time
        self.offset = offset
        self.extra = extra

    def extra_records(self):
        at = 0
        while at + 4 <= len(self.extra):
            ident, size = struct.unpack_from("<HH", self.extra, at)
            yield ident, self.extra[at + 4:at + 4 + size]
            at += 4 + size

    def unicode_path(self):
        """The Unicode path field's text when it is whole and matches."""
        for ident, data in self.extra_records():
            if ident == UNICODE_PATH and len(data) > 5 and data[0] == 1:
                if struct.unpack_from("<I", data, 1)[0] == zipfile.crc32(self.name):
                    try:
                        return data[5:].decode("utf-8")
                    except UnicodeDecodeError:
                        return None
        return None

    def mtime(self):
        """(seconds since 1970 in UTC, source) of the extra field that gives
        the modification time, or None: the extended timestamp, else the
        Unix fields (Info-ZIP's before PKWARE's), else NTFS."""
        found = {}
        for ident, data in self.extra_records():
            if ident == EXTENDED_TIME and len(data) >= 5 and data[0] & 1:
                found.setdefault("extended", struct.unpack_from("<i", data, 1)[0])
            elif ident == UNIX_INFOZIP and len(data) >= 8:
                found.setdefault("infozip", struct.unpack_from("<i", data, 4)[0])
            elif ident == UNIX_PKWARE and len(data) >= 8:
                found.setdefault("pkware", struct.unpack_from("<I", data, 4)[0])
            elif ident == NTFS and len(data) >= 32 and data[4:8] == b"\x01\x00\x18\x00":
                steps = struct.unpack_from("<Q", data, 8)[0]
                found.setdefault("ntfs", steps // 10**7 - 11644473600)
        for key, source in (("extended", "extended"), ("infozip", "unix"), ("pkware", "unix"),
                            ("ntfs", "ntfs")):
            if key in found:
                return found[key], source
        return None

    def shown_time(self):
        """(year, month, day, hour, minute, second) as the long forms show
        it: the extra field's time in the local zone (TZ), else the DOS one."""
        stamp = self.mtime()
        if stamp is None:
            return (*self.date_time, 0)[:6]
        return tuple(time.localtime(stamp[0]))[:6]

    def data_compressed(self):
        """The compressed size less what encryption adds before and after the
        data, as the space saved counts it."""
        if self.compressed is None or not self.flags & ENCRYPTED:
            return self.compressed
        added = TRADITIONAL_HEADER
        if self.method == AES:
            strength = next((data[4] for ident, data in self.extra_records()
                             if ident == AES_FIELD and len(data) >= 7), None)
            added = AES_SALT[strength] + AES_MORE if strength in AES_SALT else 0
        return max(self.compressed - added, 0)

    def zip64(self):
        return any(ident == ZIP64 for ident, _ in self.extra_records())

    def utf8(self):
        return bool(self.flags & UTF8_FLAG) or self.unicode_path() is not None


def local_fields(data, offset):
    """(name, extra) of the local header at `offset`."""
    name_length, extra_length = struct.unpack_from("<HH", data, offset + 26)
    name = data[offset + 30:offset + 30 + name_length]
    return name, data[offset + 30 + name_length:offset + 30 + name_length + extra_length]


def facts_of(path):
    """The facts of every entry of a whole archive, in file order."""
    with open(path, "rb") as file:
        data = file.read()
    facts = []
    with zipfile.ZipFile(path) as archive:
        for info in sorted(archive.infolist(), key=lambda info: info.header_offset):
            name, extra = local_fields(data, info.header_offset)
            facts.append(Fact(name, info.file_size, info.compress_size, info.compress_type,
                              info.CRC, info.flag_bits, info.date_time, info.header_offset,
                              extra))
    return facts


def ratio(compressed, size):
    if size is None or compressed is None or size == 0:
        return "-"
    return f"{round(100 * (1 - compressed / size))}%"


def method_text(fact):
    names = METHODS.get(fact.method)
    if names is None:
        return f"Unk:{fact.method:03}"
    if fact.method == 8:
        return names[0] + "NXFS"[(fact.flags >> 1) & 3]
    return names[0]


def flags_text(fact):
    return "".join(letter if on else "-" for letter, on in (
        ("E", fact.flags & ENCRYPTED), ("D", fact.flags & STREAMED), ("U", fact.utf8()),
        ("Z", fact.zip64())))


def decoded_by(fact, charset):
    """The set the name is decoded from: `charset`, unless the name is marked
    as UTF-8."""
    return None if fact.utf8() else charset


def shown(fact, charset=None):
    """The name as the long and verbose lines show it."""
    text = fact.unicode_path()
    if text is not None:
        return shown_name(text)[0]
    return shown_name(fact.name, charset=decoded_by(fact, charset))[0]


def known(value):
    return "?" if value is None else str(value)


def verbose_line(fact, charset=None):
    year, month, day, hour, minute, second = fact.shown_time()
    crc = "?" if fact.crc is None else f"{fact.crc:08x}"
    head = (f"{known(fact.size):>12} {known(fact.compressed):>12} "
            f"{ratio(fact.data_compressed(), fact.size):>4} {method_text(fact):<7} "
            f"{year:04}-{month:02}-{day:02} {hour:02}:{minute:02}:{second:02} {crc:>8} "
            f"{flags_text(fact)} ")
    return head.encode() + shown(fact, charset)


def totals_line(facts, archives=None):
    size = sum(fact.size or 0 for fact in facts)
    compressed = sum(fact.compressed or 0 for fact in facts)
    data = sum(fact.data_compressed() or 0 for fact in facts)
    line = f"{size:>12} {compressed:>12} {ratio(data, size):>4} {len(facts)} entries"
    if archives is not None:
        line += f" in {archives} archives"
    return line.encode()


def json_name(fact, charset=None):
    """(name, name_hex or None) as the JSON form decodes the name."""
    text = fact.unicode_path()
    if text is not None:
        return text, None
    if decoded_by(fact, charset) is not None:
        try:
            return fact.name.decode(charset), None
        except UnicodeDecodeError:
            return fact.name.decode(charset, "replace"), fact.name.hex()
    if fact.flags & UTF8_FLAG:
        text = fact.name.decode("utf-8", "zipshow-per-byte")
        try:
            fact.name.decode("utf-8")
            return text, None
        except UnicodeDecodeError:
            return text, fact.name.hex()
    decoded = utf8_text(fact.name)
    return (decoded if decoded is not None else fact.name.decode("cp437")), None


def json_entry(fact, archive, charset=None):
    year, month, day, hour, minute, second = (*fact.date_time, 0)[:6]
    name, name_hex = json_name(fact, charset)
    entry = {"type": "entry", "archive": archive, "name": name}
    if name_hex is not None:
        entry["name_hex"] = name_hex
    if decoded_by(fact, charset) is not None:
        entry["charset"] = charset
    entry.update({
        "size": fact.size, "compressed": fact.compressed, "method": fact.method,
        "method_name": METHODS.get(fact.method, (None, "unknown"))[1],
        "crc32": None if fact.crc is None else f"{fact.crc:08x}",
        "modified": f"{year:04}-{month:02}-{day:02}T{hour:02}:{minute:02}:{second:02}"})
    stamp = fact.mtime()
    if stamp is not None:
        utc = datetime.datetime.fromtimestamp(stamp[0], datetime.timezone.utc)
        entry.update({"mtime": utc.strftime("%Y-%m-%dT%H:%M:%SZ"), "mtime_source": stamp[1]})
    entry.update({
        "encrypted": bool(fact.flags & ENCRYPTED), "descriptor": bool(fact.flags & STREAMED),
        "utf8": fact.utf8(), "zip64": fact.zip64(), "offset": fact.offset,
        "container": [], "depth": 0})
    return entry


def json_archive(facts, archive, end="closed", skipped=0):
    return {"type": "archive", "archive": archive, "entries": len(facts),
            "size": sum(fact.size or 0 for fact in facts),
            "compressed": sum(fact.compressed or 0 for fact in facts), "end": end,
            "skipped": skipped}
