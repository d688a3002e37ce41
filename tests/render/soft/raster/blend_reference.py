#!/usr/bin/env python3
"""Writes the blend modes 3 to 14, transcribed from their formulas, applied to random premultiplied
pixel pairs, as C++ initialisers: {mode, source BGRA, destination BGRA, result BGRA}."""

import random
import sys

MULTIPLY, SCREEN, LIGHTEN, DARKEN, DIFFERENCE, ADD, SUBTRACT, INVERT, ALPHA, ERASE, OVERLAY, HARDLIGHT = range(3, 15)


def div255(x):
    return (x + (x >> 8) + 1) >> 8


def v(x):
    return (x + ((x + 255) >> 8) + 256) >> 8


def over_alpha(sa, da):
    return da if da == 255 else sa + div255(da * (255 - sa))


def blend(mode, s, d):
    """s and d are [B, G, R, A]; returns the result the same way."""
    sa, da = s[3], d[3]
    colour = []
    alpha = over_alpha(sa, da)
    for c in range(3):
        S, D = s[c], d[c]
        if mode == MULTIPLY:
            r = div255((D - da + 255) * S + D * (255 - sa))
        elif mode == SCREEN:
            r = div255(255 * S + D * (255 - S))
        elif mode in (LIGHTEN, DARKEN):
            first = S + div255(D * (255 - sa))
            second = D + div255(S * (255 - da))
            r = max(first, second) if mode == LIGHTEN else min(first, second)
        elif mode == DIFFERENCE:
            r = div255(255 * (S + D) - 2 * min(S * da, D * sa))
        elif mode == ADD:
            r = min(S + D, 255)
        elif mode == SUBTRACT:
            r = max(D - S, 0)
        elif mode == INVERT:
            r = div255(255 * (D + sa) - 2 * sa * D)
        elif mode == ALPHA:
            r = div255(sa * D)
        elif mode == ERASE:
            r = div255((255 - sa) * D)
        elif mode == OVERLAY:
            if D > da >> 1:
                r = D + S - v(D * (2 * S - sa) + (sa - S) * da)
            else:
                r = div255(S * (2 * D - da + 255) + D * (255 - sa))
        else:
            if S > sa >> 1:
                r = D + S - v(D * (2 * S - sa) + (sa - S) * da)
            else:
                r = div255((2 * D - da + 255) * S + D * (255 - sa))
        colour.append(min(max(r, 0), 255))
    if mode in (ADD, SUBTRACT):
        alpha = min(sa + da, 255)
    elif mode == ALPHA:
        alpha = div255(sa * da)
    elif mode == ERASE:
        alpha = div255((255 - sa) * da)
    return colour + [min(max(alpha, 0), 255)]


def random_pixel(rng):
    a = rng.choice([0, 255, rng.randrange(256)])
    return [rng.randrange(a + 1) for _ in range(3)] + [a]


def main():
    rng = random.Random(20261214)
    lines = []
    for mode in range(MULTIPLY, HARDLIGHT + 1):
        for _ in range(64):
            s, d = random_pixel(rng), random_pixel(rng)
            values = [mode] + s + d + blend(mode, s, d)
            lines.append("{" + ", ".join(str(x) for x in values) + "},")
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
