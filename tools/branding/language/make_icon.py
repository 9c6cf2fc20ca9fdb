#!/usr/bin/env python3
"""Writes dialog.ico, the dialogs' icon: a blue rounded square with a white key, in 16x16 and
32x32, 32 bits per pixel with alpha. Run it again only to change the picture:

    python3 tools/branding/language/make_icon.py tools/branding/language/dialog.ico
"""
import struct
import sys


def pixels(size):
    """Rows of (b, g, r, a), top row first."""
    s = size / 32.0
    rows = []
    for y in range(size):
        row = []
        for x in range(size):
            # Rounded square: distance outside the inner square against the corner radius.
            cx, cy = x + 0.5, y + 0.5
            r = 6 * s
            dx = max(r - cx, 0, cx - (size - r))
            dy = max(r - cy, 0, cy - (size - r))
            inside = dx * dx + dy * dy <= r * r
            if not inside:
                row.append((0, 0, 0, 0))
                continue
            # The key: a ring on the left, a shaft to the right with two teeth.
            kx, ky = cx / s, cy / s
            ring = 3.0 <= ((kx - 10) ** 2 + (ky - 16) ** 2) ** 0.5 <= 6.0
            shaft = 15 <= kx <= 27 and 14.5 <= ky <= 17.5
            teeth = (20 <= kx <= 22 or 24.5 <= kx <= 27) and 17.5 <= ky <= 21
            if ring or shaft or teeth:
                row.append((255, 255, 255, 255))
            else:
                row.append((178, 96, 28, 255))  # blue, as b, g, r
        rows.append(row)
    return rows


def image(size):
    """A BITMAPINFOHEADER image of the icon: height doubled, rows bottom up, then the mask."""
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    body = b''.join(bytes(p) for row in reversed(pixels(size)) for p in row)
    mask_row = ((size + 31) // 32) * 4
    mask = b''
    for row in reversed(pixels(size)):
        bits = bytearray(mask_row)
        for x, p in enumerate(row):
            if p[3] == 0:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(bits)
    return header + body + mask


def main(out):
    images = [image(16), image(32)]
    sizes = [16, 32]
    data = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, img in zip(sizes, images):
        data += struct.pack('<BBBBHHII', size, size, 0, 0, 1, 32, len(img), offset)
        offset += len(img)
    data += b''.join(images)
    with open(out, 'wb') as f:
        f.write(data)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'dialog.ico')
