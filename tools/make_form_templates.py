#!/usr/bin/env python3
"""Writes the outlines of the Form ruler's three French-curve templates.

Each outline is a centripetal Catmull-Rom spline through a hand-placed ring of control points,
sampled finely, resampled by arc length at a gently varying spacing (so the points are unevenly
spaced), then scaled so that x spans exactly -0.5 ... 0.5 and y exactly -Y ... Y, and rounded to
multiples of 0.0001. Every contour ends with its first point twice. A cut-out is a smooth blob
scaled onto its box and checked to lie inside the outer contour.

Run from the repository root: python3 tools/make_form_templates.py (writes src/overlay/forms/).
"""
import math
import os

UNIT = 10000  # coordinates are whole multiples of 1 / UNIT


def catmull_rom_ring(points, per_segment=400):
    n = len(points)
    out = []
    for i in range(n):
        p0, p1, p2, p3 = points[i - 1], points[i], points[(i + 1) % n], points[(i + 2) % n]

        def knot(t, a, b):
            return t + math.dist(a, b) ** 0.5

        t0 = 0.0
        t1 = knot(t0, p0, p1)
        t2 = knot(t1, p1, p2)
        t3 = knot(t2, p2, p3)
        for k in range(per_segment):
            t = t1 + (t2 - t1) * k / per_segment

            def lerp(a, b, ta, tb):
                wa, wb = (tb - t) / (tb - ta), (t - ta) / (tb - ta)
                return (wa * a[0] + wb * b[0], wa * a[1] + wb * b[1])

            a1, a2, a3 = lerp(p0, p1, t0, t1), lerp(p1, p2, t1, t2), lerp(p2, p3, t2, t3)
            b1, b2 = lerp(a1, a2, t0, t2), lerp(a2, a3, t1, t3)
            out.append(lerp(b1, b2, t1, t2))
    return out


def blob(rx, ry, wobble, samples=8000):
    pts = []
    for k in range(samples):
        th = 2 * math.pi * k / samples
        r = 1 + wobble[0] * math.cos(2 * th + wobble[1]) + wobble[2] * math.cos(3 * th + wobble[3])
        pts.append((rx * r * math.cos(th), ry * r * math.sin(th)))
    return pts


def resample(dense, count, unevenness, phase):
    """count - 2 distinct points along the closed curve, spaced by a varying arc-length step."""
    ring = dense + [dense[0]]
    cumulative = [0.0]
    for a, b in zip(ring, ring[1:]):
        cumulative.append(cumulative[-1] + math.dist(a, b))
    total = cumulative[-1]
    m = count - 2
    out, j = [], 0
    for i in range(m):
        u = i / m
        # A monotonic warp: steps vary by up to the given factor around the mean.
        w = u + unevenness * (math.sin(2 * math.pi * (3 * u + phase)) - math.sin(2 * math.pi * phase)) / (2 * math.pi * 3)
        s = min(w * total, total)
        while j + 2 < len(cumulative) and cumulative[j + 1] < s:
            j += 1
        f = (s - cumulative[j]) / (cumulative[j + 1] - cumulative[j])
        a, b = ring[j], ring[j + 1]
        out.append((a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1])))
    return out


def fit(points, x0, x1, y0, y1):
    """Scaled so that the extreme points land exactly on the box, in whole units."""
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    lx, hx, ly, hy = min(xs), max(xs), min(ys), max(ys)
    X0, X1, Y0, Y1 = (round(v * UNIT) for v in (x0, x1, y0, y1))
    out = []
    for x, y in points:
        ix = X0 + round((x - lx) / (hx - lx) * (X1 - X0))
        iy = Y0 + round((y - ly) / (hy - ly) * (Y1 - Y0))
        out.append((ix, iy))
    return out


def closed(points):
    return points + [points[0], points[0]]


def inside(p, polygon):
    x, y = p
    hit = False
    for (ax, ay), (bx, by) in zip(polygon, polygon[1:] + polygon[:1]):
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            hit = not hit
    return hit


def largest_step(contour):
    return max(math.dist(a, b) for a, b in zip(contour, contour[1:])) / UNIT


FORMS = {
    "one": {
        "height": 0.2659,
        "outer": (837, [(-0.5, -0.04), (-0.45, 0.08), (-0.33, 0.17), (-0.18, 0.24), (-0.1, 0.266), (0.0, 0.24),
                        (0.08, 0.15), (0.2, 0.09), (0.35, 0.08), (0.45, 0.06), (0.5, -0.01), (0.44, -0.1),
                        (0.32, -0.2), (0.15, -0.266), (0.0, -0.24), (-0.12, -0.17), (-0.25, -0.12), (-0.4, -0.11)],
                  0.55, 0.1),
        "inner": None,
    },
    "two": {
        "height": 0.1512,
        "outer": (482, [(-0.5, 0.0), (-0.42, 0.04), (-0.3, 0.06), (-0.15, 0.07), (0.0, 0.09), (0.12, 0.13),
                        (0.25, 0.151), (0.38, 0.14), (0.47, 0.09), (0.5, 0.0), (0.47, -0.09), (0.38, -0.145),
                        (0.25, -0.151), (0.12, -0.12), (0.0, -0.06), (-0.15, -0.03), (-0.3, -0.025), (-0.42, -0.03)],
                  0.5, 0.3),
        "inner": (122, (0.1967, 0.3942, -0.0820, 0.0759), (0.08, 0.4, 0.05, 1.1), 0.4, 0.7),
    },
    "three": {
        "height": 0.2455,
        "outer": (503, [(-0.5, 0.0), (-0.46, 0.12), (-0.35, 0.2), (-0.2, 0.23), (-0.05, 0.245), (0.1, 0.24),
                        (0.22, 0.2), (0.33, 0.17), (0.42, 0.16), (0.5, 0.13), (0.46, 0.02), (0.35, -0.08),
                        (0.22, -0.2), (0.1, -0.245), (-0.05, -0.2), (-0.15, -0.1), (-0.3, -0.07), (-0.45, -0.06)],
                  0.5, 0.6),
        "inner": (218, (-0.3891, 0.1146, -0.0146, 0.1370), (0.06, 0.9, 0.04, 0.2), 0.45, 0.2),
    },
}


def main():
    folder = os.path.join("src", "overlay", "forms")
    os.makedirs(folder, exist_ok=True)
    for name, form in FORMS.items():
        count, ring, unevenness, phase = form["outer"]
        height = form["height"]
        outer = closed(fit(resample(catmull_rom_ring(ring), count, unevenness, phase), -0.5, 0.5, -height, height))
        contours = [("outer", outer)]
        if form["inner"]:
            count, box, wobble, unevenness, phase = form["inner"]
            inner = closed(fit(resample(blob(1.0, 1.0, wobble), count, unevenness, phase), *box))
            assert all(inside(p, outer[:-2]) for p in inner), name + ": the cut-out leaves the outline"
            contours.append(("inner", inner))
        for part, contour in contours:
            assert len(set(contour[:-2])) == len(contour) - 2, name + ": repeated points"
            with open(os.path.join(folder, f"{name}_{part}.inc"), "w") as f:
                f.write(f"// Form {name}, {part} contour: {len(contour)} points (x, y) in template units.\n")
                f.write("// Written by tools/make_form_templates.py.\n")
                for x, y in contour:
                    f.write(f"{{{x / UNIT:.4f}, {y / UNIT:.4f}}},\n")
            print(f"{name} {part}: {len(contour)} points, largest step {largest_step(contour):.4f}")


if __name__ == "__main__":
    main()
