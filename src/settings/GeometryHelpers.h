#pragma once
// Small geometry shared by the guide tools, the overlay and the older popover interface.
#include <optional>

#include "platform/Geometry.h"

namespace nw {

// atan2(a) − atan2(b) of the normalised vectors, both arc tangents in single precision. Not
// wrapped: the result lies in (−2π, 2π). A zero-length vector gives NaN.
double signedAngleBetween(platform::Point a, platform::Point b);

// True when |PA| + |PB| − |AB| is strictly within `tolerance` of zero: P lies in a thin ellipse
// with foci A and B. Any NaN gives false.
bool isPointOnSegment(platform::Point from, platform::Point to, double tolerance, platform::Point point);

// Where the segment from `from` to `to` crosses the border of `rect` moved inward by `inset`:
// the crossing nearest to `from`, or nothing. Crossings exactly at a segment or edge end
// (parameter 0 or 1) do not count, nor do edges parallel to the segment.
std::optional<platform::Point> nearestRectBorderIntersection(platform::Point from, platform::Point to,
                                                             const platform::Rect& rect, double inset);

}  // namespace nw
