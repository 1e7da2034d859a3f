#!/usr/bin/env python3
"""Flat tetrahedra in a .dmsh: how many elements are (nearly) degenerate.

Usage: dual_flat_check.py file.dmsh

For every element the shape measure q = 6 sqrt(2) |V| / l^3 (V its volume,
l its longest edge) is 1 for a regular tetrahedron and 0 for four points in
a plane; the viscous step's shape-function gradients grow like 1/q, so
elements with q far below 1 (slivers of a TetGen mesh of coplanar points)
blow it up. Prints one line:
    elements N min_q Q flat F (q < 1e-3) very_flat G (q < 1e-8) zero_volume Z
and exits 0 (no element with q < 1e-3) or 1. Standard library only.
"""
import math
import sys


def main(path):
    with open(path) as f:
        n = int(f.readline())
        m = int(f.readline())
        pts = []
        for _ in range(n):
            x, y, z = f.readline().split()[:3]
            pts.append((float(x), float(y), float(z)))
        k = 6.0 * math.sqrt(2.0)
        min_q, flat, very_flat, nonpositive = float("inf"), 0, 0, 0
        for _ in range(m):
            a, b, c, d = (pts[int(t) - 1] for t in f.readline().split()[:4])
            u = (b[0] - a[0], b[1] - a[1], b[2] - a[2])
            v = (c[0] - a[0], c[1] - a[1], c[2] - a[2])
            w = (d[0] - a[0], d[1] - a[1], d[2] - a[2])
            det = (u[0] * (v[1] * w[2] - v[2] * w[1]) - u[1] * (v[0] * w[2] - v[2] * w[0])
                   + u[2] * (v[0] * w[1] - v[1] * w[0]))
            l2 = 0.0
            for p, q in ((a, b), (a, c), (a, d), (b, c), (b, d), (c, d)):
                l2 = max(l2, (p[0] - q[0]) ** 2 + (p[1] - q[1]) ** 2 + (p[2] - q[2]) ** 2)
            shape = k * abs(det) / 6.0 / (l2 ** 1.5) if l2 > 0 else 0.0
            min_q = min(min_q, shape)
            flat += shape < 1e-3
            very_flat += shape < 1e-8
            nonpositive += det == 0.0
    print("elements %d min_q %.3g flat %d (q < 1e-3) very_flat %d (q < 1e-8) zero_volume %d"
          % (m, min_q if m else 0.0, flat, very_flat, nonpositive))
    return 1 if flat else 0


if __name__ == "__main__":
    if len(sys.argv) != 2:
        print(__doc__)
        sys.exit(2)
    sys.exit(main(sys.argv[1]))
