#!/usr/bin/env python3
"""Reference weights for the GPU blur tests, written as a C++ include.

The blur radius of an axis is max((blur - 1) * scale + 1, 1) * F * 0.5 with F the quality factor
(2.1 for quality 2); a radius of q pixels takes 3 taps up to 2, 5 up to 4. One side's weights of n
taps: w0 = 1, wi = exp(-i^2 / (2 (r / 3)^2)), all divided by 1 + 2 (w1 + ... + wn-1).
"""
import math
import sys

QUALITY_FACTOR = {1: 1.0, 2: 2.1}


def radius(blur, quality):
    r = max(blur - 1 + 1, 1) * QUALITY_FACTOR[quality] * 0.5
    return 0.0 if r <= 1 else r


def taps(r):
    return 0 if r == 0 else 3 if r <= 2 else 5 if r <= 4 else 7 if r <= 6 else 9


def gaussian(n, r):
    sigma = r / 3
    weights = [1.0] + [math.exp(-(i * i) / (2 * sigma * sigma)) for i in range(1, n)]
    total = 1 + 2 * sum(weights[1:])
    return [w / total for w in weights]


def array(name, values):
    return "constexpr double %s[] = {%s};\n" % (name, ", ".join(repr(v) for v in values))


def main():
    across, down = radius(3, 2), radius(1, 2)
    text = "// Made by blur_reference.py: the Gaussian weights of blurX 3 and blurY 1 at quality 2.\n"
    text += array("kBlurAcross", gaussian(taps(across), across))
    text += array("kBlurDown", gaussian(taps(down), down))
    with open(sys.argv[1], "w") as out:
        out.write(text)


if __name__ == "__main__":
    main()
