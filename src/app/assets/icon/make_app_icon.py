#!/usr/bin/env python3
"""Draws app_icon.png (the tray icon): the white shield of shield.svg on a violet disc."""
import struct
import zlib

SIZE = 64
SEED = (0x6C, 0x63, 0xFF)
SAMPLES = 4  # per axis, for smooth edges


def in_disc(x, y):
    c = SIZE / 2
    return (x - c) ** 2 + (y - c) ** 2 <= (SIZE / 2 - 1) ** 2


def in_shield(x, y):
    # shield.svg's outline (24-unit box) scaled into the middle 60 % of the disc.
    u = (x - SIZE * 0.2) / (SIZE * 0.6) * 24
    v = (y - SIZE * 0.2) / (SIZE * 0.6) * 24
    if v < 2.5 or v > 21.5:
        return False
    top = 2.5 + abs(u - 12) * (3.0 / 7.5)  # the two sloping top edges
    if v < top:
        return False
    if v <= 11.5:
        return 4.5 <= u <= 19.5
    # the lower part narrows to the point at (12, 21.5)
    half = 7.5 * (1 - ((v - 11.5) / 10.0) ** 2) ** 0.5
    return abs(u - 12) <= half


def pixel(px, py):
    disc = shield = 0
    for i in range(SAMPLES):
        for j in range(SAMPLES):
            x = px + (i + 0.5) / SAMPLES
            y = py + (j + 0.5) / SAMPLES
            if in_disc(x, y):
                disc += 1
                if in_shield(x, y):
                    shield += 1
    n = SAMPLES * SAMPLES
    if disc == 0:
        return (0, 0, 0, 0)
    w = shield / disc
    rgb = tuple(round(c * (1 - w) + 255 * w) for c in SEED)
    return rgb + (round(255 * disc / n),)


def png(rows):
    raw = b"".join(b"\x00" + bytes(v for p in row for v in p) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


if __name__ == "__main__":
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    with open("app_icon.png", "wb") as f:
        f.write(png(rows))
