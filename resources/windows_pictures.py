#!/usr/bin/env python3
"""Pictures in the forms the Windows program reads without an image decoder.

    windows_pictures.py ico OUT.ico IN.png...   a program icon holding every picture given
    windows_pictures.py bmp OUT.bmp IN.png      an opaque picture as a 24-bit bitmap file

In the icon, pictures up to 48 px are stored as bitmaps with their alpha (what every Windows
reads, small icons included) and larger ones as PNG, as Windows keeps its 256 px icons. Reads
8-bit RGB and RGBA PNGs, not interlaced; uses only the standard library.
"""
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"


def read_png(path):
    """Returns (width, height, rows of RGBA bytes, top row first) and the file itself."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != SIGNATURE:
        sys.exit(f"{path}: not a PNG picture")
    pos, compressed = 8, b""
    width = height = channels = None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            channels = {2: 3, 6: 4}.get(colour)
            if depth != 8 or channels is None or interlace:
                sys.exit(f"{path}: only 8-bit RGB or RGBA pictures without interlacing")
        elif kind == b"IDAT":
            compressed += body
        pos += 12 + length
    raw = zlib.decompress(compressed)
    stride, rows, previous, at = width * channels, [], bytearray(width * channels), 0
    for _ in range(height):
        kind, line = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = previous[x]
            corner = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        previous = line
        if channels == 3:
            line = bytearray(b"".join(bytes(line[i:i + 3]) + b"\xff" for i in range(0, stride, 3)))
        rows.append(bytes(line))
    return width, height, rows, data


def icon_bitmap(width, height, rows):
    """An icon image in bitmap form: a 32-bit picture, bottom row first, and its AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, width, 2 * height, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels, mask = b"", b""
    mask_stride = (width + 31) // 32 * 4
    for row in reversed(rows):
        bits = bytearray(mask_stride)
        for x in range(width):
            r, g, b, a = row[4 * x:4 * x + 4]
            pixels += bytes((b, g, r, a))
            if a == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + pixels + mask


def write_ico(out, pictures):
    images = []
    for path in pictures:
        width, height, rows, data = read_png(path)
        images.append((width, height, data if width > 48 else icon_bitmap(width, height, rows)))
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries = b""
    for width, height, data in images:
        entries += struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(data),
                               offset)
        offset += len(data)
    with open(out, "wb") as f:
        f.write(header + entries + b"".join(data for _, _, data in images))


def write_bmp(out, picture):
    width, height, rows, _ = read_png(picture)
    stride = (3 * width + 3) // 4 * 4
    pixels = b""
    for row in reversed(rows):
        if any(row[x] != 255 for x in range(3, len(row), 4)):
            sys.exit(f"{picture}: not opaque; a 24-bit bitmap would lose its transparency")
        line = b"".join(bytes((row[x + 2], row[x + 1], row[x])) for x in range(0, len(row), 4))
        pixels += line + b"\0" * (stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
    head = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open(out, "wb") as f:
        f.write(head + info + pixels)


if __name__ == "__main__":
    if len(sys.argv) >= 4 and sys.argv[1] == "ico":
        write_ico(sys.argv[2], sys.argv[3:])
    elif len(sys.argv) == 4 and sys.argv[1] == "bmp":
        write_bmp(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
