#include "platform/CubicBezier.h"

namespace nw::platform {

Point CubicBezier::point(double t) const {
    // The ends are returned as given: the weighted sum would round them.
    if (t == 0) return p0;
    if (t == 1) return p3;
    const double u = 1 - t;
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * p0.x + b * c1.x + c * c2.x + d * p3.x, a * p0.y + b * c1.y + c * c2.y + d * p3.y};
}

Point CubicBezier::derivative(double t) const {
    const double u = 1 - t;
    const double a = 3 * u * u, b = 6 * t * u, c = 3 * t * t;
    return {a * (c1.x - p0.x) + b * (c2.x - c1.x) + c * (p3.x - c2.x),
            a * (c1.y - p0.y) + b * (c2.y - c1.y) + c * (p3.y - c2.y)};
}

}  // namespace nw::platform
