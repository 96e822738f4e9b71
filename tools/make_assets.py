#!/usr/bin/env python3
"""Draws the shipped background pictures (soft violet light fields) as PNG, standard library only."""
import math
import struct
import subprocess
import sys
import zlib
from pathlib import Path

W, H = 1600, 1000


def png(path, rows):
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)
    Path(path).write_bytes(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                           + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def field(base, glows):
    rows = []
    for y in range(H):
        row = bytearray()
        for x in range(W):
            r, g, b = base
            for (cx, cy, radius, colour, strength) in glows:
                d = math.hypot(x - cx * W, y - cy * H) / (radius * W)
                w = strength * math.exp(-d * d)
                r += (colour[0] - r) * w
                g += (colour[1] - g) * w
                b += (colour[2] - b) * w
            row += bytes((int(r), int(g), int(b)))
        rows.append(row)
    return rows


def main(out):
    out = Path(out)
    png(out / "bg_dark.png", field((18, 16, 32), [(0.15, 0.2, 0.45, (88, 76, 200), 0.55),
                                                  (0.85, 0.75, 0.5, (40, 110, 170), 0.35),
                                                  (0.6, 0.1, 0.3, (140, 70, 170), 0.25)]))
    png(out / "bg_light.png", field((246, 245, 252), [(0.15, 0.2, 0.45, (200, 194, 255), 0.6),
                                                      (0.85, 0.75, 0.5, (190, 225, 245), 0.5),
                                                      (0.6, 0.1, 0.3, (235, 205, 245), 0.4)]))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "src/app/assets/images")
