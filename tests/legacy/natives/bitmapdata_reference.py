#!/usr/bin/env python3
"""Reference pixels for the BitmapData natives' tests, written as a C++ include.

An opaque 64 x 64 pattern (red (4x + y), green (4y + 3x), blue (x * y), each mod 256) through a
colour transform (each channel value times its multiplier, plus its offset, clamped to 0..255) and
through a colour matrix (each output channel the dot product of the row with (r, g, b, a) plus the
row's fifth value, clamped to 0..255), as straight ARGB words.
"""
import sys

import numpy

SIDE = 64
MULTIPLIERS = (0.5, 1.25, 0.75, 1.0)  # red, green, blue, alpha
OFFSETS = (10, -20, 30, 0)
MATRIX = numpy.array([
    [0.3, 0.59, 0.11, 0, 0],
    [0.5, 0.5, 0, 0, 20],
    [0, -0.5, 1.5, 0, -10],
    [0, 0, 0, 1, 0],
])


def pattern():
    y, x = numpy.mgrid[0:SIDE, 0:SIDE]
    return numpy.stack([(4 * x + y) % 256, (4 * y + 3 * x) % 256, (x * y) % 256, numpy.full_like(x, 255)], axis=-1)


def words(rgba):
    rgba = numpy.clip(rgba, 0, 255).astype(numpy.uint32)
    return (rgba[..., 3] << 24) | (rgba[..., 0] << 16) | (rgba[..., 1] << 8) | rgba[..., 2]


def main(out):
    pixels = pattern().astype(numpy.float64)
    transformed = numpy.floor(pixels * numpy.array(MULTIPLIERS)) + numpy.array(OFFSETS)
    matrixed = numpy.rint(numpy.einsum('ij,yxj->yxi', MATRIX[:, :4], pixels) + MATRIX[:, 4])
    with open(out, 'w') as f:
        f.write('// Made by bitmapdata_reference.py.\n')
        for name, result in (('kColorTransformed', transformed), ('kColorMatrixed', matrixed)):
            values = words(result).ravel()
            f.write('const uint32_t %s[%d] = {\n' % (name, values.size))
            for start in range(0, values.size, 8):
                f.write('    ' + ', '.join('0x%08X' % v for v in values[start:start + 8]) + ',\n')
            f.write('};\n')


if __name__ == '__main__':
    main(sys.argv[1])
