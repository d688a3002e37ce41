#!/usr/bin/env python3
"""Prints what a font tag must hold for CHARS of FONT at em square EM, straight from fonttools:
"glyph CODE advance N" in ascending code order, then "kerning CODE1 CODE2 ADJUST" for every
non-zero pair of the kern table.
usage: font_oracle.py FONT EM CHARS"""
import sys

from fontTools.ttLib import TTFont

font = TTFont(sys.argv[1])
em = int(sys.argv[2])
units = font['head'].unitsPerEm
cmap = font.getBestCmap()
codes = sorted({ord(c) for c in sys.argv[3]})
for code in codes:
    print(f"glyph {code} advance {round(font['hmtx'][cmap[code]][0] * em / units)}")
names = {cmap[code]: code for code in codes}
pairs = {}
for table in font['kern'].kernTables:
    for (left, right), value in table.kernTable.items():
        if left in names and right in names and value:
            pairs.setdefault((names[left], names[right]), round(value * em / units))
for (left, right), value in sorted(pairs.items()):
    print(f'kerning {left} {right} {value}')
