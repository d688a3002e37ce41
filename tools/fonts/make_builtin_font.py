#!/usr/bin/python3
"""Writes the engine's built-in last-resort font as C++ constant data.

One glyph, a 500 x 700 rectangle with four triangular counters, mapped from every character;
OTTO with CFF outlines, vertical metrics and no "name" table. Run once; the output is committed.
Usage: make_builtin_font.py fonts/core/BuiltinFallbackFontData.cpp
"""
import io
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4


def glyph_outline():
    pen = T2CharStringPen(500, None)
    pen.moveTo((0, 0)); pen.lineTo((500, 0)); pen.lineTo((500, 700)); pen.lineTo((0, 700)); pen.closePath()
    # Four counters, one per quadrant, wound against the outer contour.
    for x, y in ((50, 50), (300, 50), (50, 400), (300, 400)):
        pen.moveTo((x, y)); pen.lineTo((x + 75, y + 250)); pen.lineTo((x + 150, y)); pen.closePath()
    return pen.getCharString()


def build():
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder([".notdef"])
    fb.setupCharacterMap({})
    fb.setupCFF("Fallback", {"FullName": "Fallback"}, {".notdef": glyph_outline()}, {})
    fb.setupHorizontalMetrics({".notdef": (500, 0)})
    fb.setupHorizontalHeader(ascent=678, descent=-322, lineGap=200)
    fb.setupOS2(version=3, usWeightClass=400, sTypoAscender=678, sTypoDescender=-322, sTypoLineGap=200,
                usWinAscent=1000, usWinDescent=0, achVendID="    ", sxHeight=0, sCapHeight=0,
                usDefaultChar=0, usBreakChar=32, usMaxContext=0)
    fb.setupPost(underlinePosition=-75, underlineThickness=50, keepGlyphNames=False)
    fb.setupVerticalMetrics({".notdef": (700, 0)})
    fb.setupVerticalHeader(ascent=500, descent=-500, lineGap=1000)
    fb.setupVerticalOrigins({}, defaultVerticalOrigin=700)
    font = fb.font
    font["head"].xMin, font["head"].yMin, font["head"].xMax, font["head"].yMax = 0, 0, 500, 700
    # A lone 0xFFFF terminator segment: every character falls to glyph 0.
    subtable = cmap_format_4(4)
    subtable.platformID, subtable.platEncID, subtable.language = 3, 1, 0
    subtable.cmap = {}
    font["cmap"].tables = [subtable]
    font["post"].formatType = 3.0
    if "name" in font:
        del font["name"]
    out = io.BytesIO()
    font.save(out, reorderTables=True)
    return out.getvalue()


def main():
    data = build()
    lines = ["// Written by tools/fonts/make_builtin_font.py; do not edit.",
             '#include "fonts/core/BuiltinFallbackFontData.h"', "", "namespace fonts {", "",
             f"const uint8_t kBuiltinFallbackFont[{len(data)}] = {{"]
    for i in range(0, len(data), 16):
        lines.append("    " + " ".join(f"0x{b:02X}," for b in data[i:i + 16]))
    lines += ["};", f"const uint32_t kBuiltinFallbackFontLength = {len(data)};", "", "} // namespace fonts", ""]
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(lines))


if __name__ == "__main__":
    main()
