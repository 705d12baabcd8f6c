/*
 * Pure functions that convert between unit and canvas coordinates, choose and limit points, and
 * supply defaults for settings that are not stored. They keep no state, so results depend on the
 * arguments alone.
 */
#include "panel/sections/CurveCanvasRules.h"

#include <algorithm>
#include <cmath>

namespace nw::curve_canvas {

using platform::Point;
using platform::Size;

// On a 200 x 100 canvas, (0.25, 0.75) shows at (50, 25).
Point toView(Point unit, Size canvas) { return {unit.x * canvas.width, (1 - unit.y) * canvas.height}; }

// Nothing is clamped, and both canvas sides must be non-zero.
Point toUnit(Point view, Size canvas) { return {view.x / canvas.width, 1 - view.y / canvas.height}; }

Point dragToPoint(Point view, Size canvas, double r) {
    const double w = canvas.width, h = canvas.height;
    // A radius of 6 on a 200 wide canvas limits x to 0.03 to 0.97. On a canvas narrower than two
    // radii the limits cross and the outer min decides, where std::clamp would be undefined.
    return {std::min(std::max(view.x / w, r / w), 1 - r / w), std::min(std::max(1 - view.y / h, r / h), 1 - r / h)};
}

Point markerCentre(Point view, Size canvas, double r) {
    auto inward = [r](double v, double length) {
        // The length check also keeps the clamp's lower bound from exceeding its upper one.
        if (v < 0 || v > length || length < 2 * r) return v;
        return std::clamp(v, r, length - r);
    };
    return {inward(view.x, canvas.width), inward(view.y, canvas.height)};
}

std::optional<std::size_t> grabbedPoint(const std::vector<Point>& points, Point view, double hitRadius) {
    // The test comes before the decrement, so the unsigned index ends cleanly at 0 and an empty
    // list is never read.
    for (std::size_t i = points.size(); i-- > 0;)
        if (std::abs(view.x - points[i].x) <= hitRadius && std::abs(view.y - points[i].y) <= hitRadius) return i;
    return std::nullopt;
}

std::array<Point, 2> linearPoints(const std::optional<BreakpointList>& stored) {
    if (stored && stored->size() >= 2) return {(*stored)[0]->coordinate, (*stored)[1]->coordinate};
    return {kLinearDefaults[0], kLinearDefaults[1]};
}

std::array<Point, 4> bezierPoints(const std::optional<BreakpointList>& ends, const std::optional<HandleList>& handles) {
    auto pick = [](const auto& list, std::size_t i, Point fallback) {
        return list && list->size() > i ? (*list)[i]->coordinate : fallback;
    };
    return {pick(ends, 0, kLinearDefaults[0]), pick(ends, 1, kLinearDefaults[1]), pick(handles, 0, kHandleDefaults[0]),
            pick(handles, 1, kHandleDefaults[1])};
}

Point bezierAt(Point p0, Point c0, Point c1, Point p1, double t) {
    const double u = 1 - t;
    // The four weights sum to 1; at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * c0.x + c * c1.x + d * p1.x, a * p0.y + b * c0.y + c * c1.y + d * p1.y};
}

std::vector<double> drawnSamples(const std::optional<std::vector<double>>& stored) {
    if (stored) return *stored;
    return std::vector<double>(kDrawnSampleCount, -1.0);
}

bool hasDrawnSample(const std::vector<double>& samples) {
    return std::any_of(samples.begin(), samples.end(), [](double v) { return v >= 0; });
}

std::optional<DrawnSample> drawnSampleAt(const std::optional<std::vector<double>>& stored, Point view, Size canvas) {
    const std::size_t n = stored ? stored->size() : std::size_t(kDrawnSampleCount);
    // Written as negated comparisons so that NaN sizes are refused too.
    if ((stored && n < 2) || !(canvas.width > 0) || !(canvas.height > 0)) return std::nullopt;
    const double slot = std::floor(double(n) * view.x / canvas.width);
    // With 40 samples on a width of 200, x = 52 gives slot 10, and x = 200 gives 40, held to 39.
    // NaN and out-of-range values are dealt with before the cast to an integer, which would be
    // undefined for them.
    const double index = std::clamp(std::isnan(slot) ? 0.0 : slot, 0.0, double(n - 1));
    double value = 1 - view.y / canvas.height;
    value = std::isnan(value) ? 0 : std::clamp(value, 0.0, 1.0);
    return DrawnSample{std::size_t(index), value};
}

}  // namespace nw::curve_canvas
