#!/usr/bin/env python3
"""Draws Purrnote's placeholder application icon (a round cat face) as a 32-bit ICO.

The picture is computed here pixel by pixel, so the icon is our own and reproducible:
    python3 scripts/make-icon.py resources/purrnote.ico
"""
import math
import struct
import sys


def cat_pixel(x, y, size):
    """RGBA of the cat face at pixel centre (x, y) in a size x size square."""
    u = (x + 0.5) / size * 2 - 1
    v = (y + 0.5) / size * 2 - 1
    face = u * u + (v - 0.12) ** 2 < 0.62
    left_ear = v < -0.2 and v > -0.95 and abs(u + 0.5 + (v + 0.95) * 0.0) < (v + 0.95) * 0.45
    right_ear = v < -0.2 and v > -0.95 and abs(u - 0.5) < (v + 0.95) * 0.45
    if not (face or left_ear or right_ear):
        return (0, 0, 0, 0)
    eye = min((u + 0.33) ** 2, (u - 0.33) ** 2) + (v - 0.02) ** 2 < 0.018
    nose = abs(u) < 0.09 - (v - 0.25) * 0.3 and 0.22 < v < 0.33
    if eye:
        return (40, 30, 60, 255)
    if nose:
        return (230, 110, 140, 255)
    shade = int(30 * math.hypot(u, v))
    return (246 - shade, 160 - shade, 60 - shade // 2, 255)


def icon_image(size):
    rows = []
    for y in reversed(range(size)):  # BMP rows run bottom-up
        row = b"".join(bytes((b, g, r, a)) for r, g, b, a in (cat_pixel(x, y, size) for x in range(size)))
        rows.append(row)
    pixels = b"".join(rows)
    mask_stride = ((size + 31) // 32) * 4
    mask = bytes(mask_stride * size)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
    return header + pixels + mask


def main(path):
    sizes = (16, 32, 48, 64)
    images = [icon_image(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, image in zip(sizes, images):
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    with open(path, "wb") as f:
        f.write(out + b"".join(images))


if __name__ == "__main__":
    main(sys.argv[1])
