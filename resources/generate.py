#!/usr/bin/env python3
"""Draws the window's background picture and the program icon.

Run from this folder; it rewrites background.png (225 x 300), background@2x.png (450 x 600)
and icon32.png (32 x 32). The scalable icon, vantrel.svg, is drawn by hand to match.
Uses only the Python standard library.
"""
import math
import struct
import zlib


def write_png(path, width, height, pixel):
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def background(scale):
    """Pale blue ground, soft bands like yarn sheets running to a beam, a few light discs."""
    top, bottom = (226, 239, 250), (160, 200, 236)
    discs = [(60, 70, 48), (170, 150, 70), (90, 240, 38), (200, 40, 26)]
    def colour(u, v):
        c = mix(top, bottom, v / 300)
        # Warp threads: gently curving lines, lighter, fading towards the bottom.
        wave = math.sin(u * 0.11 + 6 * math.sin(v * 0.018)) * 0.5 + 0.5
        c = mix(c, (250, 253, 255), 0.28 * wave ** 6 * (1 - v / 420))
        for cx, cy, r in discs:
            d = math.hypot(u - cx, v - cy)
            if d < r:
                c = mix(c, (255, 255, 255), 0.16 * (1 - d / r) ** 0.7)
        return c
    def pixel(x, y):
        # 3 x 3 supersampling keeps the curves smooth.
        acc = [0.0, 0.0, 0.0]
        for i in range(3):
            for j in range(3):
                c = colour((x + (i + 0.5) / 3) / scale, (y + (j + 0.5) / 3) / scale)
                for k in range(3):
                    acc[k] += c[k]
        return bytes(int(round(a / 9)) for a in acc) + b"\xff"
    return pixel


def icon(x, y):
    """A pocket calculator: dark body, green display, three rows of keys."""
    clear = b"\0\0\0\0"
    if not (5 <= x <= 26 and 1 <= y <= 30):
        return clear
    corner = (x in (5, 26)) and (y in (1, 30))
    if corner:
        return clear
    if x in (5, 26) or y in (1, 30):
        return bytes((40, 44, 52, 255))
    if 8 <= x <= 23 and 4 <= y <= 10:
        if x in (8, 23) or y in (4, 10):
            return bytes((70, 90, 70, 255))
        if 15 <= x <= 21 and 6 <= y <= 8 and (x - 15) % 3 != 2:
            return bytes((30, 50, 30, 255))
        return bytes((176, 214, 160, 255))
    for row in range(4):
        for col in range(4):
            kx, ky = 8 + col * 4, 13 + row * 4
            if kx <= x <= kx + 2 and ky <= y <= ky + 2:
                if col == 3:
                    return bytes((230, 120, 50, 255))
                return bytes((225, 228, 235, 255))
    return bytes((72, 78, 90, 255))


if __name__ == "__main__":
    write_png("background.png", 225, 300, background(1))
    write_png("background@2x.png", 450, 600, background(2))
    write_png("icon32.png", 32, 32, icon)
