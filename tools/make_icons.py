#!/usr/bin/env python3
"""Draws the workbench's small icons as PNG files (no image library needed).

Run from the repository root: python3 tools/make_icons.py
"""
import struct
import zlib

OUT = "canbench/shell/resources"


def write_png(path, size, pixel):
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            row += bytes(pixel(x + 0.5, y + 0.5))
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def inside_triangle(x, y, a, b, c):
    def side(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])
    d1, d2, d3 = side((x, y), a, b), side((x, y), b, c), side((x, y), c, a)
    return not ((d1 < 0 or d2 < 0 or d3 < 0) and (d1 > 0 or d2 > 0 or d3 > 0))


CLEAR = (0, 0, 0, 0)


def logo(x, y):
    # A blue tile with the two wires of a CAN bus and three nodes on them.
    if not (2 <= x <= 62 and 2 <= y <= 62):
        return CLEAR
    for wire_y in (24, 40):
        if abs(y - wire_y) <= 2 and 8 <= x <= 56:
            return (255, 255, 255, 255)
    for node_x in (16, 32, 48):
        if abs(x - node_x) <= 2 and 14 <= y <= 50:
            return (255, 210, 80, 255)
    return (32, 96, 176, 255)


def start(x, y):
    return (40, 170, 60, 255) if inside_triangle(x, y, (8, 5), (8, 27), (27, 16)) else CLEAR


def stop(x, y):
    return (200, 50, 50, 255) if 7 <= x <= 25 and 7 <= y <= 25 else CLEAR


def down_arrow(x, y):
    return (80, 80, 80, 255) if inside_triangle(x, y, (4, 7), (16, 7), (10, 14)) else CLEAR


write_png(f"{OUT}/logo.png", 64, logo)
write_png(f"{OUT}/image/startTool.png", 32, start)
write_png(f"{OUT}/image/stopTool.png", 32, stop)
write_png(f"{OUT}/image/downarrow.png", 20, down_arrow)
