#!/usr/bin/env python3
"""Writes keys of 1 to 7 words and their lookup2 hashes (Bob Jenkins' hash2 over 32-bit words, started
from the golden-ratio words and 0x12311998), transcribed from the published C, as C++ initialisers."""

import sys

MASK = 0xFFFFFFFF


def mix(a, b, c):
    a = (a - b - c) & MASK; a ^= c >> 13
    b = (b - c - a) & MASK; b ^= (a << 8) & MASK
    c = (c - a - b) & MASK; c ^= b >> 13
    a = (a - b - c) & MASK; a ^= c >> 12
    b = (b - c - a) & MASK; b ^= (a << 16) & MASK
    c = (c - a - b) & MASK; c ^= b >> 5
    a = (a - b - c) & MASK; a ^= c >> 3
    b = (b - c - a) & MASK; b ^= (a << 10) & MASK
    c = (c - a - b) & MASK; c ^= b >> 15
    return a, b, c


def hash2(words, initval=0x12311998):
    a = b = 0x9E3779B9
    c = initval
    k = list(words)
    while len(k) >= 3:
        a = (a + k[0]) & MASK
        b = (b + k[1]) & MASK
        c = (c + k[2]) & MASK
        a, b, c = mix(a, b, c)
        k = k[3:]
    c = (c + (len(words) << 2)) & MASK
    if len(k) == 2:
        b = (b + k[1]) & MASK
    if len(k) >= 1:
        a = (a + k[0]) & MASK
    a, b, c = mix(a, b, c)
    return c


def main():
    rows = []
    for length in range(1, 8):
        for variant in range(3):
            words = [(0x01000193 * (length * 16 + variant * 7 + i) + 0x811C9DC5) & MASK for i in range(length)]
            if variant == 2:
                words = [0] * length
            padded = words + [0] * (7 - length)
            rows.append("    {%d, {%s}, 0x%08Xu}," % (length, ", ".join("0x%08Xu" % w for w in padded), hash2(words)))
    with open(sys.argv[1], "w") as out:
        out.write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main()
