#!/usr/bin/env python3
"""Draws the feedback image strip: 21 square frames side by side, 32-bit with premultiplied
per-pixel alpha, written as a bottom-up BMP for the resource compiler.

Frames 0-6 are a trained page (green), 7-13 an untrained page (blue), 14-20 a password-change
screen (orange). Inside a group: 0 inactive at rest (faded disc), 1 inactive bad result (faded,
cross), 2 inactive good result (faded, tick), 3 active bad result (cross), 4 active good result
(tick), 5 processing or the cursor on the command area (light ring, three dots), 6 active at rest
(a key). Usage: make_strip.py OUT.bmp [SIZE]
"""
import math
import struct
import sys

GROUPS = [(0x2E, 0x9E, 0x4F), (0x3A, 0x6F, 0xD8), (0xE0, 0x8A, 0x1E)]
WHITE = (255, 255, 255)
RED = (0xD0, 0x20, 0x20)
DARK = (0x20, 0x20, 0x20)


def seg_dist(px, py, ax, ay, bx, by):
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - (ax + t * vx), py - (ay + t * vy))


def sample(base, colour, x, y):
    """Colour and alpha (0..1) of one point of a frame in unit coordinates (0..1)."""
    r = math.hypot(x - 0.5, y - 0.5)
    if r > 0.47:
        return None
    faded = base in (0, 1, 2)
    alpha = 0.55 if faded else 1.0
    c = DARK if r > 0.42 else colour
    if base == 5 and 0.36 < r <= 0.42:
        c = WHITE
    glyph = None
    if base in (1, 3):
        d = min(seg_dist(x, y, 0.32, 0.32, 0.68, 0.68), seg_dist(x, y, 0.68, 0.32, 0.32, 0.68))
        if d < 0.07:
            glyph = RED if base == 1 else WHITE
    elif base in (2, 4):
        d = min(seg_dist(x, y, 0.28, 0.52, 0.43, 0.67), seg_dist(x, y, 0.43, 0.67, 0.72, 0.34))
        if d < 0.07:
            glyph = WHITE
    elif base == 5:
        for cx in (0.32, 0.5, 0.68):
            if math.hypot(x - cx, y - 0.5) < 0.065:
                glyph = WHITE
    elif base == 6:
        ring = math.hypot(x - 0.36, y - 0.5)
        if 0.07 < ring < 0.14 or (0.43 < x < 0.74 and abs(y - 0.5) < 0.04) or (0.6 < x < 0.66 and 0.5 < y < 0.64):
            glyph = WHITE
    elif base == 0:
        if math.hypot(x - 0.5, y - 0.5) < 0.08:
            glyph = WHITE
    return (glyph or c), alpha


def frame_pixels(index, size, grid=4):
    base, group = index % 7, index // 7
    colour = GROUPS[group]
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(grid):
                for sx in range(grid):
                    s = sample(base, colour, (px + (sx + 0.5) / grid) / size, (py + (sy + 0.5) / grid) / size)
                    if s is None:
                        continue
                    (cr, cg, cb), a = s
                    acc[0] += cr * a
                    acc[1] += cg * a
                    acc[2] += cb * a
                    acc[3] += a
            n = grid * grid
            # Premultiplied: each colour channel already carries the alpha.
            row.append(tuple(int(round(v / n)) for v in acc[:3]) + (int(round(255 * acc[3] / n)),))
        rows.append(row)
    return rows


def main():
    out = sys.argv[1]
    size = int(sys.argv[2]) if len(sys.argv) > 2 else 32
    frames = [frame_pixels(i, size) for i in range(21)]
    width, height = size * 21, size
    pixels = bytearray()
    for y in reversed(range(height)):  # bottom-up rows
        for f in frames:
            for (r, g, b, a) in f[y]:
                pixels += bytes((b, g, r, a))
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 32, 0, len(pixels), 2835, 2835, 0, 0)
    header = struct.pack('<2sIHHI', b'BM', 14 + len(info) + len(pixels), 0, 0, 14 + len(info))
    with open(out, 'wb') as f:
        f.write(header + info + pixels)


if __name__ == '__main__':
    main()
