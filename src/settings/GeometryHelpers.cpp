#include "settings/GeometryHelpers.h"

#include <array>
#include <cmath>

namespace nw {

using platform::Point;

double signedAngleBetween(Point a, Point b) {
    const double la = std::hypot(a.x, a.y);
    const double lb = std::hypot(b.x, b.y);
    const float ax = static_cast<float>(a.x / la), ay = static_cast<float>(a.y / la);
    const float bx = static_cast<float>(b.x / lb), by = static_cast<float>(b.y / lb);
    return static_cast<double>(std::atan2(ay, ax)) - static_cast<double>(std::atan2(by, bx));
}

bool isPointOnSegment(Point from, Point to, double tolerance, Point point) {
    const double pa = std::hypot(point.x - from.x, point.y - from.y);
    const double pb = std::hypot(point.x - to.x, point.y - to.y);
    const double ab = std::hypot(to.x - from.x, to.y - from.y);
    return tolerance > std::fabs(pa + pb - ab);  // false for any NaN
}

std::optional<Point> nearestRectBorderIntersection(Point from, Point to, const platform::Rect& rect, double inset) {
    const double minX = rect.minX() + inset, maxX = rect.maxX() - inset;
    const double minY = rect.minY() + inset, maxY = rect.maxY() - inset;
    const std::array<std::array<Point, 2>, 4> edges{{
        {Point(minX, minY), Point(minX, maxY)},
        {Point(minX, minY), Point(maxX, minY)},
        {Point(maxX, minY), Point(maxX, maxY)},
        {Point(minX, maxY), Point(maxX, maxY)},
    }};
    const Point d = to - from;
    std::optional<Point> best;
    double bestDistance = 0;
    for (const auto& [s, end] : edges) {
        const Point e = end - s;
        const double cross = d.x * e.y - d.y * e.x;
        if (std::fabs(cross) < 0.0001) continue;
        const double t = (e.x * (from.y - s.y) - e.y * (from.x - s.x)) / cross;
        const double u = (d.x * (from.y - s.y) - d.y * (from.x - s.x)) / cross;
        if (!(t > 0 && t < 1 && u > 0 && u < 1)) continue;
        const Point hit = from + d * t;
        const double distance = std::hypot(hit.x - from.x, hit.y - from.y);
        if (!best || distance < bestDistance) {
            best = hit;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace nw
