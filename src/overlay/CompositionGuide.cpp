/*
 * Turns a guide kind and variant into line segments fitted to a rectangle and strokes them in the
 * frame colour. drawCompositionGuide reads the variant, transform and colour from the view's
 * settings and calls compositionSegments, which sets up a Layout and lets baseList pick the
 * builder for the kind. Builders append to the Layout's segment list in absolute coordinates with
 * y growing upwards; curves become short chords. Rotatable guides then pass through
 * transformedSegments, while the others ignore the stored flips and rotation. The remaining
 * functions describe the same kind and variant numbers by title, section, rotatability and aspect
 * ratio, so a new kind has to be entered in several places.
 */
#include "overlay/CompositionGuide.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "overlay/OverlayView.h"
#include "platform/ui/GraphicsContext.h"

namespace nw {

using platform::Point;
using platform::Rect;

namespace {

// The constants as the guides were designed with them; the phi-grid variants use the short decimal
// literals 0.618 and 0.382 on purpose, next to grid lines at the full-precision cuts.
constexpr double kPhi = 1.618033988749895;
constexpr double kInversePhi = 0.6180339887498948;
constexpr double kOneMinusInversePhi = 0.3819660112501052;
constexpr double kPhiSquared = 2.618033988749895;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kOnePlusSqrt2 = 2.414213562373095;
constexpr double kTan30 = 0.5773502691896258;
// The reciprocal of kTan30: a 30-degree line runs this far sideways for each unit it climbs.
constexpr double kSqrt3 = 1.7320508075688772;
constexpr double kPi = std::numbers::pi;

// The position of a title is the variant number the builders receive, so reordering titles changes
// which drawing a name stands for. For kind 16, index 1 is the root-3 title and rootRectangles
// draws 1 + 2 = 3 strips for it.
struct VariantRow {
    std::int64_t kind;
    std::vector<std::string> titles;
};

const std::vector<VariantRow>& variantTable() {
    static const std::vector<VariantRow> rows = {
        {3,
         {"Grid only", "0.382 a", "0.382 c", "0.618 a", "0.618 c", "Fan 0\u2013\u03C6\u20131", "Rhombus", "Rhombus b",
          "0.382\u20130.618", "Bracket 0.382", "Bracket 0.618"}},
        {7, {"Standard", "Centered", "Diag + Center"}},
        {14, {"4-Diag", "2-Diag Horiz", "2-Diag Vert"}},
        {15, {"8\u00D78 + Diagonals", "8\u00D78 (3+5)"}},
        {16, {"\u221A2", "\u221A3", "\u221A4", "\u221A5"}},
        {17, {"Silver \u221A2", "2nd Silver", "2nd Golden"}},
        {19, {"HD 93 / 90", "SD 90 / 80", "Center cut 4:3"}},
    };
    return rows;
}

// Builds a guide's segments in the layout rectangle G: normalised points (u, v) map to
// (l + u w, b + v h); absolute points are taken as they are.
class Layout {
public:
    explicit Layout(const Rect& g, std::optional<Rect> shown = std::nullopt)
        : l(g.minX()), b(g.minY()), w(g.width()), h(g.height()), r(l + w), t(b + h), cx(l + w / 2), cy(b + h / 2),
          visible(shown) {}

    Point at(double u, double v) const { return {l + u * w, b + v * h}; }
    void line(double u0, double v0, double u1, double v1) { add(at(u0, v0), at(u1, v1)); }
    void add(Point from, Point to) { segments.push_back({from, to}); }
    // Counter-clockwise from the minimum corner, absolute coordinates.
    void outline(double x1, double y1, double x2, double y2) {
        add({x1, y1}, {x2, y1});
        add({x2, y1}, {x2, y2});
        add({x2, y2}, {x1, y2});
        add({x1, y2}, {x1, y1});
    }
    // The outline of [m, 1 - m] x [m, 1 - m] in normalised coordinates: the rectangle shrunk by m
    // of its width left and right and m of its height top and bottom.
    void inset(double m) {
        const Point low = at(m, m), high = at(1 - m, 1 - m);
        outline(low.x, low.y, high.x, high.y);
    }

    // Members are initialised in declaration order, and r, t, cx and cy are computed from l, b, w
    // and h. Moving any of the four ahead of its sources would make it read an uninitialised
    // value.
    const double l, b, w, h, r, t, cx, cy;
    // The area that shows, when only the lines crossing it are wanted.
    const std::optional<Rect> visible;
    // Absolute coordinates. Left non-const, unlike the other members, because builders append to
    // it and compositionSegments moves it out at the end.
    GuideSegments segments;
};

// A guide built on a reference rectangle [0, R] x [0, 1] stretched onto G.
struct Reference {
    // Dividing x by the ratio puts x = ratio on the right edge whatever the shape of G. Squares
    // and circles therefore keep their proportions only when G has that aspect ratio; otherwise
    // they are stretched along with it. The Layout is held by reference and must outlive this
    // object.
    const Layout& g;
    double ratio;
    Point at(double x, double y) const { return g.at(x / ratio, y); }
};

// `count` segments clockwise through `sweep` radians from `start`, in reference coordinates.
void addArc(Layout& out, const Reference& ref, Point centre, double radius, double start, double sweep, int count) {
    Point previous = ref.at(centre.x + radius * std::cos(start), centre.y + radius * std::sin(start));
    for (int j = 1; j <= count; ++j) {
        // Subtracting from the start angle is what makes the arc clockwise. The angle is worked
        // out afresh from j instead of being accumulated, so the last point lands on start - sweep
        // without drift.
        const double theta = start - j * sweep / count;
        const Point next = ref.at(centre.x + radius * std::cos(theta), centre.y + radius * std::sin(theta));
        out.add(previous, next);
        previous = next;
    }
}

void addSquareOutline(Layout& out, const Reference& ref, const SquareRecord& q) {
    const Point p0 = ref.at(q.x0, q.y0), p1 = ref.at(q.x0 + q.s, q.y0);
    const Point p2 = ref.at(q.x0 + q.s, q.y0 + q.s), p3 = ref.at(q.x0, q.y0 + q.s);
    out.add(p0, p1);
    out.add(p1, p2);
    out.add(p2, p3);
    out.add(p3, p0);
}

// The quarter arc turning clockwise around the pivot's corner of the square.
void addQuarterArc(Layout& out, const Reference& ref, const SquareRecord& q, int count) {
    // The arc's centre as a corner of the square, in fractions of its side, and the angle at which
    // the arc begins.
    struct Pivot {
        double dx, dy, start;
    };
    // Indexed by SquareRecord::pivot. Pivot 0 centres on the lower right corner and runs from the
    // lower left to the upper right corner; pivot 1 centres on the lower left and runs from the
    // upper left to the lower right. When pivots follow one another, each arc starts where the
    // previous one ended, which makes the spiral continuous.
    static constexpr Pivot pivots[] = {{1, 0, kPi}, {0, 0, kPi / 2}, {0, 1, 0}, {1, 1, -kPi / 2}};
    // The mask keeps the index within the four entries.
    const Pivot& p = pivots[q.pivot & 3];
    addArc(out, ref, {q.x0 + p.dx * q.s, q.y0 + p.dy * q.s}, q.s, p.start, kPi / 2, count);
}

void phiGrid(Layout& g, std::int64_t variant) {
    g.line(kInversePhi, 0, kInversePhi, 1);
    g.line(kOneMinusInversePhi, 0, kOneMinusInversePhi, 1);
    g.line(0, kInversePhi, 1, kInversePhi);
    g.line(0, kOneMinusInversePhi, 1, kOneMinusInversePhi);
    // Each added line as (u0, v0, u1, v1).
    using Lines = std::vector<std::array<double, 4>>;
    // Indexed by variant; the empty first entry stands for the plain grid and keeps the numbering
    // aligned with the titles in variantTable.
    static const Lines added[] = {
        {},
        {{0, 0, 1, 1}, {0.618, 1, 1, 0}, {0, 1, 0.382, 0}},
        {{0, 0, 1, 1}, {0, 1, 1, 0.618}, {0, 0.382, 1, 0}},
        {{0, 0, 1, 1}, {0.382, 1, 1, 0}, {0, 1, 0.618, 0}},
        {{0, 0, 1, 1}, {0, 1, 1, 0.382}, {0, 0.618, 1, 0}},
        {{0.382, 0, 0, 1}, {0, 1, 1, 0}, {1, 0, 0.618, 1}, {0.382, 1, 0, 0}, {0, 0, 1, 1}, {1, 1, 0.618, 0}},
        {{0.382, 1, 1, 0.618}, {1, 0.618, 0.618, 0}, {0.618, 0, 0, 0.382}, {0, 0.382, 0.382, 1}},
        {{0.618, 1, 1, 0.618}, {1, 0.382, 0.618, 0}, {0.382, 0, 0, 0.382}, {0, 0.618, 0.382, 1}},
        {{0.382, 1, 1, 0.382}, {1, 0.618, 0.382, 0}, {0, 0.618, 0.618, 0}, {0.618, 1, 0, 0.382}},
        {{0, 1, 1, 0.618}, {1, 1, 0.618, 0}, {1, 0, 0, 0.382}, {0, 0, 0.382, 1}},
        {{0, 1, 1, 0.382}, {0, 0.618, 1, 0}, {1, 1, 0.382, 0}, {0.618, 1, 0, 0}},
    };
    // Variant 0 and any unknown number stop at the plain grid. The test must come before the
    // lookup, which is unchecked; raise the upper limit together with the table.
    if (variant < 1 || variant > 10) return;
    for (const auto& [u0, v0, u1, v1] : added[variant]) g.line(u0, v0, u1, v1);
}

void medianDiagonals(Layout& g, std::int64_t variant) {
    g.line(0.5, 0, 0.5, 1);
    g.line(0, 0.5, 1, 0.5);
    // Variant 1 joins the corners to the midpoints of the top and bottom edges, variant 2 to the
    // midpoints of the left and right edges. Any other value draws both sets, eight lines.
    if (variant == 1) {
        g.line(1, 1, 0.5, 0);
        g.line(0.5, 1, 1, 0);
        g.line(0.5, 1, 0, 0);
        g.line(0, 1, 0.5, 0);
    } else if (variant == 2) {
        g.line(1, 1, 0, 0.5);
        g.line(0, 1, 1, 0.5);
        g.line(1, 0.5, 0, 0);
        g.line(0, 0.5, 1, 0);
    } else {
        g.line(1, 1, 0, 0.5);
        g.line(0, 0.5, 1, 0);
        g.line(0, 1, 1, 0.5);
        g.line(1, 0.5, 0, 0);
        g.line(0, 1, 0.5, 0);
        g.line(0.5, 0, 1, 1);
        g.line(0, 0, 0.5, 1);
        g.line(0.5, 1, 1, 0);
    }
}

void gridOfEight(Layout& g, std::int64_t variant) {
    for (int i = 1; i <= 7; ++i) {
        g.line(0, i / 8.0, 1, i / 8.0);
        g.line(i / 8.0, 0, i / 8.0, 1);
    }
    if (variant == 1) return;
    for (int i = 1; i <= 4; ++i) {
        // Crosses the two diagonals of a full-height column a quarter wide: i = 1 covers u from 0
        // to 0.25, i = 4 covers 0.75 to 1.
        const double u = i / 4.0, previous = (i - 1) / 4.0;
        g.line(u, 0, previous, 1);
        g.line(u, 1, previous, 0);
    }
}

void rootRectangles(Layout& g, std::int64_t variant) {
    // Variants 0 to 3 give 2 to 5 strips; anything else falls back to 2.
    const int n = variant >= 0 && variant <= 3 ? static_cast<int>(variant) + 2 : 2;
    for (int i = 1; i < n; ++i) g.line(static_cast<double>(i) / n, 0, static_cast<double>(i) / n, 1);
    g.line(0, 0, 1, 1);
    g.line(0, 1, 1, 0);
    // The falling diagonal of each strip. In a rectangle of ratio root n a strip is 1/root n wide,
    // so its diagonal (1/root n, -1) is perpendicular to the main rising diagonal (root n, 1):
    // their dot product is 1 - 1 = 0.
    for (int i = 0; i < n; ++i) g.line(static_cast<double>(i) / n, 1, static_cast<double>(i + 1) / n, 0);
}

void safeAreas(Layout& g, std::int64_t variant) {
    if (variant == 1) {
        // inset takes the margin on one side, so the share left over is halved: 90 percent leaves
        // 0.05 at each edge.
        g.inset((1 - 0.90) / 2);
        g.inset((1 - 0.80) / 2);
    } else if (variant == 2) {
        g.inset((1 - 0.93) / 2);
        const double c = std::min(g.h * 4 / 3, g.w);
        const double x1 = g.l + (g.w - c) / 2;
        g.add({x1, g.b}, {x1, g.t});
        g.add({x1 + c, g.b}, {x1 + c, g.t});
    } else {
        g.inset((1 - 0.93) / 2);
        g.inset((1 - 0.90) / 2);
    }
}

// Kinds 5 and 10: the diagonals and the perpendiculars from the corners onto them.
void armature(Layout& g, bool full) {
    // The squared length of the diagonal. Projecting a corner onto a diagonal gives a fraction of
    // its length: h²/d for the upper left corner, w²/d for the lower right. For 4 x 3 these are
    // 9/25 = 0.36 and 16/25 = 0.64, and they add up to 1, which is why the feet on the other
    // diagonal are (t1, t2) and (t2, t1).
    const double d = g.w * g.w + g.h * g.h;
    // Written as a negation so that NaN is turned away along with an empty rectangle; dividing by
    // d would otherwise fail.
    if (!(d > 0)) return;
    const double t1 = g.h * g.h / d, t2 = g.w * g.w / d;
    g.line(0, 0, 1, 1);
    g.line(0, 1, 1, 0);
    g.line(0, 1, t1, t1);
    g.line(1, 0, t2, t2);
    if (!full) return;
    g.line(0, 0, t1, t2);
    g.line(1, 1, t2, t1);
}

void diagonalMethod(Layout& g) {
    // Absolute offsets, equal in x and y, keep the lines at 45 degrees in any rectangle;
    // normalised ones would follow its aspect ratio. Each line ends when it has crossed the
    // shorter side.
    const double m = std::min(g.w, g.h);
    g.add({g.l, g.b}, {g.l + m, g.b + m});
    g.add({g.r, g.b}, {g.r - m, g.b + m});
    g.add({g.l, g.t}, {g.l + m, g.t - m});
    g.add({g.r, g.t}, {g.r - m, g.t - m});
}

void quincunx(Layout& g) {
    // Half the width of a cross, taken from the shorter side and added in absolute coordinates so
    // both strokes are equally long. In 1000 x 500 it is 10, giving crosses 20 across.
    const double a = 0.02 * std::min(g.w, g.h);
    static constexpr double centres[][2] = {{0.5, 0.5}, {1.0 / 3, 1.0 / 3}, {2.0 / 3, 1.0 / 3}, {1.0 / 3, 2.0 / 3},
                                            {2.0 / 3, 2.0 / 3}};
    for (const auto& [u, v] : centres) {
        const Point p = g.at(u, v);
        g.add({p.x - a, p.y}, {p.x + a, p.y});
        g.add({p.x, p.y - a}, {p.x, p.y + a});
    }
}

void rabatement(Layout& g, std::int64_t variant) {
    const double m = std::min(g.w, g.h);
    struct Square {
        double x1, y1, x2, y2;
    };
    // Squares on the shorter side, pushed to the low end, the high end and the middle of the
    // longer one. In 600 x 400 they span x from 0 to 400, 200 to 600 and 100 to 500.
    Square a, bSquare, c;
    if (g.w >= g.h) {
        a = {g.l, g.b, g.l + m, g.t};
        bSquare = {g.r - m, g.b, g.r, g.t};
        c = {g.cx - m / 2, g.b, g.cx + m / 2, g.t};
    } else {
        a = {g.l, g.b, g.r, g.b + m};
        bSquare = {g.l, g.t - m, g.r, g.t};
        c = {g.l, g.cy - m / 2, g.r, g.cy + m / 2};
    }
    const auto outline = [&g](const Square& s) { g.outline(s.x1, s.y1, s.x2, s.y2); };
    const auto diagonal = [&g](const Square& s) { g.add({s.x1, s.y1}, {s.x2, s.y2}); };
    const auto counterDiagonal = [&g](const Square& s) { g.add({s.x1, s.y2}, {s.x2, s.y1}); };
    if (variant == 1) {
        outline(c);
        diagonal(c);
        counterDiagonal(c);
        return;
    }
    outline(a);
    outline(bSquare);
    outline(c);
    // Variant 0 and unknown values end with the three outlines.
    if (variant != 2) return;
    g.line(0, 0, 1, 1);
    g.line(0, 1, 1, 0);
    diagonal(c);
    counterDiagonal(c);
    // The end squares get just their rising diagonal, so this variant changes when flipped, unlike
    // the other two. That matches compositionGuideIsRotatable, which accepts only variant 2 of
    // this kind.
    diagonal(a);
    diagonal(bSquare);
}

void fibonacci(Layout& g) {
    double left = g.l, right = g.r, bottom = g.b, top = g.t;
    for (int i = 0; i < 12; ++i) {
        // Stops before the remaining piece gets thinner than half a unit, where further cuts would
        // run together. This also ends the loop at once for an empty rectangle.
        if (right - left < 0.5 || top - bottom < 0.5) return;
        switch (i % 4) {
        case 0:
            // Cuts off 0.618 of the remaining width and keeps the right-hand part; the following
            // cases keep the lower, left and upper part, spiralling inwards. The piece cut off is
            // a square only if the rectangle has the golden ratio: 1618 x 1000 puts the first line
            // at about x = 1000.
            left += kInversePhi * (right - left);
            g.add({left, bottom}, {left, top});
            break;
        case 1:
            top -= kInversePhi * (top - bottom);
            g.add({left, top}, {right, top});
            break;
        case 2:
            right -= kInversePhi * (right - left);
            g.add({right, bottom}, {right, top});
            break;
        default:
            bottom += kInversePhi * (top - bottom);
            g.add({left, bottom}, {right, bottom});
            break;
        }
    }
}

// interiorIntegers(a, b) without those outside [lo, hi] (whole numbers, or infinite for no bound).
std::vector<std::int64_t> interiorIntegersWithin(double a, double b, double lo, double hi) {
    if (std::isinf(lo) && std::isinf(hi)) return interiorIntegers(a, b);
    std::vector<std::int64_t> result;
    // The bounds are applied while the values are still doubles, before anything is cast or
    // stored, so the result stays small even when the full interval is huge. With a = 0, b = 8, lo
    // = 2 and no upper bound, the result is 2 to 7.
    const double first = std::max(std::floor(a + 1e-9) + 1, lo), last = std::min(std::ceil(b - 1e-9) - 1, hi);
    if (!std::isfinite(first) || !std::isfinite(last)) return result;
    for (double k = first; k <= last; ++k) result.push_back(static_cast<std::int64_t>(k));
    return result;
}

void isometric(Layout& g) {
    if (!(g.w > 0) || !(g.h > 0)) return;
    // Eight steps fit the shorter side. The step separates neighbouring verticals as well as the
    // points where slanted lines meet the bottom edge.
    const double s = std::min(g.w, g.h) * 0.125;
    if (!(s > 0)) return;
    // Index bounds of the lines that can cross the visible area, one point of slack on each side:
    // verticals by their x, slanted lines by where they meet the bottom edge.
    double verticalLo = -INFINITY, verticalHi = INFINITY;
    double risingLo = -INFINITY, risingHi = INFINITY, mirroredLo = -INFINITY, mirroredHi = INFINITY;
    if (g.visible) {
        const Rect& v = *g.visible;
        verticalLo = std::floor((v.minX() - 1 - g.l) / s);
        verticalHi = std::ceil((v.maxX() + 1 - g.l) / s);
        const auto slanted = [&](double minX, double maxX, double& lo, double& hi) {
            // A rising line through (x, y) meets the bottom edge at x - (y - b) / tan 30. That is
            // smallest at the upper left corner of the visible area and largest at the lower
            // right, hence maxY for the low bound and minY for the high one.
            lo = std::floor((minX - 1 - (v.maxY() + 1 - g.b) / kTan30 - g.l) / s);
            hi = std::ceil((maxX + 1 - (v.minY() - 1 - g.b) / kTan30 - g.l) / s);
        };
        slanted(v.minX(), v.maxX(), risingLo, risingHi);
        // A falling line is a rising one mirrored about the vertical centre line.
        slanted(2 * g.cx - v.maxX(), 2 * g.cx - v.minX(), mirroredLo, mirroredHi);
    }
    for (const auto k : interiorIntegersWithin(0, g.w / s, verticalLo, verticalHi))
        g.add({g.l + k * s, g.b}, {g.l + k * s, g.t});
    const auto rising = [&](std::int64_t k) -> std::optional<GuideSegment> {
        const double xs = g.l + k * s;
        // Heights of the line at the left and right edges, then clipped to the rectangle. Since
        // the slope is known, the matching x values are recovered from the clipped heights.
        const double yA = g.b + (g.l - xs) * kTan30, yB = g.b + (g.r - xs) * kTan30;
        const double yLo = std::max(g.b, std::min(yA, yB)), yHi = std::min(g.t, std::max(yA, yB));
        // Drops lines that miss the rectangle or merely touch a corner.
        if (!(yHi - yLo > 1e-6)) return std::nullopt;
        return GuideSegment{{xs + (yLo - g.b) / kTan30, yLo}, {xs + (yHi - g.b) / kTan30, yHi}};
    };
    // Line k meets the bottom edge at l + k s. The range runs from the line through the upper left
    // corner to the one through the lower right, both excluded. For 800 x 400, s is 50 and the
    // limits are about -13.86 and 16, so k goes from -13 to 15.
    const double fromK = -g.h * kSqrt3 / s, toK = g.w / s;
    for (const auto k : interiorIntegersWithin(fromK, toK, risingLo, risingHi))
        if (const auto segment = rising(k)) g.add(segment->from, segment->to);
    for (const auto k : interiorIntegersWithin(fromK, toK, mirroredLo, mirroredHi))
        if (const auto segment = rising(k))
            g.add({2 * g.cx - segment->from.x, segment->from.y}, {2 * g.cx - segment->to.x, segment->to.y});
}

void goldenSpiral(Layout& g) {
    const Reference ref{g, kPhi};
    const auto squares = squareDecomposition(9, kPhi);
    for (std::size_t i = 0; i < squares.size(); ++i) {
        addSquareOutline(g, ref, squares[i]);
        // Smaller squares need fewer chords: 24 for the first, 8 for the ninth. Asking for more
        // than twelve squares would bring the count to zero and leave the later arcs out.
        addQuarterArc(g, ref, squares[i], 24 - 2 * static_cast<int>(i));
    }
}

void goldenCircles(Layout& g) {
    const Reference ref{g, kPhi};
    for (const auto& q : squareDecomposition(9, kPhi)) {
        const Point c{q.x0 + q.s / 2, q.y0 + q.s / 2};
        const double radius = q.s / 2;
        Point previous = ref.at(c.x + radius, c.y);
        for (int j = 1; j <= 32; ++j) {
            const double theta = j * kPi / 16;
            const Point next = ref.at(c.x + radius * std::cos(theta), c.y + radius * std::sin(theta));
            g.add(previous, next);
            previous = next;
        }
    }
}

void preciousMetals(Layout& g, std::int64_t variant) {
    if (variant == 2) {
        const Reference ref{g, kPhiSquared};
        for (const auto& q : squareDecomposition(9, kPhiSquared)) {
            addSquareOutline(g, ref, q);
            addQuarterArc(g, ref, q, 12);
        }
        return;
    }
    const bool second = variant == 1;
    // The second form puts a unit square in front of a root-2 rectangle, so its ratio is 1 + root
    // 2 and the construction below starts at a = 1 instead of 0. In both forms the swung diagonal
    // ends at a + root 2, the right edge.
    const Reference ref{g, second ? kOnePlusSqrt2 : kSqrt2};
    const double a = second ? 1 : 0;
    if (second) g.add(ref.at(1, 0), ref.at(1, 1));
    g.add(ref.at(a + 1, 0), ref.at(a + 1, 1));
    g.add(ref.at(a, 0), ref.at(a + 1, 1));
    // The square's diagonal swung down onto the base: the construction of the root-2 rectangle.
    addArc(g, ref, {a, 0}, kSqrt2, kPi / 4, kPi / 4, 12);
}

// The case numbers are the ids of compositionGuideKinds. Kinds without a variant argument here
// look the same for every variant.
void baseList(Layout& g, std::int64_t kind, std::int64_t variant) {
    switch (kind) {
    case 1:
        g.line(0.5, 0, 0.5, 1);
        g.line(0, 0.5, 1, 0.5);
        break;
    case 2:
        g.line(1.0 / 3, 0, 1.0 / 3, 1);
        g.line(2.0 / 3, 0, 2.0 / 3, 1);
        g.line(0, 1.0 / 3, 1, 1.0 / 3);
        g.line(0, 2.0 / 3, 1, 2.0 / 3);
        break;
    case 3: phiGrid(g, variant); break;
    case 4:
        g.line(0, 1, 1, 0);
        g.line(1, 1, 0, 0);
        break;
    case 5: armature(g, false); break;
    case 6: fibonacci(g); break;
    case 7: rabatement(g, variant); break;
    case 8: goldenSpiral(g); break;
    case 9: diagonalMethod(g); break;
    case 10: armature(g, true); break;
    case 11: quincunx(g); break;
    case 12: {
        static constexpr double ends[][2] = {{1, 1},     {0, 1},     {1, 0},     {0, 0},     {1.0 / 3, 1}, {2.0 / 3, 1},
                                             {1.0 / 3, 0}, {2.0 / 3, 0}, {0, 1.0 / 3}, {0, 2.0 / 3}, {1, 1.0 / 3}, {1, 2.0 / 3}};
        for (const auto& [u, v] : ends) g.line(0.5, 0.5, u, v);
        break;
    }
    case 13: isometric(g); break;
    case 14: medianDiagonals(g, variant); break;
    case 15: gridOfEight(g, variant); break;
    case 16: rootRectangles(g, variant); break;
    case 17: preciousMetals(g, variant); break;
    case 18: goldenCircles(g); break;
    case 19: safeAreas(g, variant); break;
    case 21:
        for (int i = 1; i <= 3; ++i) {
            g.line(i / 4.0, 0, i / 4.0, 1);
            g.line(0, i / 4.0, 1, i / 4.0);
        }
        break;
    case 22:
        for (int i = 1; i <= 4; ++i) g.line(i / 5.0, 0, i / 5.0, 1);
        g.line(0, 0.5, 1, 0.5);
        break;
    case 23:
        for (int i = 1; i <= 8; ++i) {
            g.line(i / 9.0, 0, i / 9.0, 1);
            g.line(0, i / 9.0, 1, i / 9.0);
        }
        break;
    case 24:
        g.line(0.5, 0, 1, 0.5);
        g.line(1, 0.5, 0.5, 1);
        g.line(0.5, 1, 0, 0.5);
        g.line(0, 0.5, 0.5, 0);
        break;
    case 25:
        g.line(0.5, 0, 0.5, 1);
        g.line(0, 0.5, 1, 0.5);
        g.line(0, 0, 1, 1);
        g.line(1, 0, 0, 1);
        break;
    default: break;  // 0, 20 and unknown kinds have no geometry
    }
}

// The rotation in 0 ... 359 degrees (truncating remainder, brought up when negative).
std::int64_t normalisedRotation(std::int64_t rotation) {
    // For example, -90 and -450 both become 270.
    std::int64_t q = rotation % 360;
    if (q < 0) q += 360;
    return q;
}

}  // namespace

// The numbers identify the kinds and need not follow the order of the list. Section texts are
// spelled exactly as in compositionGuideSections.
const std::vector<CompositionGuideKind>& compositionGuideKinds() {
    static const std::vector<CompositionGuideKind> kinds = {
        {0, "None", ""},
        {1, "Center", "Divisions"},
        {2, "Thirds", "Divisions"},
        {21, "Quarters", "Divisions"},
        {22, "Fifths", "Divisions"},
        {23, "Ninths", "Divisions"},
        {15, "Grid \u00D78", "Divisions"},
        {13, "Isometric", "Divisions"},
        {4, "Cross-Diagonals", "Diagonals & Armatures"},
        {25, "Compass", "Diagonals & Armatures"},
        {24, "Diamond", "Diagonals & Armatures"},
        {10, "Full Armature", "Diagonals & Armatures"},
        {14, "Median Diagonals", "Diagonals & Armatures"},
        {9, "Diagonal Method", "Diagonals & Armatures"},
        {12, "Central Perspective", "Diagonals & Armatures"},
        {3, "Phi Grid", "Ratios"},
        {5, "Golden-Section Diagonals", "Ratios"},
        {16, "Root Rectangles", "Ratios"},
        {17, "Precious Metals", "Ratios"},
        {7, "Rabatement", "Ratios"},
        {8, "Golden Spiral", "Spirals & Circles"},
        {18, "Golden Circles", "Spirals & Circles"},
        {6, "Fibonacci", "Spirals & Circles"},
        {19, "Safe Areas", "Video"},
        {11, "Quincunx", "Video"},
    };
    return kinds;
}

const std::vector<std::string>& compositionGuideSections() {
    static const std::vector<std::string> sections = {"Divisions", "Diagonals & Armatures", "Ratios",
                                                      "Spirals & Circles", "Video"};
    return sections;
}

std::vector<std::string> compositionGuideVariants(std::int64_t kind) {
    for (const auto& row : variantTable())
        if (row.kind == kind) return row.titles;
    return {};
}

// Also decides which path compositionSegments takes: a guide refused here is drawn without the
// stored flips and rotation.
bool compositionGuideIsRotatable(std::int64_t kind, std::int64_t variant) {
    switch (kind) {
    case 5:
    case 6:
    case 8:
    case 16:
    case 17:
    case 18: return true;
    case 3:
        return variant == 1 || variant == 2 || variant == 3 || variant == 4 || variant == 6 || variant == 9 ||
               variant == 10;
    case 7: return variant == 2;
    default: return false;
    }
}

std::optional<double> compositionGuideAspectRatio(std::int64_t kind, std::int64_t variant) {
    switch (kind) {
    case 3:
    case 5:
    case 6:
    case 8:
    case 18: return kPhi;
    // The clamp keeps the root between root 2 and root 5, so a negative variant cannot reach sqrt.
    case 16: return std::sqrt(static_cast<double>(std::clamp<std::int64_t>(variant, 0, 3) + 2));  // any stored variant
    case 17:
        if (variant == 0) return kSqrt2;
        if (variant == 1) return kOnePlusSqrt2;
        return kPhiSquared;
    default: return std::nullopt;
    }
}

GuideSegments compositionSegments(const Rect& rect, std::int64_t kind, std::int64_t variant,
                                  const FrameGuideTransform& transform, const std::optional<Rect>& visible) {
    if (!compositionGuideIsRotatable(kind, variant)) {
        Layout g(rect, visible);
        baseList(g, kind, variant);
        return std::move(g.segments);
    }
    const std::int64_t q = normalisedRotation(transform.rotation);
    const Point centre{rect.midX(), rect.midY()};
    // The rectangle with its sides swapped about the same centre. A guide built in it fills the
    // original once turned by 90 or 270 degrees: 600 x 400 at the origin gives 400 x 600 at (100,
    // -100), which turns back onto 600 x 400.
    const Rect turned{centre.x - rect.height() / 2, centre.y - rect.width() / 2, rect.height(), rect.width()};
    // The visible area is not passed on, as it refers to the final position and not to the layout
    // before turning. isometric, the one builder that reads it, is not rotatable.
    Layout g(q == 90 || q == 270 ? turned : rect);
    baseList(g, kind, variant);
    return transformedSegments(std::move(g.segments), transform.flipH, transform.flipV, transform.rotation, centre);
}

std::vector<SquareRecord> squareDecomposition(int count, double ratio) {
    std::vector<SquareRecord> squares;
    // The part not yet covered by squares, starting as the reference rectangle of height 1.
    double x = 0, y = 0, width = ratio, height = 1;
    int pivot = 0;
    for (int i = 0; i < count; ++i) {
        const double s = std::min(width, height);
        if (!(s >= 1e-7)) break;
        // The tolerance makes a remainder that is square up to rounding count as landscape.
        const bool landscape = width >= height - 1e-7;
        // Even pivots cut from the left or right and suit a landscape remainder, odd ones cut from
        // the top or bottom. The pivot advances only on a mismatch. With the golden ratio it
        // advances every time: squares of side 1, 0.618, 0.382 and 0.236 go left, top, right,
        // bottom. With its square, 2.618, the remainder after the first square is still landscape,
        // so pivot 0 is used twice.
        if (landscape == (pivot % 2 == 1)) pivot = (pivot + 1) % 4;
        switch (pivot) {
        case 0:
            squares.push_back({x, y, s, 0});
            x += s;
            width -= s;
            break;
        case 1:
            squares.push_back({x, y + height - s, s, 1});
            height -= s;
            break;
        case 2:
            squares.push_back({x + width - s, y, s, 2});
            width -= s;
            break;
        default:
            squares.push_back({x, y, s, 3});
            y += s;
            height -= s;
            break;
        }
    }
    return squares;
}

std::vector<std::int64_t> interiorIntegers(double a, double b) {
    std::vector<std::int64_t> result;
    // Casting an infinite or NaN value to an integer is undefined, so such limits give an empty
    // list.
    if (!std::isfinite(a) || !std::isfinite(b)) return result;
    // Whole numbers strictly between the limits. The small tolerance treats a limit that rounding
    // has moved just past a whole number as that number, so a line on the border is not drawn: 0
    // and 8.0000000001 still give 1 to 7.
    const auto first = static_cast<std::int64_t>(std::floor(a + 1e-9)) + 1;
    const auto last = static_cast<std::int64_t>(std::ceil(b - 1e-9)) - 1;
    for (std::int64_t k = first; k <= last; ++k) result.push_back(k);
    return result;
}

GuideSegments transformedSegments(GuideSegments segments, bool flipH, bool flipV, std::int64_t rotation,
                                  Point centre) {
    if (!flipH && !flipV && rotation == 0) return segments;
    const std::int64_t q = normalisedRotation(rotation);
    // Flips come before the turn; swapping them would change the result at 90 and 270 degrees.
    // With y upwards the turn is counter-clockwise: at 90, a point 100 to the right of the centre
    // moves to 100 above it. Angles that are not multiples of 90 get the flips alone.
    const auto move = [&](Point p) {
        double dx = p.x - centre.x, dy = p.y - centre.y;
        if (flipH) dx = -dx;
        if (flipV) dy = -dy;
        switch (q) {
        case 90: return Point{centre.x - dy, centre.y + dx};
        case 180: return Point{centre.x - dx, centre.y - dy};
        case 270: return Point{centre.x + dy, centre.y - dx};
        default: return Point{centre.x + dx, centre.y + dy};
        }
    };
    for (auto& s : segments) {
        s.from = move(s.from);
        s.to = move(s.to);
    }
    return segments;
}

void drawCompositionGuide(const OverlayView& view, std::int64_t kind, const Rect& rect,
                          platform::GraphicsContext& context) {
    const auto& store = view.settings();
    const auto segments =
        compositionSegments(rect, kind, store.frameGuideSubVariant(), store.frameGuideTransform(), view.bounds());
    const CalibratedRGBA c = store.frameColor();
    context.setStrokeColor(platform::Color::calibratedRGB(c.red, c.green, c.blue, c.alpha));
    context.setLineWidth(0.5);
    for (const auto& s : segments) context.strokeLine(s.from, s.to);
}

}  // namespace nw
