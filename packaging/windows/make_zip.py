#!/usr/bin/env python3
"""The zip handed out on Windows, with names every Chinese Windows reads right.

    make_zip.py OUT.zip FILE...   each FILE stored under its own name, in the order given

A name that is not plain ASCII is stored in code page 936 without the UTF-8 flag (bit 11),
followed by the Unicode Path extra field (0x7075) with the same name in UTF-8. Explorer's
extractor on Windows 7 ignores the flag and reads every name in the system's code page, and
the later ones still read names without it that way: a flagged UTF-8 name would come out
garbled on Windows 7, while one in 936 comes out right on every Chinese Windows. 7-Zip,
WinRAR and Bandizip take the name from the extra field, so it stays right on other systems
too. Python's zipfile cannot write such names, hence the headers are written here.

The archive says it was made on MS-DOS (host 0), which tells readers that its names are in a
DOS code page rather than UTF-8 as a Unix one would often be. It holds no other extra field
and no attributes but the DOS ones; the time is each file's modification time, local, in DOS
form. Files are deflated, or stored where deflating does not make them smaller.
"""
import os
import struct
import sys
import time
import zlib

CODE_PAGE = "cp936"
UNICODE_PATH = 0x7075
MADE_ON_MSDOS = 20  # host 0, format version 2.0
NEEDS_STORE, NEEDS_DEFLATE = 10, 20
STORED, DEFLATED = 0, 8
ARCHIVE_ATTRIBUTE = 0x20


def dos_time(seconds):
    t = time.localtime(max(seconds, 315532800))  # DOS times start in 1980
    return ((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec // 2),
            ((t.tm_year - 1980) << 9) | (t.tm_mon << 5) | t.tm_mday)


def name_fields(name):
    """The name's bytes in the header and the extra field that goes with them."""
    try:
        raw = name.encode(CODE_PAGE)
    except UnicodeEncodeError:
        sys.exit(f"{name}: not a name code page 936 can hold")
    if raw.isascii():
        return raw, b""
    body = struct.pack("<BI", 1, zlib.crc32(raw)) + name.encode("utf-8")
    return raw, struct.pack("<HH", UNICODE_PATH, len(body)) + body


def packed(data):
    deflate = zlib.compressobj(6, zlib.DEFLATED, -15)
    deflated = deflate.compress(data) + deflate.flush()
    if len(deflated) < len(data):
        return DEFLATED, NEEDS_DEFLATE, deflated
    return STORED, NEEDS_STORE, data


def main(out, paths):
    local, central = bytearray(), bytearray()
    for path in paths:
        with open(path, "rb") as f:
            data = f.read()
        name, extra = name_fields(os.path.basename(path))
        method, needs, body = packed(data)
        clock, day = dos_time(os.stat(path).st_mtime)
        common = struct.pack("<HHHHHIIIHH", needs, 0, method, clock, day, zlib.crc32(data),
                             len(body), len(data), len(name), len(extra))
        central += (struct.pack("<IH", 0x02014B50, MADE_ON_MSDOS) + common +
                    struct.pack("<HHHII", 0, 0, 0, ARCHIVE_ATTRIBUTE, len(local)) + name + extra)
        local += struct.pack("<I", 0x04034B50) + common + name + extra + body
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(paths), len(paths), len(central),
                      len(local), 0)
    with open(out, "wb") as f:
        f.write(local + central + end)


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2:])
