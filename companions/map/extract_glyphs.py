#!/usr/bin/env python3
"""Writes companions/map/glyphs.txt, the 8x16 glyphs of printable ASCII that the map's picture
is lettered in, from a console font of Debian's console-setup-linux package.

Run from the repository root after `apt-get install console-setup-linux`, or with the package
unpacked by `dpkg -x` and the font file's path as the first argument. The output does not change
from one run to the next.
"""
import gzip
import sys

FONT = "/usr/share/consolefonts/Lat15-TerminusBold16.psf.gz"
OUTPUT = "companions/map/glyphs.txt"


def read_psf1(data):
    if data[:2] != b"\x36\x04":
        sys.exit("not a PSF1 font")
    mode, height = data[2], data[3]
    count = 512 if mode & 1 else 256
    glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
    table = {}
    at = 4 + count * height
    if mode & 2:  # a Unicode table: each glyph's code points, 0xFFFF after each glyph's
        glyph = 0
        in_sequence = False
        while glyph < count and at + 1 < len(data):
            value = data[at] | data[at + 1] << 8
            at += 2
            if value == 0xFFFF:
                glyph += 1
                in_sequence = False
            elif value == 0xFFFE:
                in_sequence = True
            elif not in_sequence:
                table.setdefault(value, glyph)
    return height, glyphs, table


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else FONT
    height, glyphs, table = read_psf1(gzip.open(path).read())
    lines = [
        "# The 8x16 glyphs of printable ASCII that the map's picture is lettered in: one 'glyph",
        "# HEX' line with the character's code, then 16 rows of 8 pixels ('#' set, '.' clear).",
        "# Taken from Lat15-TerminusBold16.psf.gz of Debian's console-setup-linux by",
        "# companions/map/extract_glyphs.py. Copyright (c) 2010 Dimitar Toshkov Zhekov; licensed",
        "# under the SIL Open Font License, Version 1.1 (LICENSES/OFL-1.1.txt); the font's",
        "# Reserved Font Name is not used for this extract.",
    ]
    for code in range(0x20, 0x7F):
        glyph = glyphs[table.get(code, code)]
        lines.append("glyph %02x" % code)
        for row in range(height):
            byte = glyph[row]
            lines.append("".join("#" if byte & (0x80 >> bit) else "." for bit in range(8)))
    with open(OUTPUT, "w") as out:
        out.write("\n".join(lines) + "\n")


main()
