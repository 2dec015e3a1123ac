#!/usr/bin/env python3
"""Fails unless a zip holds exactly the files given, under names every Chinese Windows reads.

    check_zip_names.py ZIP FILE...   ZIP must hold each FILE under its own name, in that order

Reads the raw headers, both each entry's local header and its central directory entry, and
does not trust an extractor's decoding: a UTF-8 name read under a UTF-8 locale looks right
and still comes out garbled on a Chinese Windows, which reads unflagged names in code page
936. For every entry, in both headers: the UTF-8 flag (bit 11) is clear, the raw name reads
as the file's name in code page 936, a name that is not ASCII carries the Unicode Path extra
field (0x7075: version 1, the CRC-32 of the raw name, the name in UTF-8), and no other extra
field is there. Then `unzip -t` must pass and unzip must give back the same bytes.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

UTF8_FLAG = 1 << 11
UNICODE_PATH = 0x7075
faults = []


def fault(text):
    faults.append(text)


def extra_fields(data):
    fields, at = {}, 0
    while at + 4 <= len(data):
        kind, size = struct.unpack_from("<HH", data, at)
        fields[kind] = data[at + 4:at + 4 + size]
        at += 4 + size
    if at != len(data):
        fault(f"extra fields {data.hex()} do not end where they should")
    return fields


def entries(archive):
    """(where, flags, raw name, extra fields) of each entry's central and local header."""
    end = archive.rfind(b"PK\x05\x06")
    if end < 0:
        sys.exit("no end of central directory")
    count, size, at = struct.unpack_from("<HII", archive, end + 10)
    found = []
    for index in range(count):
        if archive[at:at + 4] != b"PK\x01\x02":
            sys.exit(f"central directory entry {index} is missing")
        flags = struct.unpack_from("<H", archive, at + 8)[0]
        name_size, extra_size, comment_size = struct.unpack_from("<HHH", archive, at + 28)
        local = struct.unpack_from("<I", archive, at + 42)[0]
        name = archive[at + 46:at + 46 + name_size]
        extra = archive[at + 46 + name_size:at + 46 + name_size + extra_size]
        central = ("central", flags, name, extra_fields(extra))
        at += 46 + name_size + extra_size + comment_size
        if archive[local:local + 4] != b"PK\x03\x04":
            sys.exit(f"the local header of entry {index} is missing")
        flags = struct.unpack_from("<H", archive, local + 6)[0]
        name_size, extra_size = struct.unpack_from("<HH", archive, local + 26)
        name = archive[local + 30:local + 30 + name_size]
        extra = archive[local + 30 + name_size:local + 30 + name_size + extra_size]
        found.append((central, ("local", flags, name, extra_fields(extra))))
    return found


def check_header(want, where, flags, raw, extra):
    label = f"{want} ({where} header, name {raw.hex(' ')})"
    seen = f"{where} flags {flags:04x}, name {raw.hex(' ')}"
    if flags & UTF8_FLAG:
        fault(f"{label}: flagged as UTF-8")
    try:
        read = raw.decode("cp936")
    except UnicodeDecodeError:
        read = None
    if read != want:
        fault(f"{label}: reads as {read!r} in code page 936")
    unknown = sorted(hex(kind) for kind in extra if kind != UNICODE_PATH)
    if unknown:
        fault(f"{label}: carries extra fields {', '.join(unknown)}")
    path = extra.get(UNICODE_PATH)
    if path is None:
        if not want.isascii():
            fault(f"{label}: no Unicode Path field")
        return seen
    if len(path) < 5 or path[0] != 1:
        fault(f"{label}: Unicode Path field {path.hex(' ')} is not of version 1")
        return seen
    crc = struct.unpack_from("<I", path, 1)[0]
    if crc != zlib.crc32(raw):
        fault(f"{label}: Unicode Path field's CRC {crc:08x} is not the raw name's "
              f"{zlib.crc32(raw):08x}")
    text = path[5:].decode("utf-8", "replace")
    if text != want:
        fault(f"{label}: Unicode Path field names {text!r}")
    return f"{seen}, 0x7075 version 1, CRC {crc:08x}, {text}"


def check_extraction(zip_path, files):
    env = {key: value for key, value in os.environ.items() if key != "LOCPATH"}
    env["LC_ALL"] = "C.UTF-8"
    with tempfile.TemporaryDirectory() as folder:
        for command in (["unzip", "-t", "-q", zip_path],
                        ["unzip", "-q", zip_path, "-d", folder]):
            ran = subprocess.run(command, env=env, capture_output=True)
            if ran.returncode != 0:
                said = (ran.stdout + ran.stderr).decode("utf-8", "replace")
                fault(f"{' '.join(command[:2])} failed: {said}")
                return
        got = sorted(os.listdir(folder))
        if got != sorted(os.path.basename(path) for path in files):
            fault(f"unzip gives {got}")
            return
        for path in files:
            with open(path, "rb") as a, open(os.path.join(folder, os.path.basename(path)),
                                             "rb") as b:
                if a.read() != b.read():
                    fault(f"unzip gives other bytes for {os.path.basename(path)}")


def main(zip_path, files):
    with open(zip_path, "rb") as f:
        found = entries(f.read())
    wanted = [os.path.basename(path) for path in files]
    if len(found) != len(wanted):
        fault(f"{len(found)} entries, not {len(wanted)}")
    for want, headers in zip(wanted, found):
        central, local = headers
        if central[1:] != local[1:]:
            fault(f"{want}: the local header says otherwise than the central directory")
        for where, flags, raw, extra in headers:
            print(f"  {want}: {check_header(want, where, flags, raw, extra)}")
    check_extraction(zip_path, files)
    for text in faults:
        print(f"{zip_path}: {text}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    sys.exit(main(sys.argv[1], sys.argv[2:]))
