#!/usr/bin/env python3
"""Reference results for the bitmap data tests, written as a C++ include.

Perlin noise: a port of the turbulence reference code of the SVG 1.1 feTurbulence filter primitive,
changed where the engine differs: lattice indices round with lrint(t - 0.5), stitching wraps before
the indices are masked, the octave offsets are added before the frequency applies, the amplitude
starts at 255, and fractal sums map to (lrint(sum + 255) >> 1).

Flood fill: scipy's 4-connected labels of a fixed pattern.
"""
import math
import sys

import numpy
import scipy.ndimage

RAND_M, RAND_A, RAND_Q, RAND_R = 2147483647, 16807, 127773, 2836
BSIZE, BM, PERLIN_N = 0x100, 0xFF, 0x1000


def c_rem(a, b):
    return int(math.fmod(a, b))


def setup_seed(seed):
    if seed <= 0:
        seed = -c_rem(seed, RAND_M - 1) + 1
    if seed > RAND_M - 1:
        seed = RAND_M - 1
    return seed


def random(seed):
    result = RAND_A * (seed % RAND_Q) - RAND_R * (seed // RAND_Q)
    if result <= 0:
        result += RAND_M
    return result


def init(seed):
    selector = [0] * (BSIZE + BSIZE + 2)
    gradient = [[[0.0, 0.0] for _ in range(BSIZE + BSIZE + 2)] for _ in range(4)]
    seed = setup_seed(seed)
    for k in range(4):
        for i in range(BSIZE):
            selector[i] = i
            for j in range(2):
                seed = random(seed)
                gradient[k][i][j] = float((seed % (BSIZE + BSIZE)) - BSIZE) / BSIZE
            s = math.sqrt(gradient[k][i][0] ** 2 + gradient[k][i][1] ** 2)
            gradient[k][i][0] /= s
            gradient[k][i][1] /= s
    for i in range(BSIZE - 1, 0, -1):
        seed = random(seed)
        j = seed % BSIZE
        selector[i], selector[j] = selector[j], selector[i]
    for i in range(BSIZE + 2):
        selector[BSIZE + i] = selector[i]
        for k in range(4):
            gradient[k][BSIZE + i] = list(gradient[k][i])
    return selector, gradient


def s_curve(t):
    return t * t * (3.0 - 2.0 * t)


def lerp(t, a, b):
    return a + t * (b - a)


def noise2(selector, gradient, channel, vx, vy, stitch):
    t = vx + PERLIN_N
    bx0 = round(t - 0.5)
    bx1 = bx0 + 1
    rx0 = t - bx0
    rx1 = rx0 - 1.0
    t = vy + PERLIN_N
    by0 = round(t - 0.5)
    by1 = by0 + 1
    ry0 = t - by0
    ry1 = ry0 - 1.0
    if stitch is not None:
        if bx0 >= stitch['wrapX']:
            bx0 -= stitch['width']
        if bx1 >= stitch['wrapX']:
            bx1 -= stitch['width']
        if by0 >= stitch['wrapY']:
            by0 -= stitch['height']
        if by1 >= stitch['wrapY']:
            by1 -= stitch['height']
    bx0 &= BM
    bx1 &= BM
    by0 &= BM
    by1 &= BM
    i = selector[bx0]
    j = selector[bx1]
    b00 = selector[i + by0]
    b10 = selector[j + by0]
    b01 = selector[i + by1]
    b11 = selector[j + by1]
    sx = s_curve(rx0)
    sy = s_curve(ry0)
    g = gradient[channel]
    u = rx0 * g[b00][0] + ry0 * g[b00][1]
    v = rx1 * g[b10][0] + ry0 * g[b10][1]
    a = lerp(sx, u, v)
    u = rx0 * g[b01][0] + ry1 * g[b01][1]
    v = rx1 * g[b11][0] + ry1 * g[b11][1]
    b = lerp(sx, u, v)
    return lerp(sy, a, b)


def turbulence(lattice, channel, px, py, base_x, base_y, octaves, fractal, stitch_base, offsets):
    selector, gradient = lattice
    stitch = dict(stitch_base) if stitch_base is not None else None
    total = 0.0
    amplitude = 255.0
    fx, fy = base_x, base_y
    for octave in range(octaves):
        ox, oy = offsets[octave]
        n = noise2(selector, gradient, channel, fx * (px + ox), fy * (py + oy), stitch)
        total += amplitude * (n if fractal else abs(n))
        if stitch is not None:
            stitch['width'] *= 2
            stitch['wrapX'] = 2 * stitch['wrapX'] - PERLIN_N
            stitch['height'] *= 2
            stitch['wrapY'] = 2 * stitch['wrapY'] - PERLIN_N
        amplitude /= 2
        fx *= 2
        fy *= 2
    return total


def stitched(freq, size):
    if freq == 0:
        return freq
    lo = math.floor(freq * size) / size
    hi = math.ceil(freq * size) / size
    if lo == 0 or freq / lo >= hi / freq:
        return hi
    return lo


def perlin(width, height, transparent, base_x, base_y, octaves, seed, stitch, fractal, channels, gray, offsets):
    fx = 0.0 if base_x == 0 else 1.0 / abs(base_x)
    fy = 0.0 if base_y == 0 else 1.0 / abs(base_y)
    stitch_base = None
    if stitch:
        fx = stitched(fx, width)
        fy = stitched(fy, height)
        sw = round(width * fx)
        sh = round(height * fy)
        stitch_base = {'width': sw, 'height': sh, 'wrapX': sw + PERLIN_N, 'wrapY': sh + PERLIN_N}
    lattice = init(seed)
    alpha_computed = bool(channels & 8) and transparent
    computed = (1 if gray else bin(channels & 7).count('1')) + (1 if alpha_computed else 0)
    out = []
    for j in range(height):
        for i in range(width):
            values = []
            for c in range(computed):
                total = turbulence(lattice, c, i, j, fx, fy, octaves, fractal, stitch_base, offsets)
                values.append((round(total + 255) >> 1) if fractal else round(total))
            values.reverse()
            if gray:
                r = g = b = values.pop()
            else:
                r = values.pop() if channels & 1 else 0
                g = values.pop() if channels & 2 else 0
                b = values.pop() if channels & 4 else 0
            a = values.pop() if alpha_computed else 255
            a = max(0, min(a, 255))
            r, g, b = (max(0, min(v, a)) for v in (r, g, b))
            out.append((a << 24) | (r << 16) | (g << 8) | b)
    return out


PERLIN_CASES = [
    # width, height, transparent, baseX, baseY, octaves, seed, stitch, fractal, channels, gray, offsets
    (16, 12, False, 8.0, 6.0, 3, 7, False, True, 7, False, [(0, 0), (1.5, -2.0), (3.0, 4.0)]),
    (16, 12, True, 5.0, 4.0, 2, -3, True, False, 15, False, [(0, 0), (0, 0)]),
    (13, 9, True, 0.0, 3.0, 4, 123456, False, True, 9, True, [(0.5, 0.25)] * 4),
    (20, 10, True, 33.0, 7.5, 1, 2147483647, True, True, 6, False, [(-4.0, 2.0)]),
]


def flood_pattern(width, height):
    rows = []
    for y in range(height):
        rows.append([1 if ((x * 7 + y * 13) % 11 < 6) != ((x // 5 + y // 4) % 2 == 0) else 0 for x in range(width)])
    return numpy.array(rows, dtype=numpy.int32)


def main():
    lines = ['// Made by bitmapdata_reference.py; do not edit.', '#pragma once', '#include <cstdint>', '',
             'namespace bitmapdata_reference {', '']
    lines.append('struct PerlinCase {')
    lines.append('    int32_t width, height; bool transparent; double baseX, baseY; int32_t octaves, seed;')
    lines.append('    bool stitch, fractal; int32_t channels; bool gray; double offsets[8]; const uint32_t* pixels;')
    lines.append('};')
    for index, case in enumerate(PERLIN_CASES):
        pixels = perlin(*case)
        lines.append('inline const uint32_t perlinPixels%d[] = {' % index)
        for k in range(0, len(pixels), 8):
            lines.append('    ' + ', '.join('0x%08x' % p for p in pixels[k:k + 8]) + ',')
        lines.append('};')
    lines.append('inline const PerlinCase perlinCases[] = {')
    for index, case in enumerate(PERLIN_CASES):
        w, h, tr, bx, by, octs, seed, st, fr, ch, gray, offsets = case
        flat = [v for pair in offsets for v in pair]
        lines.append('    {%d, %d, %s, %r, %r, %d, %d, %s, %s, %d, %s, {%s}, perlinPixels%d},' % (
            w, h, str(tr).lower(), bx, by, octs, seed, str(st).lower(), str(fr).lower(), ch, str(gray).lower(),
            ', '.join(repr(float(v)) for v in flat), index))
    lines.append('};')
    width, height = 40, 30
    pattern = flood_pattern(width, height)
    labels, count = scipy.ndimage.label(pattern)
    lines.append('constexpr int32_t floodWidth = %d, floodHeight = %d, floodLabelCount = %d;' % (width, height, count))
    lines.append('// 0 outside the pattern, else the 4-connected label.')
    lines.append('inline const uint16_t floodLabels[] = {')
    for y in range(height):
        lines.append('    ' + ', '.join(str(int(v)) for v in labels[y]) + ',')
    lines.append('};')
    lines.append('')
    lines.append('} // namespace bitmapdata_reference')
    with open(sys.argv[1], 'w') as out:
        out.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
