#!/usr/bin/env python3
"""Writes the outlines of the Form ruler's three French-curve templates (src/overlay/forms/).

Each contour is a centripetal Catmull-Rom spline through a hand-placed ring of nodes. The ring
starts with the contour's first points and holds its extreme points as nodes, so that the spline
passes through them exactly; those "anchor" nodes are kept as points of the contour, the other
nodes only shape the curve. Between anchors the curve is sampled at a step that varies smoothly
along the outline (the points are unevenly spaced), so that the contour gets exactly its count of
points; one step, after an anchor marked for it, is made exactly the largest step of the form.
Coordinates are whole multiples of 0.0001; every contour ends with its first point twice.

The script checks what the templates promise: the counts, the first points, the extreme points and
the bounds (x exactly -0.5 ... 0.5, y symmetric), the cut-out's box, the largest step, no contour
crossing itself and every cut-out point inside its outer contour.

Run from the repository root: python3 tools/make_form_templates.py
"""
import math
import os

UNIT = 10000  # coordinates are whole multiples of 1 / UNIT


def spline(nodes, per_segment=600):
    """The closed centripetal Catmull-Rom curve through the nodes, densely sampled; answers the
    samples and, for each node, the index of its sample."""
    n = len(nodes)
    out, index = [], []
    for i in range(n):
        p0, p1, p2, p3 = nodes[i - 1], nodes[i], nodes[(i + 1) % n], nodes[(i + 2) % n]

        def knot(t, a, b):
            return t + max(math.dist(a, b), 1e-12) ** 0.5

        t0 = 0.0
        t1 = knot(t0, p0, p1)
        t2 = knot(t1, p1, p2)
        t3 = knot(t2, p2, p3)
        index.append(len(out))
        for k in range(per_segment):
            t = t1 + (t2 - t1) * k / per_segment

            def lerp(a, b, ta, tb):
                wa, wb = (tb - t) / (tb - ta), (t - ta) / (tb - ta)
                return (wa * a[0] + wb * b[0], wa * a[1] + wb * b[1])

            a1, a2, a3 = lerp(p0, p1, t0, t1), lerp(p1, p2, t1, t2), lerp(p2, p3, t2, t3)
            b1, b2 = lerp(a1, a2, t0, t2), lerp(a2, a3, t1, t3)
            out.append(lerp(b1, b2, t1, t2))
    return out, index


def arc_lengths(points):
    s = [0.0]
    for a, b in zip(points, points[1:]):
        s.append(s[-1] + math.dist(a, b))
    return s


def point_at(points, s, length):
    """The point at arc length `length` along the polyline with cumulative lengths `s`."""
    lo, hi = 0, len(s) - 1
    while hi - lo > 1:
        mid = (lo + hi) // 2
        if s[mid] <= length:
            lo = mid
        else:
            hi = mid
    f = 0.0 if s[hi] == s[lo] else (length - s[lo]) / (s[hi] - s[lo])
    a, b = points[lo], points[hi]
    return (a[0] + f * (b[0] - a[0]), a[1] + f * (b[1] - a[1]))


def snap(p):
    return (round(p[0] * UNIT), round(p[1] * UNIT))


def contour(spec):
    """Distinct points (whole units) of one contour, first point first."""
    nodes = [(x, y) for x, y, *_ in spec["nodes"]]
    marks = [m[0] if m else "" for _, _, *m in spec["nodes"]]
    dense, index = spline(nodes)
    dense.append(dense[0])
    s = arc_lengths(dense)
    anchors = [i for i, m in enumerate(marks) if m]
    assert anchors[0] == 0, "the ring starts with an anchor"
    total = s[-1]
    period, depth, phase = spec["density"]

    def density(length):  # points per unit of length, varying along the outline
        return 1 + depth * math.sin(2 * math.pi * (period * length / total + phase))

    # Steps per piece between anchors: pieces marked "1" take one step; the rest share the count.
    pieces = []
    for k, a in enumerate(anchors):
        b = anchors[(k + 1) % len(anchors)]
        start, end = s[index[a]], s[index[b]] if b != 0 else total
        pieces.append((a, start, end))
    fixed = {k: 1 for k, (a, _, _) in enumerate(pieces) if marks[a] == "1"}
    steps_wanted = spec["count"] - 2

    def weight(start, end, n=200):
        return sum(density(start + (end - start) * (j + 0.5) / n) for j in range(n)) * (end - start) / n

    weights = {k: weight(st, en) for k, (a, st, en) in enumerate(pieces) if k not in fixed}
    free = steps_wanted - sum(fixed.values())
    scale = free / sum(weights.values())
    counts = dict(fixed)
    exact = {k: w * scale for k, w in weights.items()}
    for k, v in exact.items():
        counts[k] = max(1, int(v))
    # Hand the remainder to the pieces whose share was rounded down most.
    for k in sorted(exact, key=lambda k: exact[k] - int(exact[k]), reverse=True)[: steps_wanted - sum(counts.values())]:
        counts[k] += 1
    assert sum(counts.values()) == steps_wanted

    out = []
    for k, (a, start, end) in enumerate(pieces):
        n = counts[k]
        positions = []
        if marks[a] == "max":
            # The first step is the form's largest: a chord of exactly that length.
            target = spec["largest"]
            lo, hi = start, end
            for _ in range(60):
                mid = (lo + hi) / 2
                if math.dist(point_at(dense, s, mid), nodes[a]) < target:
                    lo = mid
                else:
                    hi = mid
            positions = [start, hi] + [hi + (end - hi) * j / (n - 1) for j in range(1, n - 1)]
        else:
            # Equal shares of the density integral.
            grid = [start + (end - start) * j / 400 for j in range(401)]
            integral = [0.0]
            for u, v in zip(grid, grid[1:]):
                integral.append(integral[-1] + density((u + v) / 2) * (v - u))
            positions = [start]
            for j in range(1, n):
                goal = integral[-1] * j / n
                m = next(i for i in range(len(integral)) if integral[i] >= goal)
                f = (goal - integral[m - 1]) / (integral[m] - integral[m - 1])
                positions.append(grid[m - 1] + f * (grid[m] - grid[m - 1]))
        for j, length in enumerate(positions):
            out.append(nodes[a] if j == 0 else point_at(dense, s, length))
    points = [snap(p) for p in out]
    if "largest" in spec:
        # Rounding moves the long step's far end by up to half a unit: choose the neighbour that
        # keeps its length.
        k = next(i for i, (a, *_rest) in enumerate(pieces) if marks[a] == "max")
        at = sum(counts[j] for j in range(k))
        start, far = points[at], points[at + 1]
        best = min(((far[0] + dx, far[1] + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)),
                   key=lambda q: abs(math.dist(start, q) / UNIT - spec["largest"]))
        points[at + 1] = best
    return points


def clamp_to_box(points, box, keep):
    """Points beyond the box (the spline's overshoot near an extreme) are pulled one unit inside;
    the anchors in `keep` stay."""
    x0, x1, y0, y1 = (round(v * UNIT) for v in box)
    out = []
    for p in points:
        if p in keep:
            out.append(p)
            continue
        x = min(max(p[0], x0 + 1), x1 - 1) if not (x0 < p[0] < x1) else p[0]
        y = min(max(p[1], y0 + 1), y1 - 1) if not (y0 < p[1] < y1) else p[1]
        out.append((x, y))
    return out


def crosses(a, b, c, d):
    def orient(p, q, r):
        v = (q[0] - p[0]) * (r[1] - p[1]) - (q[1] - p[1]) * (r[0] - p[0])
        return (v > 0) - (v < 0)

    return orient(a, b, c) * orient(a, b, d) < 0 and orient(c, d, a) * orient(c, d, b) < 0


def self_crossing(points):
    ring = points + [points[0]]
    segments = list(zip(ring, ring[1:]))
    n = len(segments)
    for i in range(n):
        for j in range(i + 2, n):
            if i == 0 and j == n - 1:
                continue
            if crosses(*segments[i], *segments[j]):
                return i, j
    return None


def inside(p, polygon):
    x, y = p
    hit = False
    for (ax, ay), (bx, by) in zip(polygon, polygon[1:] + polygon[:1]):
        if (ay > y) != (by > y) and x < ax + (y - ay) * (bx - ax) / (by - ay):
            hit = not hit
    return hit


def largest_step(points):
    ring = points + [points[0]]
    return max(math.dist(a, b) for a, b in zip(ring, ring[1:])) / UNIT


# Nodes: (x, y) shape the curve; (x, y, "a") is an anchor kept as a point; "1" an anchor followed
# by exactly one step (the given first points); "max" an anchor followed by the largest step.
FORMS = {
    "one": {
        "height": 0.2659,
        "extremes": [(-0.5, -0.0436), (0.5, -0.0138), (0.1508, -0.2659), (-0.0991, 0.2659)],
        "outer": {
            "count": 837, "largest": 0.0146, "density": (5, 0.45, 0.1),
            "nodes": [(-0.1922, 0.0628, "1"), (-0.1981, 0.0629, "1"), (-0.2040, 0.0628, "a"),
                      (-0.28, 0.060), (-0.36, 0.050), (-0.43, 0.030), (-0.485, -0.004),
                      (-0.5, -0.0436, "a"), (-0.485, -0.083), (-0.455, -0.100), (-0.40, -0.108, "max"),
                      (-0.30, -0.118), (-0.20, -0.136), (-0.10, -0.175), (0.00, -0.225), (0.07, -0.258),
                      (0.1508, -0.2659, "a"), (0.23, -0.258), (0.31, -0.222), (0.38, -0.17), (0.44, -0.11),
                      (0.487, -0.055), (0.5, -0.0138, "a"), (0.487, 0.027), (0.45, 0.075), (0.36, 0.12),
                      (0.24, 0.165), (0.12, 0.21), (-0.03, 0.258), (-0.0991, 0.2659, "a"), (-0.15, 0.258),
                      (-0.172, 0.232), (-0.177, 0.19), (-0.173, 0.15), (-0.169, 0.11), (-0.174, 0.08)],
        },
        "inner": None,
    },
    "two": {
        "height": 0.1512,
        "extremes": [(-0.5, -0.09), (0.5, 0.0), (-0.05, -0.1512), (-0.05, 0.1512)],
        "outer": {
            "count": 482, "largest": 0.0300, "density": (4, 0.4, 0.3),
            "nodes": [(-0.0485, -0.0007, "1"), (-0.0481, -0.0004, "1"), (-0.0476, 0.0, "a"), (-0.0462, 0.006),
                      (-0.052, 0.0125), (-0.075, 0.021), (-0.15, 0.035), (-0.30, 0.052), (-0.42, 0.072),
                      (-0.488, 0.098), (-0.493, 0.125), (-0.46, 0.142), (-0.38, 0.148), (-0.25, 0.1505),
                      (-0.05, 0.1512, "a"), (0.15, 0.1505, "max"), (0.33, 0.135), (0.45, 0.10), (0.49, 0.05),
                      (0.5, 0.0, "a"), (0.49, -0.05), (0.45, -0.10), (0.33, -0.135), (0.15, -0.1505),
                      (-0.05, -0.1512, "a"), (-0.25, -0.1505), (-0.40, -0.14), (-0.48, -0.122),
                      (-0.5, -0.09, "a"), (-0.49, -0.064), (-0.42, -0.052), (-0.30, -0.038), (-0.15, -0.021),
                      (-0.075, -0.010), (-0.054, -0.0035)],
        },
        "inner": {
            "box": (0.1967, 0.3942, -0.0820, 0.0759), "count": 122, "density": (2, 0.35, 0.2),
            "extremes": [(0.1967, -0.0400), (0.3942, 0.0400), (0.2035, -0.0820), (0.3820, 0.0759)],
            "nodes": [(0.2092, -0.0815, "1"), (0.2169, -0.0801, "a"), (0.26, -0.068), (0.31, -0.046),
                      (0.36, -0.016), (0.387, 0.012), (0.3942, 0.0400, "a"), (0.391, 0.064),
                      (0.3820, 0.0759, "a"), (0.36, 0.073), (0.31, 0.055), (0.26, 0.030), (0.214, 0.000),
                      (0.1967, -0.0400, "a"), (0.1985, -0.070), (0.2035, -0.0820, "a")],
        },
    },
    "three": {
        "height": 0.2455,
        "extremes": [(-0.5, -0.0253), (0.5, 0.1391), (0.1814, -0.2455), (0.0425, 0.2455)],
        "outer": {
            "count": 503, "largest": 0.0311, "density": (4, 0.4, 0.6),
            "nodes": [(-0.3280, -0.1889, "1"), (-0.3408, -0.1903, "a"), (-0.40, -0.185), (-0.45, -0.152),
                      (-0.488, -0.09), (-0.5, -0.0253, "a"), (-0.488, 0.04), (-0.465, 0.10), (-0.43, 0.155),
                      (-0.37, 0.198), (-0.28, 0.225, "max"), (-0.15, 0.240), (-0.06, 0.2445),
                      (0.0425, 0.2455, "a"), (0.14, 0.2445), (0.26, 0.232), (0.36, 0.214), (0.44, 0.19),
                      (0.488, 0.165), (0.5, 0.1391, "a"), (0.488, 0.113), (0.46, 0.07), (0.42, 0.02),
                      (0.35, -0.06), (0.28, -0.15), (0.235, -0.225), (0.1814, -0.2455, "a"), (0.12, -0.238),
                      (0.05, -0.225), (-0.05, -0.21), (-0.15, -0.20), (-0.24, -0.193)],
        },
        "inner": {
            "box": (-0.3891, 0.1146, -0.0146, 0.1370), "count": 218, "density": (3, 0.35, 0.0),
            "extremes": [(-0.3891, 0.0150), (0.1146, 0.0760), (-0.3740, -0.0146), (-0.0600, 0.1370)],
            "nodes": [(-0.3582, 0.0079, "1"), (-0.3573, 0.0088, "a"), (-0.33, 0.028), (-0.25, 0.048),
                      (-0.15, 0.058), (-0.05, 0.056), (0.05, 0.048), (0.100, 0.055), (0.1146, 0.0760, "a"),
                      (0.105, 0.099), (0.06, 0.113), (-0.0600, 0.1370, "a"), (-0.20, 0.126), (-0.30, 0.106),
                      (-0.362, 0.078), (-0.385, 0.045), (-0.3891, 0.0150, "a"), (-0.384, -0.006),
                      (-0.3740, -0.0146, "a"), (-0.364, -0.004)],
        },
    },
}


def check(name, part, points, spec, box, extremes):
    assert len(points) == spec["count"] - 2, f"{name} {part}: {len(points)} points"
    assert len(set(points)) == len(points), f"{name} {part}: repeated points"
    given = [snap(n[:2]) for n in spec["nodes"] if len(n) > 2 and n[2] == "1"]
    assert points[: len(given)] == given, f"{name} {part}: first points"
    x0, x1, y0, y1 = (round(v * UNIT) for v in box)
    xs, ys = [p[0] for p in points], [p[1] for p in points]
    assert (min(xs), max(xs), min(ys), max(ys)) == (x0, x1, y0, y1), f"{name} {part}: bounds"
    for e in extremes:
        assert snap(e) in points, f"{name} {part}: extreme {e}"
    crossing = self_crossing(points)
    assert crossing is None, f"{name} {part}: crosses itself at {crossing}"


def main():
    folder = os.path.join("src", "overlay", "forms")
    os.makedirs(folder, exist_ok=True)
    for name, form in FORMS.items():
        h = form["height"]
        outer_box = (-0.5, 0.5, -h, h)
        spec = form["outer"]
        keep = {snap(n[:2]) for n in spec["nodes"] if len(n) > 2}
        outer = clamp_to_box(contour(spec), outer_box, keep)
        check(name, "outer", outer, spec, outer_box, form["extremes"])
        contours = [("outer", outer)]
        steps = [largest_step(outer)]
        if form["inner"]:
            inner_spec = form["inner"]
            keep = {snap(n[:2]) for n in inner_spec["nodes"] if len(n) > 2}
            inner = clamp_to_box(contour(inner_spec), inner_spec["box"], keep)
            check(name, "inner", inner, inner_spec, inner_spec["box"], inner_spec["extremes"])
            assert all(inside(p, outer) for p in inner), name + ": the cut-out leaves the outline"
            contours.append(("inner", inner))
            steps.append(largest_step(inner))
        assert round(max(steps), 4) == spec["largest"] and steps[0] == max(steps), f"{name}: largest step {steps}"
        for part, points in contours:
            ring = points + [points[0], points[0]]
            with open(os.path.join(folder, f"{name}_{part}.inc"), "w") as f:
                f.write(f"// Form {name}, {part} contour: {len(ring)} points (x, y) in template units.\n")
                f.write("// Written by tools/make_form_templates.py.\n")
                for x, y in ring:
                    f.write(f"{{{x / UNIT:.4f}, {y / UNIT:.4f}}},\n")
            print(f"{name} {part}: {len(ring)} points, largest step {largest_step(points):.5f}")


if __name__ == "__main__":
    main()
