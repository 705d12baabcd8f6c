#pragma once
// A cubic Bézier curve given by its four control points: the point and the first derivative at a
// parameter t in 0 ... 1. The point is exactly the start at t = 0 and exactly the end at t = 1.
#include "platform/Geometry.h"

namespace nw::platform {

struct CubicBezier {
    Point p0, c1, c2, p3;

    Point point(double t) const;
    Point derivative(double t) const;
};

}  // namespace nw::platform
