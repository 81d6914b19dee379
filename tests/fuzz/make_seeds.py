"""Writes the seed corpus of the fuzz targets that read archives into the
directory given: archives of the kinds the program tests list (stored,
deflated, streamed, Zip64, cut off, split), an empty file, a file that is no
archive, one streamed entry long enough that the scan for its descriptor
reads past its first 256 KiB block, and the shapes recovery reads past:
archives one after another, a planted header in a stub, a long name;
archives inside archives for the nested listing, a quine among them; names
in CP932, GB18030 and ISO-2022-JP, some broken, with the plain writer's mode
byte that decodes them; names of the characters every form shows as "?",
with the mode bytes of the JSON form and of the check's JSON findings. With
--colours, the colour specifications of the windows and of the colour
tests instead, for the colour parser's target. The same bytes on every
run."""
import io
import os
import random
import struct
import sys
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "program"))
from central_fixtures import Entry, build  # noqa: E402
from test_nested import quine_zip  # noqa: E402
from zipcheck import zip_bytes  # noqa: E402

WHEN = (2020, 5, 17, 9, 30, 12)


def noisy(seed, size):
    """Incompressible bytes with "PK" signatures sprinkled in, so that the
    scan has false descriptors and headers to weigh."""
    data = bytearray(random.Random(seed).randbytes(size))
    for offset in range(0, size - 4, 7919):
        data[offset:offset + 4] = b"PK\x07\x08" if offset % 2 else b"PK\x03\x04"
    return bytes(data)


def archive(entries, method=zipfile.ZIP_STORED, streamed=False, zip64=False):
    """An archive of (name, data) entries, all compressed by `method`."""
    return zip_bytes(entries, WHEN, method, streamed, zip64)


def cut_before_central_directory(content):
    with zipfile.ZipFile(io.BytesIO(content)) as reader:
        return content[:reader.start_dir]


SMALL = [("readme.txt", b"hello, world\n" * 20), ("empty.dat", b""),
         ("dir/numbers.txt", b"".join(b"%d\n" % n for n in range(300))),
         ("noise.bin", noisy(1, 3000))]


def raw_archive(names):
    """Stored entries of a byte or two each, their names as given and no
    UTF-8 flag, then an end record."""
    out = b""
    for n, name in enumerate(names):
        data = bytes([0x30 + n])
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0x5021, zlib.crc32(data), 1,
                           1, len(name), 0) + name + data
    return out + struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0, 0, 0, len(out), 0)


# Names in a set of their own, for the plain writer's modes that decode
# them: its last byte picks the set (bits 4 and 5) and the long form.
CHARSET_NAMES = [
    ("cp932-names.zip", 0x11, ["テスト.txt", "表\\.txt", "ｱｲｳ"], "cp932", [b"\x81 x", b"a\x83"]),
    ("gb18030-names.zip", 0x21, ["中文.txt", "\u0080\U0001F600"], "gb18030", [b"\x81\x30\x81"]),
    ("iso2022-names.zip", 0x31, ["テスト.txt", "漢字/かな"], "iso2022_jp", [b"\x1b$B%"]),
]


def disagreeing(entries):
    """The entries, their central records made to disagree: another name,
    a size, a record pointing at the first header, one left out."""
    entries[0].central = entries[0].central.copy(name="other")
    entries[1].central = entries[1].central.copy(size=7)
    entries[2].offset = 0
    shared = Entry("shared", b"x")
    shared.has_local = False
    shared.offset = 0
    hidden = Entry("hidden", b"y")
    hidden.has_central = False
    return entries + [shared, hidden]


# Characters shown as "?" (or, in JSON, escaped): controls, invisible and
# default-ignorable characters, noncharacters, a fifth combining mark, style
# selectors kept and not.
HIDDEN_NAMES = ["ctl\x01\x1b[2J\x7f\u0085.txt", "rtl\u202e\u2066\u200b\u200d.txt",
                "soft\u00ad\u034f\u0600\u06dd\u180e\u2065\u3164\ufe00.txt",
                "tags\U000e0001\U000e0041\U000e007f.txt", "non\ufdd0\ufffe\uffff\U0010ffff",
                "e\u0301\u0301\u0301\u0301\u0301\u0301x", "\u2764\ufe0f\ufe0f\ufe0ea.txt",
                "\U000110bd\U00013430\U0001bca0\U0001d173", "lost\ufffd.txt"]
# The plain writer's mode byte of JSON (and of JSON with -R), and the
# central target's of the check's JSON findings.
JSON_MODE = 0x08
NESTED_JSON_MODE = 0x48
CHECK_JSON_MODE = 0x09

# The colour words the windows use, and those of the colour tests.
COLOUR_SEEDS = ["bg+/b,n/bg", "n/bg,n/bg", "w/n,n/w", "w/n,w/n", "n/w", "w/n,,n/w", "  gr/b  ",
                "BG+/B,N/BG", "w/n,?,r/b", "n/w       +", "w/n,         n/w", "r*/b", "", "/", "w"]


def seeds():
    stored = archive(SMALL)
    yield "stored.zip", stored
    yield "deflated.zip", archive(SMALL, zipfile.ZIP_DEFLATED)
    yield "streamed.zip", archive(SMALL, zipfile.ZIP_DEFLATED, streamed=True)
    yield "streamed-stored.zip", archive(SMALL, streamed=True)
    yield "zip64.zip", archive(SMALL[:2], zipfile.ZIP_DEFLATED, zip64=True)
    yield "zip64-streamed.zip", archive(SMALL[:2], streamed=True, zip64=True)
    yield "cut-off.zip", cut_before_central_directory(stored)
    yield "split.zip", b"PK\x07\x08" + stored
    yield "empty", b""
    yield "not-an-archive.txt", b"This is a plain text file, not a ZIP archive.\n" * 3
    yield "long-streamed.zip", archive([("large.bin", noisy(2, 320 * 1024)),
                                        ("after.txt", b"after the long entry\n")], streamed=True)
    # For recovery: two archives one after the other, the first with a
    # comment; a stub holding a header whose data would end inside the
    # archive after it; a name longer than the search takes.
    commented = bytearray(archive(SMALL[:2]))
    commented[-2:] = (12).to_bytes(2, "little")
    yield "joined.zip", bytes(commented) + b"PK\x03\x04comment!" + stored
    planted = (b"PK\x03\x04\x14\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00" +
               (500).to_bytes(4, "little") * 2 + b"\x0a\x00\x00\x00README.txt")
    yield "planted.zip", b"#!/bin/sh\nexit 0\n" + planted + stored
    yield "long-name.zip", archive([("a", b"1"), ("L" * 5000, b"2"), ("c", b"3")])
    # For the central directory: a stub in front, Zip64 end records, records
    # that point elsewhere than their headers, a comment and bytes after it.
    yield "stub.zip", b"#!/bin/sh\nexec unzip \"$0\"\n" + stored
    three = [Entry(name, data) for name, data in SMALL[:3]]
    yield "zip64-end.zip", build(three, zip64=True, comment=b"a comment").data
    yield "disagreeing.zip", build(disagreeing(three), after=b"tail").data
    # For -R: archives inside archives, stored and deflated, with and
    # without descriptors, two levels deep; and an archive that holds itself.
    jar = archive(SMALL[:3], zipfile.ZIP_DEFLATED)
    war = archive([("lib/a.jar", jar), ("index.html", b"<html/>")])
    yield "nested.war", zip_bytes([("lib/a.jar", jar), ("WEB-INF/b.war", war)], WHEN,
                                  zipfile.ZIP_DEFLATED)
    yield "nested-stored.war", war
    yield "nested-streamed.war", archive([("lib/a.jar", archive(SMALL[:2], zipfile.ZIP_DEFLATED,
                                                                streamed=True))],
                                         zipfile.ZIP_DEFLATED, streamed=True)
    yield "quine.zip", quine_zip()
    for name, mode, texts, codec, broken in CHARSET_NAMES:
        yield name, raw_archive([text.encode(codec) for text in texts] + broken) + bytes([mode])
    hidden = archive([(name, b"x") for name in HIDDEN_NAMES])
    yield "hidden-names.zip", hidden
    yield "hidden-names-json.zip", hidden + bytes([JSON_MODE])
    yield "hidden-names-check-json.zip", hidden + bytes([CHECK_JSON_MODE])
    yield "hidden-nested.zip", (archive([(HIDDEN_NAMES[1] + ".jar", hidden)]) +
                                bytes([NESTED_JSON_MODE]))


def colour_seeds():
    for number, specification in enumerate(COLOUR_SEEDS):
        yield f"colours-{number:02}", specification.encode()


def main():
    colours = sys.argv[1] == "--colours"
    directory = sys.argv[2] if colours else sys.argv[1]
    os.makedirs(directory, exist_ok=True)
    for name, content in colour_seeds() if colours else seeds():
        with open(os.path.join(directory, name), "wb") as out:
            out.write(content)


if __name__ == "__main__":
    main()
