"""Archives for the tests of -t and -p, built byte by byte from what each
test puts in: each entry's name, method, data as coded, CRC-32 and size as
the records give them, so that a test can lie in any of them. The coders
are Python's own (zlib, bz2, lzma) and libzstd's through ctypes."""
import bz2
import ctypes
import ctypes.util
import lzma
import random
import struct
import zlib

from zipcheck import CENTRAL, DESCRIPTOR, END, dos_date, dos_time, local_header

WHEN = (2021, 3, 4, 5, 6, 0)
STORED, DEFLATED, BZIP2, LZMA, ZSTD, XZ = 0, 8, 12, 14, 93, 95
LZMA_END_MARKER = 0x0002


def text(size, seed=1):
    """Words and numbers, as source files have them: compresses about 4 to 1."""
    generator = random.Random(seed)
    words = [bytes(generator.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(2 + n % 7))
             for n in range(300)]
    parts = []
    total = 0
    while total < size:
        word = generator.choice(words) + (b"\n" if generator.random() < 0.1 else b" ")
        parts.append(word)
        total += len(word)
    return b"".join(parts)[:size]


def _zstd():
    library = ctypes.CDLL(ctypes.util.find_library("zstd") or "libzstd.so.1")
    library.ZSTD_compressBound.restype = ctypes.c_size_t
    library.ZSTD_compressBound.argtypes = [ctypes.c_size_t]
    library.ZSTD_compress.restype = ctypes.c_size_t
    library.ZSTD_compress.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p,
                                      ctypes.c_size_t, ctypes.c_int]
    return library


def zstd_compress(data):
    library = _zstd()
    room = library.ZSTD_compressBound(len(data))
    out = ctypes.create_string_buffer(room)
    made = library.ZSTD_compress(out, room, data, len(data), 3)
    return out.raw[:made]


def zstd_decompress(coded, size):
    library = _zstd()
    library.ZSTD_decompress.restype = ctypes.c_size_t
    library.ZSTD_decompress.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p,
                                        ctypes.c_size_t]
    library.ZSTD_isError.argtypes = [ctypes.c_size_t]
    out = ctypes.create_string_buffer(size + 1)
    made = library.ZSTD_decompress(out, size + 1, coded, len(coded))
    return None if library.ZSTD_isError(made) else out.raw[:made]


def lzma_zip(data):
    """LZMA as ZIP stores it: version, properties' size, the 5 bytes of
    properties, then the raw LZMA1 stream with its end marker."""
    filters = [{"id": lzma.FILTER_LZMA1, "dict_size": 1 << 20}]
    raw = lzma.compress(data, format=lzma.FORMAT_RAW, filters=filters)
    properties = lzma._encode_filter_properties(filters[0])
    return struct.pack("<BBH", 9, 4, len(properties)) + properties + raw


def code(method, data):
    """The data as `method` codes it, and the flags its entry needs."""
    if method == STORED:
        return data, 0
    if method == DEFLATED:
        coder = zlib.compressobj(6, zlib.DEFLATED, -15)
        return coder.compress(data) + coder.flush(), 0
    if method == BZIP2:
        return bz2.compress(data), 0
    if method == LZMA:
        return lzma_zip(data), LZMA_END_MARKER
    if method == ZSTD:
        return zstd_compress(data), 0
    if method == XZ:
        return lzma.compress(data, format=lzma.FORMAT_XZ), 0
    raise ValueError(method)


def decode(method, coded, size):
    """What the peers' own decoders make of `coded`; None when they refuse it."""
    try:
        if method == STORED:
            return coded
        if method == DEFLATED:
            return zlib.decompress(coded, -15)
        if method == BZIP2:
            return bz2.decompress(coded)
        if method == LZMA:
            properties_size = struct.unpack_from("<H", coded, 2)[0]
            filters = [lzma._decode_filter_properties(lzma.FILTER_LZMA1,
                                                      coded[4:4 + properties_size])]
            return lzma.decompress(coded[4 + properties_size:], format=lzma.FORMAT_RAW,
                                   filters=filters)
        if method == XZ:
            return lzma.decompress(coded, format=lzma.FORMAT_XZ)
        if method == ZSTD:
            return zstd_decompress(coded, size)
    except (zlib.error, OSError, EOFError, lzma.LZMAError, ValueError):
        return None
    raise ValueError(method)


def damaging_flip(method, data):
    """An offset in the coded data where flipping a byte changes what it
    decodes to (some bits of a coded stream are never read), from its middle
    on."""
    coded = code(method, data)[0]
    for offset in range(len(coded) // 2, len(coded)):
        changed = bytearray(coded)
        changed[offset] ^= 0x10
        if decode(method, bytes(changed), len(data)) != data:
            return offset
    raise AssertionError("no byte changes the data")


class Member:
    """One entry as the records give it; `coded` is what stands as its data."""

    def __init__(self, name, data=b"", method=STORED, coded=None, crc=None, size=None,
                 flags=None, descriptor=False, central_crc=None):
        made, needed = code(method, data) if coded is None else (coded, 0)
        self.name = name.encode() if isinstance(name, str) else name
        self.data = data
        self.method = method
        self.coded = made
        self.crc = zlib.crc32(data) if crc is None else crc
        self.size = len(data) if size is None else size
        self.flags = (needed if flags is None else flags) | (0x0008 if descriptor else 0)
        self.descriptor = descriptor
        self.central_crc = self.crc if central_crc is None else central_crc


def archive(members, prefix=b""):
    """The archive's bytes: `prefix` (a stub in front), local headers and
    data (descriptors where asked), the central directory and the end record;
    the directory's offsets count from the file's start."""
    out = bytearray(prefix)
    central = bytearray()
    year, month, day, hour, minute = WHEN[:5]
    for member in members:
        offset = len(out)
        if member.descriptor:
            out += local_header(member.name, 0, 0, WHEN, member.flags, method=member.method,
                                crc=0)
            out += member.coded
            out += struct.pack("<IIII", DESCRIPTOR, member.crc, len(member.coded), member.size)
        else:
            out += local_header(member.name, len(member.coded), member.size, WHEN, member.flags,
                                method=member.method, crc=member.crc)
            out += member.coded
        central += struct.pack("<IHHHHHHIIIHHHHHII", CENTRAL, 0x031E, 20, member.flags,
                               member.method, dos_time(hour, minute), dos_date(year, month, day),
                               member.central_crc, len(member.coded), member.size,
                               len(member.name), 0,
                               0, 0, 0, 0o100644 << 16, offset) + member.name
    start = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", END, 0, 0, len(members), len(members), len(central), start, 0)
    return bytes(out)


def data_offset(archive_bytes, index):
    """Where the data of the `index`th local header starts."""
    at = 0
    for _ in range(index + 1):
        name_length, extra_length = struct.unpack_from("<HH", archive_bytes, at + 26)
        start = at + 30 + name_length + extra_length
        compressed = struct.unpack_from("<I", archive_bytes, at + 18)[0]
        at = start + compressed
    return start


def flipped(archive_bytes, offset, mask=0x10):
    changed = bytearray(archive_bytes)
    changed[offset] ^= mask
    return bytes(changed)
