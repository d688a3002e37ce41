#!/usr/bin/env python3
"""Reference results for the filter kind tests, written as a C++ include.

Box blur: each pass is a convolution with the weights [f, c, ..., c, f] over a row whose ends are
extended by copies of its first and last values, divided by the total weight with the engine's
reciprocal (or shift) and floored; a pixel whose alpha sum is 0 becomes 0. Rows along x, then y.

Colour matrix: the fixed-point path (coefficients m * 2048 rounded in float32, 21.11 sums) and the
floating path (double sums rounded half to even) on opaque pixels, premultiplied by the result alpha.
"""
import sys

import numpy

WIDTH, HEIGHT = 13, 9


def pattern(seed, count):
    values = numpy.zeros(count, dtype=numpy.uint32)
    state = seed
    for i in range(count):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        values[i] = state
    return values


def premultiplied_image():
    raw = pattern(7, WIDTH * HEIGHT)
    alpha = (raw >> 8) & 0xFF
    alpha[::5] = 0
    alpha[1::7] = 255
    pixels = numpy.zeros((HEIGHT, WIDTH, 4), dtype=numpy.int64)  # a, r, g, b
    pixels[..., 0] = alpha.reshape(HEIGHT, WIDTH)
    for channel, shift in ((1, 16), (2, 24), (3, 4)):
        value = ((raw >> shift) & 0xFF).reshape(HEIGHT, WIDTH)
        pixels[..., channel] = value * pixels[..., 0] // 255
    return pixels


def box(length, amount):
    b = min(amount, 254.0, length * 0.5)
    if b <= 1:
        return None
    c = 1
    for k in range(7):
        if b < 2 ** (k + 1):
            c = 2 ** (6 - k)
            break
    d = b * 0.5 - 0.5
    w = int(d)
    f = int(d * c - w * c)
    total = c + 2 * c * w + 2 * f
    power = lambda v: v.bit_length() - 1 if v > 0 and v & (v - 1) == 0 else 0
    shift = power(total) if total & (total - 1) == 0 and power(f) == power(c - f) else 0
    weights = numpy.array([f] + [c] * (2 * w + 1) + [f], dtype=numpy.int64)
    return weights, shift, (1 << 24) // total + 1


def blur_rows(rows, amount, passes):
    """rows: (n, length, 4). One pass per loop, returning the blurred rows."""
    parameters = box(rows.shape[1], amount)
    if parameters is None:
        return rows
    weights, shift, multiplier = parameters
    half = len(weights) // 2
    for _ in range(passes):
        padded = numpy.pad(rows, ((0, 0), (half, half), (0, 0)), mode='edge')
        sums = numpy.zeros_like(rows)
        for k, weight in enumerate(weights):
            sums += weight * padded[:, k:k + rows.shape[1], :]
        out = sums >> shift if shift else (sums * multiplier) >> 24
        out[sums[..., 0] == 0] = 0
        rows = out
    return rows


def pack(pixels):
    return [int(p[0]) << 24 | int(p[1]) << 16 | int(p[2]) << 8 | int(p[3]) for p in pixels.reshape(-1, 4)]


def scale_by_alpha(value, alpha):
    if alpha == 255:
        return value
    if alpha == 0:
        return 0
    t = value * alpha
    return ((t + ((t + 127) >> 8) + 128) >> 8) & 0xFF


def colour_matrix(pixels, matrix):
    m32 = numpy.array(matrix, dtype=numpy.float32)
    fixed = True
    for row in range(4):
        factors = m32[5 * row:5 * row + 4] * numpy.float32(2048)
        offset = m32[5 * row + 4] * numpy.float32(4)
        positive = factors[factors > 0].sum() + (offset if offset > 0 else 0)
        negative = factors[factors < 0].sum() + (offset if offset < 0 else 0)
        if positive > 32000 or negative < -32000:
            fixed = False
    out = []
    for p in pixels.reshape(-1, 4):
        a, r, g, b = (int(v) for v in p)
        if fixed:
            k = numpy.rint(m32 * numpy.float32(2048)).astype(numpy.int64)
            sums = [r * k[5 * i] + g * k[5 * i + 1] + b * k[5 * i + 2] + a * k[5 * i + 3] + k[5 * i + 4] for i in range(4)]
            rgb = [0 if s < 0 else 255 if s >= 524288 else s >> 11 for s in sums[:3]]
            opaque = sums[3] > 522239
            alpha = 0 if sums[3] < 0 else sums[3] >> 11
        else:
            m64 = m32.astype(numpy.float64)
            sums = [m64[5 * i + 4] + r * m64[5 * i] + g * m64[5 * i + 1] + b * m64[5 * i + 2] + a * m64[5 * i + 3]
                    for i in range(4)]
            rgb = [min(255, max(0, int(numpy.rint(s)))) for s in sums[:3]]
            alpha = int(numpy.rint(sums[3]))
            opaque = alpha > 254
            alpha = max(alpha, 0)
        if not opaque:
            rgb = [scale_by_alpha(v, alpha) for v in rgb]
        out.append((255 if opaque else alpha) << 24 | rgb[0] << 16 | rgb[1] << 8 | rgb[2])
    return out, fixed


def table(name, values):
    lines = ['static const uint32_t %s[] = {' % name]
    for i in range(0, len(values), 8):
        lines.append('    ' + ', '.join('0x%08X' % v for v in values[i:i + 8]) + ',')
    lines.append('};')
    return '\n'.join(lines)


def main():
    image = premultiplied_image()
    blurred = blur_rows(image, 5.0, 2)
    blurred = blur_rows(blurred.transpose(1, 0, 2).copy(), 3.0, 2).transpose(1, 0, 2)

    opaque = image.copy()
    opaque[..., 0] = 255
    fixed_matrix = [0.5, 0.25, 0, 0, 300,  0, 1, 0, 0, -20,  0.1, 0.2, 0.3, 0, 7,  0, 0, 0, 0.6, 40]
    float_matrix = [20, 0, 0, 0, 0,  0, 1, 0, 0, 0,  0, 0, 1, 0, 0,  0.01, 0, 0, 0.5, 3.5]
    fixed_out, fixed_ready = colour_matrix(opaque, fixed_matrix)
    float_out, float_ready = colour_matrix(opaque, float_matrix)
    assert fixed_ready and not float_ready

    with open(sys.argv[1], 'w') as out:
        out.write('// Generated by filters_reference.py.\n')
        out.write('static const int32_t filterReferenceWidth = %d, filterReferenceHeight = %d;\n' % (WIDTH, HEIGHT))
        out.write(table('blurInput', pack(image)) + '\n')
        out.write(table('blurExpected', pack(blurred)) + '\n')
        out.write(table('opaqueInput', pack(opaque)) + '\n')
        out.write('static const float fixedMatrix[20] = {%s};\n' % ', '.join('%rf' % float(v) for v in fixed_matrix))
        out.write('static const float floatMatrix[20] = {%s};\n' % ', '.join('%rf' % float(v) for v in float_matrix))
        out.write(table('fixedMatrixExpected', fixed_out) + '\n')
        out.write(table('floatMatrixExpected', float_out) + '\n')


main()
