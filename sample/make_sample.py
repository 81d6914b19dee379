"""Writes sample/sample.zip, the archive that `make run` opens.

Run it again to remake the archive; the dates are fixed so the file is the
same byte for byte every time.
"""
import pathlib
import zipfile

HERE = pathlib.Path(__file__).resolve().parent

ENTRIES = [
    ("README.TXT", (1994, 3, 14, 9, 30, 0), b"zipshow sample archive\r\n" * 40),
    ("MANUAL.DOC", (1995, 7, 14, 13, 45, 58), b"Chapter " * 900),
    ("docs/", (1996, 1, 2, 8, 0, 0), b""),
    ("docs/INSTALL.TXT", (1996, 1, 2, 8, 1, 0), b"copy the files\r\n" * 12),
    ("SETUP.EXE", (1997, 11, 30, 23, 59, 0), bytes(range(256)) * 48),
    ("DATA.DAT", (1999, 12, 31, 23, 58, 0), b"\x00" * 5000),
    ("NOTES-2000.TXT", (2000, 1, 1, 0, 0, 0), b"new millennium\n" * 20),
    ("images/PHOTO.JPG", (2004, 6, 21, 12, 0, 0), bytes(range(7, 250)) * 80),
    ("src/main.c", (2011, 9, 9, 17, 42, 10), b"int main(void) { return 0; }\n"),
    ("src/util.c", (2011, 9, 9, 17, 43, 12), b"/* helpers */\n" * 30),
    ("CHANGES", (2024, 2, 29, 6, 15, 0), b"- everything\n" * 64),
]

with zipfile.ZipFile(HERE / "sample.zip", "w") as archive:
    for name, when, data in ENTRIES:
        info = zipfile.ZipInfo(name, when)
        info.compress_type = zipfile.ZIP_DEFLATED if len(data) > 100 else zipfile.ZIP_STORED
        archive.writestr(info, data)
    for number in range(1, 40):
        when = (2026, 12, 1 + number % 20, number % 24, number, 0)
        info = zipfile.ZipInfo(f"parts/PART{number:02}.BIN", when)
        info.compress_type = zipfile.ZIP_DEFLATED
        archive.writestr(info, bytes([number]) * (number * 1000))
