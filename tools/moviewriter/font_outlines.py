#!/usr/bin/env python3
"""Prints the glyphs of a TrueType/OpenType font as lines of a font block of the movie writer.

usage: font_outlines.py FONT EM CHARS
EM is the em square of the tag (1024 or 20480 units). CHARS is UTF-8 text; each character that
the font maps becomes a "glyph CODE advance N" line followed by its contours ("move X Y" absolute,
"line DX DY" and "curve CX CY AX AY" relative, y pointing down), in ascending code order. Then
"layout ASCENT DESCENT LEADING" and one "kerning CODE1 CODE2 ADJUST" line per kerning pair.
"""
import sys

from fontTools.pens.basePen import BasePen
from fontTools.ttLib import TTFont


class EdgePen(BasePen):
    """Collects contours as absolute moves and relative quadratic edges."""

    def __init__(self, glyphs, scale):
        super().__init__(glyphs)
        self.scale = scale
        self.lines = []
        self.pen = (0, 0)
        self.start = (0, 0)

    def point(self, p):
        return (round(p[0] * self.scale), -round(p[1] * self.scale))

    def _moveTo(self, p):
        self.pen = self.start = self.point(p)
        self.lines.append(f'move {self.pen[0]} {self.pen[1]}')

    def _lineTo(self, p):
        to = self.point(p)
        if to != self.pen:
            self.lines.append(f'line {to[0] - self.pen[0]} {to[1] - self.pen[1]}')
        self.pen = to

    def _qCurveToOne(self, control, p):
        c, to = self.point(control), self.point(p)
        self.lines.append(f'curve {c[0] - self.pen[0]} {c[1] - self.pen[1]} {to[0] - c[0]} {to[1] - c[1]}')
        self.pen = to

    def _curveToOne(self, c1, c2, p):
        # Cubic segments become one quadratic through the mean of their control points.
        control = ((3 * (c1[0] + c2[0]) - self._getCurrentPoint()[0] - p[0]) / 4,
                   (3 * (c1[1] + c2[1]) - self._getCurrentPoint()[1] - p[1]) / 4)
        self._qCurveToOne(control, p)

    def _closePath(self):
        if self.pen != self.start:
            self.lines.append(f'line {self.start[0] - self.pen[0]} {self.start[1] - self.pen[1]}')
        self.pen = self.start


def main():
    font = TTFont(sys.argv[1])
    em = int(sys.argv[2])
    scale = em / font['head'].unitsPerEm
    cmap = font.getBestCmap()
    glyphs = font.getGlyphSet()
    metrics = font['hmtx'].metrics
    codes = sorted({ord(c) for c in sys.argv[3] if ord(c) in cmap})
    for code in codes:
        name = cmap[code]
        print(f'glyph {code} advance {round(metrics[name][0] * scale)}')
        pen = EdgePen(glyphs, scale)
        glyphs[name].draw(pen)
        for line in pen.lines:
            print(line)
    hhea = font['hhea']
    print(f'layout {round(hhea.ascent * scale)} {round(-hhea.descent * scale)} {round(hhea.lineGap * scale)}')
    if 'kern' in font:
        names = {cmap[code]: code for code in codes}
        pairs = {}
        for table in font['kern'].kernTables:
            for (left, right), value in getattr(table, 'kernTable', {}).items():
                if left in names and right in names:
                    pairs.setdefault((names[left], names[right]), round(value * scale))
        for (left, right), value in sorted(pairs.items()):
            if value:
                print(f'kerning {left} {right} {value}')


sys.exit(main())
