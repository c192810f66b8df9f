#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Checks the icons the build drew: every PNG decodes, is as large as its directory says,
shows the logo on an opaque tile with see-through corners; the SVG is well-formed.

Usage: icons_test.py ICON-DIR SIZE...
"""

import os
import struct
import sys
import unittest
import xml.etree.ElementTree as ElementTree
import zlib

ICON_DIR, SIZES = None, []


def read_png(path):
    """(width, height, rows of RGBA tuples); checks every chunk's CRC on the way."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    at, chunks = 8, []
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 4:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        assert zlib.crc32(body) == crc, "bad CRC in %r" % kind
        chunks.append((kind, body[4:]))
        at += 12 + length
    assert chunks[0][0] == b"IHDR" and chunks[-1][0] == b"IEND"
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    assert (depth, colour, interlace) == (8, 6, 0), "expected 8-bit RGBA, not interlaced"
    raw = zlib.decompress(b"".join(body for kind, body in chunks if kind == b"IDAT"))
    stride = width * 4 + 1
    assert len(raw) == stride * height, "pixel data of the wrong size"
    rows = []
    for y in range(height):
        line = raw[y * stride:(y + 1) * stride]
        assert line[0] == 0, "unexpected filter"
        rows.append([tuple(line[1 + x * 4:5 + x * 4]) for x in range(width)])
    return width, height, rows


class Icons(unittest.TestCase):
    def test_every_size_is_a_square_of_that_size_with_the_logo_on_a_tile(self):
        for size in SIZES:
            with self.subTest(size=size):
                path = os.path.join(ICON_DIR, "%dx%d" % (size, size), "apps", "appgen.png")
                width, height, rows = read_png(path)
                self.assertEqual((width, height), (size, size))
                self.assertLess(rows[0][0][3], 128, "the corners should be see-through")
                self.assertEqual(rows[size // 2][size // 2][3], 255, "the tile is opaque")
                pixels = [p for row in rows for p in row]
                # The chrome letters: white on top, deep blue below.
                self.assertTrue(any(min(p[:3]) > 160 for p in pixels), "nothing bright")
                self.assertTrue(any(p[2] > 2 * max(p[0], p[1]) + 40 for p in pixels), "no blue")

    def test_the_scalable_icon_is_well_formed_svg(self):
        root = ElementTree.parse(os.path.join(ICON_DIR, "scalable", "apps", "appgen.svg"))
        self.assertEqual(root.getroot().tag, "{http://www.w3.org/2000/svg}svg")
        self.assertGreater(len(root.getroot()), 50, "the logo's shapes are missing")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    ICON_DIR, SIZES = sys.argv[1], [int(s) for s in sys.argv[2:]]
    sys.exit(0 if unittest.main(argv=sys.argv[:1], exit=False).result.wasSuccessful() else 1)
