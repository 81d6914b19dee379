"""Random but sound archives built byte by byte from a fixed seed: stored
data of random length (some around the scan's 256 KiB block), false
signatures in the data, random names, dates and extra fields, entries with
and without data descriptors in all four forms, streamed entries, Zip64
records, and archives that end with a central directory, an end record or
nothing. Each archive's lines are compared with the facts its generator
wrote: name, the uncompressed size it declared, date and time. An archive
that ends with nothing gets the message that it was cut off, and status 2.

A generated archive is kept only when its streamed data cannot end anywhere
but where the generator put the descriptor, and every descriptor can be read
in one way only under the order of forms its entry implies."""
import os
import random
import struct
import unittest

from zipcheck import entry_line, message, run, scratch_dir

SEED = 20261222
ARCHIVES = 200
PER_RUN = 10

LOCAL = 0x04034B50
CENTRAL = 0x02014B50
END = 0x06054B50
ZIP64_END = 0x06064B50
ZIP64_LOCATOR = 0x07064B50
DESCRIPTOR = 0x08074B50
STREAMED = 0x0008
IN_ZIP64 = 0xFFFFFFFF
BLOCK = 256 * 1024

# Records a data descriptor may be followed by.
FOLLOWING = {struct.pack("<I", s) for s in (LOCAL, CENTRAL, END, ZIP64_END, ZIP64_LOCATOR)}
FALSE_SIGNATURES = (b"PK\x07\x08", b"PK\x03\x04", b"PK\x01\x02")

# Descriptor forms as (signed, wide). The order in which they are tried for
# an entry without and with a Zip64 record: signed first, implied width first.
ORDER = {False: ((1, 0), (1, 1), (0, 0), (0, 1)), True: ((1, 1), (1, 0), (0, 1), (0, 0))}


def form_length(form):
    signed, wide = form
    return 4 * signed + 4 + (16 if wide else 8)


def descriptor(form, crc, compressed, uncompressed):
    signed, wide = form
    return ((struct.pack("<I", DESCRIPTOR) if signed else b"") +
            struct.pack("<IQQ" if wide else "<III", crc, compressed, uncompressed))


def read_descriptor(archive, at, form):
    """(compressed, uncompressed) of a descriptor of `form` at `at`, or None
    when its signature is missing or it runs past the end."""
    signed, wide = form
    if at + form_length(form) > len(archive):
        return None
    if signed:
        if archive[at:at + 4] != struct.pack("<I", DESCRIPTOR):
            return None
        at += 4
    return struct.unpack_from("<QQ" if wide else "<II", archive, at + 4)


def followed(archive, at, end_counts):
    """Whether a record signature stands at `at`, or the file ends there and
    `end_counts`."""
    return archive[at:at + 4] in FOLLOWING or (end_counts and at == len(archive))


def dos_date(year, month, day):
    return ((year - 1980) << 9) | (month << 5) | day


def dos_time(hour, minute, second):
    return (hour << 11) | (minute << 5) | (second // 2)


def random_data(rng, length):
    """Random bytes with false signatures and descriptors that are not the
    end of the data: a descriptor whose size misses its offset, one at the
    right distance with no record after it."""
    data = bytearray(rng.randbytes(length))
    decoys = []
    for _ in range(rng.choice((0, 0, 1, 3, 8))):
        kind = rng.choice(("signature", "missed size", "not followed"))
        at = rng.randint(0, max(0, length - 24))
        if kind == "signature":
            piece = rng.choice(FALSE_SIGNATURES)
        elif kind == "missed size":
            # Not 4: the size field would then be right for the form
            # without signature that starts 4 bytes later.
            miss = rng.choice((-8, -4, -1, 1, 2, 12, 16, rng.randint(17, 1 << 20)))
            piece = descriptor((1, 0), rng.getrandbits(32), max(0, at + miss), 5) + b"PK\x03\x04"
        else:
            piece = descriptor((1, 0), rng.getrandbits(32), at, 5) + b"QK\x03\x04"
        if at + len(piece) <= length:
            data[at:at + len(piece)] = piece
            decoys.append((kind, at))
    return bytes(data), decoys


def random_length(rng):
    pick = rng.random()
    if pick < 0.12:
        return BLOCK + rng.randint(-40, 40)
    if pick < 0.22:
        return rng.randint(0, 300_000)
    if pick < 0.3:
        return 0
    return rng.randint(1, 3000)


def random_uncompressed(rng, length, limit):
    pick = rng.random()
    if pick < 0.4:
        return min(length, limit)
    if pick < 0.7:
        return rng.randint(0, 999_999_999)
    return rng.randint(1_000_000_000, limit)


def other_extra(rng):
    record_id = rng.choice((0x5455, 0x7875, 0x000A, 0x9901, rng.randint(2, 0xFFFF)))
    return struct.pack("<HH", record_id, length := rng.randint(0, 20)) + rng.randbytes(length)


def random_entry(rng):
    """The facts of one entry and the choices made for it."""
    entry = {
        "name": bytes(rng.randint(0x20, 0x7E) for _ in range(rng.randint(0, 40))),
        "when": (rng.randint(1980, 2107), rng.randint(1, 12), rng.randint(1, 31),
                 rng.randint(0, 23), rng.randint(0, 59), 2 * rng.randint(0, 29)),
        "kind": rng.choice(("plain", "known", "streamed")),
        "zip64": rng.random() < 0.35,
        "length": random_length(rng),
    }
    if entry["kind"] == "known" and entry["length"] == 0:
        entry["kind"] = "streamed"
    if entry["kind"] == "plain":
        limit = 2**50 if entry["zip64"] else IN_ZIP64 - 1
        entry["shown"] = random_uncompressed(rng, entry["length"], limit)
        return entry
    forms = ORDER[True] if entry["zip64"] else ORDER[False][::2]
    entry["form"] = rng.choice(forms)
    if entry["form"][1] and rng.random() < 0.3:
        # The low word of the size reads as a record signature, so the
        # narrow form at the same place would seem to be followed by one.
        entry["shown"] = rng.randint(1, 2**20) << 32 | struct.unpack("<I", rng.choice(
            sorted(FOLLOWING)))[0]
    else:
        limit = 2**50 if entry["form"][1] else IN_ZIP64
        entry["shown"] = random_uncompressed(rng, entry["length"], limit)
    return entry


def local_entry(rng, entry):
    """Local header, data and descriptor of an entry, and the offset of its
    data in those bytes."""
    data, entry["decoys"] = random_data(rng, entry["length"])
    compressed = 0 if entry["kind"] == "streamed" else len(data)
    if entry["kind"] == "plain":
        uncompressed = entry["shown"]
    else:
        uncompressed = rng.choice((0, entry["shown"] % 2**32, rng.getrandbits(32)))
    compressed32, uncompressed32 = compressed, uncompressed
    extra = b"".join(other_extra(rng) for _ in range(rng.choice((0, 0, 1, 2))))
    if entry["zip64"]:
        values = []
        if uncompressed > IN_ZIP64 - 1 or rng.random() < 0.6:
            values.append(uncompressed)
            uncompressed32 = IN_ZIP64
        if rng.random() < 0.6:
            values.append(compressed)
            compressed32 = IN_ZIP64
        extra += struct.pack("<HH", 1, 8 * len(values)) + b"".join(
            struct.pack("<Q", value) for value in values)
        extra += b"".join(other_extra(rng) for _ in range(rng.choice((0, 0, 1, 2))))
    flags = 0 if entry["kind"] == "plain" else STREAMED
    year, month, day, hour, minute, second = entry["when"]
    entry["crc"] = rng.getrandbits(32)
    header = struct.pack("<IHHHHHIIIHH", LOCAL, 45 if entry["zip64"] else 20, flags,
                         rng.choice((0, 8)), dos_time(hour, minute, second),
                         dos_date(year, month, day), rng.choice((0, entry["crc"])),
                         compressed32, uncompressed32, len(entry["name"]), len(extra))
    header += entry["name"] + extra
    tail = b""
    if entry["kind"] != "plain":
        tail = descriptor(entry["form"], entry["crc"], len(data), entry["shown"])
    return header + data + tail, len(header)


def central_header(entry, offset):
    extra = b""
    sizes = [entry["length"], entry["shown"]]
    if entry["zip64"] or max(sizes + [offset]) > IN_ZIP64 - 1:
        extra = struct.pack("<HHQQQ", 1, 24, entry["shown"], entry["length"], offset)
        sizes, offset = [IN_ZIP64, IN_ZIP64], IN_ZIP64
    year, month, day, hour, minute, second = entry["when"]
    return struct.pack("<IHHHHHHIIIHHHHHII", CENTRAL, 0x031E, 45 if extra else 20,
                       0 if entry["kind"] == "plain" else STREAMED, 0,
                       dos_time(hour, minute, second), dos_date(year, month, day),
                       entry["crc"], sizes[0], sizes[1], len(entry["name"]), len(extra), 0, 0,
                       0, 0, offset) + entry["name"] + extra


def closing_records(entries, offsets, ending, at):
    directory = b""
    if ending in ("central", "central64"):
        directory = b"".join(central_header(e, o) for e, o in zip(entries, offsets))
    count = len(entries)
    records = directory
    if ending == "central64":
        records += struct.pack("<IQHHIIQQQQ", ZIP64_END, 44, 45, 45, 0, 0, count, count,
                               len(directory), at)
        records += struct.pack("<IIQI", ZIP64_LOCATOR, 0, at + len(directory), 1)
    if ending != "none":
        records += struct.pack("<IHHHHIIH", END, 0, 0, count, count, len(directory), at, 0)
    return records


def is_sound(archive, entry, start):
    """Whether the descriptor of an entry whose data starts at `start` can
    be read only as the generator wrote it."""
    length = entry["length"]
    order = ORDER[entry["zip64"]]
    if entry["kind"] == "known":
        at = start + length
        for form in order:
            # After data of known length any form may end the file.
            if read_descriptor(archive, at, form) and followed(archive, at + form_length(form),
                                                               True):
                return form == entry["form"]
        return False
    # Streamed: the data ends at the first offset X holding a descriptor
    # whose compressed size is X and which a record (or, signed, the end of
    # the file) follows; at one offset the first form in order counts. Such
    # a descriptor ends where a record signature starts, so only those
    # places are looked at.
    places = []
    last = start + length + 24
    at = archive.find(b"PK", start, last + 4)
    while at >= 0:
        if archive[at:at + 4] in FOLLOWING:
            places.append((at, False))
        at = archive.find(b"PK", at + 1, last + 4)
    if len(archive) <= last:
        places.append((len(archive), True))
    found = []
    for place, at_end in places:
        for rank, form in enumerate(order):
            offset = place - start - form_length(form)
            if offset < 0 or offset > length or (at_end and not form[0]):
                continue
            sizes = read_descriptor(archive, start + offset, form)
            if sizes and sizes[0] == offset:
                found.append((offset, rank))
    return bool(found) and min(found) == (length, order.index(entry["form"]))


def build_archive(rng):
    """The bytes of one archive and its facts: entries and ending."""
    entries = [random_entry(rng) for _ in range(rng.choice((0, 1, 2, 3, 5, 8, 12)))]
    ending = rng.choice(("central", "central64", "end", "none")) if entries else "end"
    if entries and entries[-1]["kind"] == "streamed" and ending == "none":
        # Only a signed descriptor may end the file after streamed data.
        entries[-1]["form"] = (1, entries[-1]["form"][1])
    pieces, offsets, starts, at = [], [], [], 0
    for entry in entries:
        piece, data_offset = local_entry(rng, entry)
        offsets.append(at)
        starts.append(at + data_offset)
        pieces.append(piece)
        at += len(piece)
    archive = b"".join(pieces) + closing_records(entries, offsets, ending, at)
    return archive, entries, ending, starts


def sound_archive(seed):
    """The first sound archive that the generator seeded with `seed` makes:
    (bytes, entries, ending, attempts)."""
    rng = random.Random(seed)
    for attempt in range(1, 100):
        archive, entries, ending, starts = build_archive(rng)
        if all(is_sound(archive, entry, start) for entry, start in zip(entries, starts)
               if entry["kind"] != "plain"):
            return archive, entries, ending, attempt
    raise AssertionError(f"archive seed {seed}: no sound archive in 99 attempts")


def expected_lines(entries):
    return [entry_line(entry["name"], entry["shown"], entry["when"]) for entry in entries]


def describe(index, seed, entries, ending, attempt):
    """What it takes to make the archive again, and its entries' choices."""
    lines = [f"archive {index}: sound_archive({seed}) (from random.Random({SEED})), "
             f"attempt {attempt}, {len(entries)} entries, ending {ending}"]
    for number, entry in enumerate(entries):
        lines.append(f"  entry {number}: {entry['kind']}, zip64 {entry['zip64']}, "
                     f"form {entry.get('form')}, length {entry['length']}, "
                     f"size {entry['shown']}, name {entry['name']!r}, "
                     f"when {entry['when']}, decoys {entry['decoys']}")
    return "\n".join(lines)


def output_lines(result):
    assert result.stdout == b"" or result.stdout.endswith(b"\n"), result.stdout[-80:]
    return result.stdout.split(b"\n")[:-1]


class RandomArchives(unittest.TestCase):
    maxDiff = None

    def test_random_sound_archives(self):
        directory = scratch_dir()
        seeds = random.Random(SEED)
        archives = []
        for index in range(ARCHIVES):
            seed = seeds.getrandbits(32)
            archive, entries, ending, attempt = sound_archive(seed)
            path = os.path.join(directory, f"random{index:03}.zip")
            with open(path, "wb") as out:
                out.write(archive)
            problem = message(path, "cut off before its central directory") if ending == "none" \
                else b""
            archives.append((path, (expected_lines(entries), problem, 2 if problem else 0),
                             describe(index, seed, entries, ending, attempt)))
        self.assertTrue(any(facts[1] for _, facts, _ in archives))
        for first in range(0, ARCHIVES, PER_RUN):
            batch = archives[first:first + PER_RUN]
            result = run(["-s"] + [path for path, _, _ in batch])
            expected = ([line for _, facts, _ in batch for line in facts[0]],
                        b"".join(facts[1] for _, facts, _ in batch),
                        max(facts[2] for _, facts, _ in batch))
            if (output_lines(result), result.stderr, result.returncode) != expected:
                self.fail_on_one(batch)

    def fail_on_one(self, batch):
        """Lists the archives of a failed run one by one and fails on the
        first that lists wrong."""
        for path, facts, description in batch:
            result = run(["-s", path])
            self.assertEqual((output_lines(result), result.stderr, result.returncode), facts,
                             description)
        self.fail("the archives list right one by one, but not together: " +
                  " ".join(path for path, _, _ in batch))


if __name__ == "__main__":
    unittest.main(verbosity=2)
