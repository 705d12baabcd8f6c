/*
 * Converts between display points and root-window pixels one screen at a time. A position is
 * assigned to the screen it lies on, or else the nearest, and carried over by the same fraction of
 * that screen's sides. The constructor works out the two overall rectangles once; the conversions
 * only read them and the screen list. The two free functions handle quarter turns and use no
 * layout.
 */
#include "platform/DesktopLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nw::platform {
namespace {

// Every use of a screen's pixels goes through this fallback, so an empty pixel rectangle and one
// that repeats the bounds behave alike, in comparisons too.
Rect pixelsOfScreen(const ScreenSpan& s) { return s.pixels.isEmpty() ? s.bounds : s.pixels; }

// Distance from a point to a rectangle, 0 inside.
double distanceTo(const Rect& r, Point p) {
    // Between the edges both differences are negative or zero and 0.0 wins. A point on an edge
    // shared by two screens is therefore at distance 0 from both.
    const double dx = std::max({r.minX() - p.x, 0.0, p.x - r.maxX()});
    const double dy = std::max({r.minY() - p.y, 0.0, p.y - r.maxY()});
    return std::hypot(dx, dy);
}

// `p` from the rectangle `from` into the rectangle `to`, by the same fraction of each side.
Point carry(Point p, const Rect& from, const Rect& to) {
    // The fraction is not clamped, so a point beyond an edge stays beyond it in proportion. From a
    // side 0 to 1920 into one 0 to 3840, 960 gives 0.5 and lands on 1920. A side without length
    // gives 0 instead of a division by zero.
    const double fx = from.width() > 0 ? (p.x - from.minX()) / from.width() : 0.0;
    const double fy = from.height() > 0 ? (p.y - from.minY()) / from.height() : 0.0;
    return {to.minX() + fx * to.width(), to.minY() + fy * to.height()};
}

// Quarter turns of a rotation, counted the other way round for `back`.
int quarterTurns(int rotation, bool back) {
    const int turns = rotation == 90 ? 1 : rotation == 180 ? 2 : rotation == 270 ? 3 : 0;
    // One turn and three undo each other, so only odd counts change; two turns are their own
    // inverse.
    return back && turns % 2 ? 4 - turns : turns;
}

}  // namespace

std::pair<double, double> turnedFractions(int rotation, double u, double v, bool back) {
    switch (quarterTurns(rotation, back)) {
        // With rotation 90, (0, 0) becomes (1, 0); going back uses three turns, and {v, 1 - u}
        // returns (0, 0).
        case 1: return {1.0 - v, u};
        case 2: return {1.0 - u, 1.0 - v};
        case 3: return {v, 1.0 - u};
        default: return {u, v};
    }
}

std::pair<double, double> turnedDirection(int rotation, double x, double y, bool back) {
    switch (quarterTurns(rotation, back)) {
        case 1: return {-y, x};
        case 2: return {-x, -y};
        case 3: return {y, -x};
        default: return {x, y};
    }
}

DesktopLayout::DesktopLayout(std::vector<ScreenSpan> screens, Rect root) : screens_(std::move(screens)) {
    double right = 0, bottom = 0;
    for (const auto& s : screens_) {
        bounds_ = bounds_.unionWith(s.bounds);
        const Rect px = pixelsOfScreen(s);
        right = std::max(right, px.maxX());
        bottom = std::max(bottom, px.maxY());
    }
    if (!screens_.empty()) pixelBounds_ = root.isEmpty() ? Rect(0, 0, right, bottom) : root;
}

const ScreenSpan* DesktopLayout::nearest(Point p, bool inPixels) const {
    const ScreenSpan* best = nullptr;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (const auto& s : screens_) {
        const double d = distanceTo(inPixels ? pixelsOfScreen(s) : s.bounds, p);
        // The strict comparison keeps the earlier screen on a tie, so list order decides for
        // shared edges and mirrored screens.
        if (d < bestDistance) {
            best = &s;
            bestDistance = d;
        }
    }
    return best;
}

Point DesktopLayout::pixelFromPoint(Point p) const {
    const ScreenSpan* s = nearest(p, false);
    return s ? carry(p, s->bounds, pixelsOfScreen(*s)) : p;
}

Point DesktopLayout::pointFromPixel(Point p) const {
    const ScreenSpan* s = nearest(p, true);
    return s ? carry(p, pixelsOfScreen(*s), s->bounds) : p;
}

Rect DesktopLayout::pixelsOf(const Rect& points) const {
    if (screens_.empty()) return points;
    // A screen first: the one screen left on a larger root (a laptop's panel switched off) is
    // that monitor's pixels, not the whole root.
    for (const auto& s : screens_)
        if (s.bounds == points) return pixelsOfScreen(s);
    if (points == bounds_) return pixelBounds_;
    const ScreenSpan* s = nearest({points.midX(), points.midY()}, false);
    // Both corners go through the same screen, even when the rectangle reaches onto another with a
    // different scale.
    const Point a = carry(points.origin, s->bounds, pixelsOfScreen(*s));
    const Point b = carry({points.maxX(), points.maxY()}, s->bounds, pixelsOfScreen(*s));
    return Rect(a.x, a.y, b.x - a.x, b.y - a.y);
}

bool DesktopLayout::equalTo(const DesktopLayout& other) const {
    // The root is passed in separately from the screens, so it is compared by itself; bounds_
    // follows from the screens and needs no check. Screen order counts.
    if (screens_.size() != other.screens_.size() || pixelBounds_ != other.pixelBounds_) return false;
    for (std::size_t i = 0; i < screens_.size(); ++i) {
        const auto &a = screens_[i], &b = other.screens_[i];
        if (a.name != b.name || a.bounds != b.bounds || a.widthMm != b.widthMm || a.heightMm != b.heightMm ||
            a.manufacturer != b.manufacturer || a.model != b.model || pixelsOfScreen(a) != pixelsOfScreen(b) ||
            a.rotation != b.rotation)
            return false;
    }
    return true;
}

}  // namespace nw::platform
