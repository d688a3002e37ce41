#!/usr/bin/env python3
"""Writes the covered-sample counts of small shapes on an 8 x 8 pixel target at the anti-aliasing
factors 1, 2, 4, 8 and 16, counted with numpy, as C++ initialisers.

A sample (sx, sy) of the f x f grid of a pixel is covered when the winding of sub-row sy at column
sx says so: an edge crosses the rows y0 <= sy < y1 (top-inclusive), at x rounded half up, and the
span it opens is [x0, x1). Edges are given in whole pixels; curve control points too."""

import sys

import numpy as np

SIZE = 8
FACTORS = (1, 2, 4, 8, 16)


def polygon(points):
    return [("line", points[i], points[(i + 1) % len(points)]) for i in range(len(points))]


STAR = polygon([(4, 0), (7, 8), (0, 4), (8, 4), (1, 8)])
CASES = [
    ("triangle", False, polygon([(0, 0), (8, 0), (0, 8)])),
    ("sliver", False, polygon([(1, 0), (7, 4), (2, 8)])),
    # The centre of a pentagram is outside by even-odd and inside by non-zero winding.
    ("star even-odd", False, STAR),
    ("star non-zero", True, STAR),
    ("curved corner", False, [("curve", (0, 0), (8, 0), (8, 8)), ("line", (8, 8), (0, 0))]),
    # The left curve runs upward, so it is stored reversed with direction -1.
    ("lens non-zero", True, [("curve", (4, 0), (8, 4), (4, 8)), ("curve", (4, 8), (0, 4), (4, 0))]),
]


def crossings(edge, f, rows):
    """x of the edge on each sub-row (nan where it does not cross) and its winding direction."""
    kind = edge[0]
    (x0, y0), (x1, y1) = edge[1], edge[-1]
    x0, y0, x1, y1 = x0 * f, y0 * f, x1 * f, y1 * f
    direction = 1 if y1 > y0 else -1
    top, bottom = min(y0, y1), max(y0, y1)
    inside = (rows >= top) & (rows < bottom)
    ys = rows.astype(np.float64)
    if kind == "line":
        x = np.where(inside, x0 + (ys - y0) * (x1 - x0) / (y1 - y0 if y1 != y0 else 1), np.nan)
        return x, direction
    cx, cy = edge[2][0] * f, edge[2][1] * f
    a = y0 - 2 * cy + y1
    b = 2 * (cy - y0)
    c = y0 - ys
    if a == 0:
        t = -c / b
    else:
        # The curve is monotonic in y: one root lies in [0, 1].
        root = np.sqrt(np.maximum(b * b - 4 * a * c, 0))
        first, second = (-b + root) / (2 * a), (-b - root) / (2 * a)
        t = np.where((first >= 0) & (first <= 1), first, second)
    x = (1 - t) ** 2 * x0 + 2 * t * (1 - t) * cx + t * t * x1
    return np.where(inside, x, np.nan), direction


def counts(edges, non_zero, f):
    n = SIZE * f
    rows = np.arange(n)
    columns = np.arange(n)
    winding = np.zeros((n, n), dtype=np.int64)
    for edge in edges:
        x, direction = crossings(edge, f, rows)
        crossing = np.floor(x + 0.5)
        # nan compares false: rows the edge misses add nothing.
        winding += (crossing[:, None] <= columns[None, :]) * (direction if non_zero else 1)
    covered = winding != 0 if non_zero else (winding & 1) == 1
    return covered.reshape(SIZE, f, SIZE, f).sum(axis=(1, 3))


def main():
    out = []
    for name, non_zero, edges in CASES:
        edge_text = ", ".join(
            "{%d, %d, %d, %d, %d, %d, %s}"
            % (e[1][0], e[1][1], *(e[2] if e[0] == "curve" else (0, 0)), e[-1][0], e[-1][1], "true" if e[0] == "line" else "false")
            for e in edges)
        per_factor = ", ".join("{" + ", ".join(str(int(v)) for v in counts(edges, non_zero, f).ravel()) + "}" for f in FACTORS)
        out.append('{"%s", %s, %d, {%s}, {%s}},' % (name, "true" if non_zero else "false", len(edges), edge_text, per_factor))
    with open(sys.argv[1], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
