#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Draws the program's icon from the logo of the title screen.

    python3 tools/icons/make_icons.py TITLE.bin OUTPUT-DIR SIZE...

Writes OUTPUT-DIR/<size>x<size>/apps/appgen.png for every size and
OUTPUT-DIR/scalable/apps/appgen.svg: the logo's cells on a black tile, as the screen
shows them. A cell is two square pixels stacked (the half blocks draw exactly that);
the shade glyphs are their foreground over their background at 1/4, 1/2 and 3/4.
Standard library only; the build runs it.
"""

import os
import struct
import sys
import zlib

COLUMNS, ROWS = 80, 25
# The logo: the big letters with their shadow and the bar under them.
LOGO_COLUMNS = range(5, 77)
LOGO_ROWS = range(3, 14)
# The standard VGA text palette.
PALETTE = [(0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
           (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
           (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
           (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF)]
# How much of a cell each block glyph inks: (top half, bottom half).
INK = {0xDB: (1.0, 1.0), 0xDF: (1.0, 0.0), 0xDC: (0.0, 1.0),
       0xB0: (0.25, 0.25), 0xB1: (0.5, 0.5), 0xB2: (0.75, 0.75)}
TILE = (0, 0, 0)
MARGIN = 1 / 16  # of the icon's side, around the logo
CORNER = 1 / 8  # radius of the tile's corners, of the icon's side


def linear(c):
    c /= 255
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def encoded(c):
    c = c * 12.92 if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055
    return max(0, min(255, round(c * 255)))


def logo_pixels(screen):
    """The logo as rows of linear-light colours, two pixel rows per cell row."""
    assert len(screen) == COLUMNS * ROWS * 2, "a screen image is 4000 bytes"
    top_row, bottom_row = [], []
    grid = []
    for row in LOGO_ROWS:
        top_row, bottom_row = [], []
        for column in LOGO_COLUMNS:
            at = ((row - 1) * COLUMNS + column - 1) * 2
            code, attribute = screen[at], screen[at + 1]
            fg = [linear(c) for c in PALETTE[attribute & 15]]
            bg = [linear(c) for c in PALETTE[attribute >> 4 & 7]]
            for ink, out in zip(INK.get(code, (0.0, 0.0)), (top_row, bottom_row)):
                out.append(tuple(f * ink + b * (1 - ink) for f, b in zip(fg, bg)))
        grid += [top_row, bottom_row]
    return grid


def placement(grid, side):
    """Scale and offset that centre the logo on a tile of the given side."""
    width, height = len(grid[0]), len(grid)
    scale = side * (1 - 2 * MARGIN) / width
    return scale, (side - width * scale) / 2, (side - height * scale) / 2


def overlaps(start, scale, count, cells):
    """For each output pixel, the source cells it covers and by how much."""
    result = []
    for i in range(count):
        lo, hi = (i - start) / scale, (i + 1 - start) / scale
        spans = []
        for cell in range(max(0, int(lo)), min(cells, int(hi) + 1)):
            part = min(hi, cell + 1) - max(lo, cell)
            if part > 0:
                spans.append((cell, part * scale))
        result.append(spans)
    return result


def tile_coverage(x, y, side):
    """How much of pixel (x, y) lies inside the rounded tile (4x4 samples)."""
    radius = side * CORNER
    inside = 0
    for sy in range(4):
        for sx in range(4):
            px, py = x + (sx + 0.5) / 4, y + (sy + 0.5) / 4
            cx = min(max(px, radius), side - radius)
            cy = min(max(py, radius), side - radius)
            inside += (px - cx) ** 2 + (py - cy) ** 2 <= radius ** 2
    return inside / 16


def render(grid, side):
    """RGBA rows of the icon at side x side, averaged by area in linear light."""
    scale, left, top = placement(grid, side)
    across = overlaps(left, scale, side, len(grid[0]))
    down = overlaps(top, scale, side, len(grid))
    tile = [linear(c) for c in TILE]
    rows = []
    for y in range(side):
        row = bytearray()
        for x in range(side):
            colour, covered = [0.0, 0.0, 0.0], 0.0
            for cy, wy in down[y]:
                for cx, wx in across[x]:
                    w = wx * wy
                    covered += w
                    for k in range(3):
                        colour[k] += grid[cy][cx][k] * w
            colour = [c + t * (1 - covered) for c, t in zip(colour, tile)]
            alpha = tile_coverage(x, y, side)
            row += bytes(encoded(c) for c in colour) + bytes([round(alpha * 255)])
        rows.append(bytes(row))
    return rows


def png(rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    side = len(rows)
    header = struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)  # 8-bit RGBA
    raw = b"".join(b"\0" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def svg(grid):
    """The same drawing as vector shapes: one rectangle per run of a colour in a row."""
    side = 256
    scale, left, top = placement(grid, side)
    radius = side * CORNER
    tile = "#%02x%02x%02x" % TILE
    shapes = []
    for y, row in enumerate(grid):
        x = 0
        while x < len(row):
            end = x
            while end < len(row) and row[end] == row[x]:
                end += 1
            colour = "#%02x%02x%02x" % tuple(encoded(c) for c in row[x])
            if colour != tile:
                shapes.append('<rect x="%g" y="%g" width="%g" height="%g" fill="%s"/>'
                              % (left + x * scale, top + y * scale, (end - x) * scale,
                                 scale, colour))
            x = end
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" '
            'viewBox="0 0 %d %d" shape-rendering="crispEdges">\n'
            '<rect width="%d" height="%d" rx="%g" fill="%s"/>\n%s\n</svg>\n'
            % (side, side, side, side, side, side, radius, tile, "\n".join(shapes)))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path + ".tmp", "wb") as f:
        f.write(data)
    os.replace(path + ".tmp", path)


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[0], "rb") as f:
        grid = logo_pixels(f.read())
    for size in map(int, argv[2:]):
        write(os.path.join(argv[1], "%dx%d" % (size, size), "apps", "appgen.png"),
              png(render(grid, size)))
    write(os.path.join(argv[1], "scalable", "apps", "appgen.svg"), svg(grid).encode())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
