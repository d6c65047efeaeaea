#!/usr/bin/env python3
"""Writes the two wizard pictures of the sample product and the desktop
picture it installs (24-bit BMP files).

Run from anywhere; it rewrites ../kwwizard.bmp, ../kwheader.bmp and
../files/backdrop.bmp. The output depends on nothing but this script.
"""
import os
import struct


def write_bmp(path, width, height, pixel):
    row = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):  # bottom-up rows
        line = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            line += bytes((b, g, r))
        data += line + bytes(row - len(line))
    header = struct.pack('<2sIHHI', b'BM', 14 + 40 + len(data), 0, 0, 54)
    info = struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, 'wb') as f:
        f.write(header + info + data)


def blend(a, b, t):
    return tuple(round(a[i] + (b[i] - a[i]) * t) for i in range(3))


def wizard(x, y):
    # A vertical blue gradient with a light ring, 164 x 314.
    base = blend((31, 78, 121), (157, 195, 230), y / 313)
    d = ((x - 82) ** 2 + (y - 110) ** 2) ** 0.5
    return (250, 250, 250) if 38 <= d <= 46 else base


def header(x, y):
    # A 55 x 55 tile: light square with a blue diagonal band.
    return (31, 78, 121) if abs(x - y) < 8 else (226, 238, 248)


def backdrop(x, y):
    # A 32 x 24 tile of the wizard's blue with a light horizon.
    return (226, 238, 248) if y == 16 else blend((31, 78, 121), (157, 195, 230), y / 23)


here = os.path.dirname(os.path.abspath(__file__))
write_bmp(os.path.join(here, '..', 'kwwizard.bmp'), 164, 314, wizard)
write_bmp(os.path.join(here, '..', 'kwheader.bmp'), 55, 55, header)
write_bmp(os.path.join(here, '..', 'files', 'backdrop.bmp'), 32, 24, backdrop)
