#!/usr/bin/env python3
"""Draws the game's desktop icon as PNG files, one per size.

The design is the window icon's (tools/make-art: a dark blue disc, a pale
arrow-head ship pointing up, an orange engine glow), drawn here at every
size with anti-aliased edges and a transparent corner instead of scaled up
from the 32-pixel window icon.

    make-icons.py OUT_DIR SIZE...   writes OUT_DIR/<S>x<S>/zendrak.png
"""
import os
import struct
import sys
import zlib

# The window icon's shapes in its 32 x 32 unit square, painted in order.
DISC = ((16.0, 16.0), 15.0, (0.08, 0.12, 0.35))
SHIP = (((16, 4), (27, 26), (16, 21), (5, 26)), (0.85, 0.9, 1.0))
GLOW = ((16.0, 24.0), 2.5, (1.0, 0.6, 0.2))
SAMPLES = 4  # per axis, per pixel


def in_circle(x, y, circle):
    (cx, cy), r, _ = circle
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i, (xi, yi) in enumerate(points):
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def sample(x, y):
    """The colour and coverage at one point of the unit square."""
    if not in_circle(x, y, DISC):
        return None
    colour = DISC[2]
    if in_polygon(x, y, SHIP[0]):
        colour = SHIP[1]
    if in_circle(x, y, GLOW):
        colour = GLOW[2]
    return colour


def render(size):
    rows = []
    scale = 32.0 / size
    step = 1.0 / SAMPLES
    for py in range(size):
        row = bytearray([0])  # PNG filter: none
        for px in range(size):
            r = g = b = 0.0
            covered = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = sample((px + (sx + 0.5) * step) * scale, (py + (sy + 0.5) * step) * scale)
                    if c:
                        r, g, b = r + c[0], g + c[1], b + c[2]
                        covered += 1
            if covered:
                row += bytes((round(255 * r / covered), round(255 * g / covered), round(255 * b / covered),
                              round(255 * covered / (SAMPLES * SAMPLES))))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def write_png(path, size, pixels):
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(pixels, 9)) +
                  chunk(b"IEND", b""))


def main(argv):
    if len(argv) < 3:
        sys.exit("usage: make-icons.py OUT_DIR SIZE...")
    for text in argv[2:]:
        size = int(text)
        folder = os.path.join(argv[1], "%dx%d" % (size, size))
        os.makedirs(folder, exist_ok=True)
        write_png(os.path.join(folder, "zendrak.png"), size, render(size))


if __name__ == "__main__":
    main(sys.argv)
