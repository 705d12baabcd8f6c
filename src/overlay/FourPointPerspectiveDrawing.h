#pragma once
// The figure of the four-point perspective tool: the centre, the two placed points and their
// mirrors, the edge handles of positions off the screen, the two axis lines and the rays of the
// vanishing positions, straight or, with bent rays, as families of circular arcs. A highlighted
// part (centre, first or second axis) shows its rays alone.
#include <array>
#include <optional>

#include "overlay/VanishingPointState.h"
#include "platform/Geometry.h"

namespace nw {

class OverlayView;

class FourPointPerspectiveDrawing final {
public:
    explicit FourPointPerspectiveDrawing(const VanishingPointState& state) : s_(state) {}

    void draw(OverlayView& view) const;
    // The straight rays of one position, ray 0 along the first axis.
    void drawRays(OverlayView& view, const RulerPoint& point, double alpha) const;
    // The bent rays of the axis through A and B: arcs from A to B bulging towards each vanishing
    // position C and D of the other axis, and the straight axis line.
    void drawBentRays(OverlayView& view, platform::Point a, platform::Point b, platform::Point c,
                      platform::Point d) const;
    // The six circles of those arcs: through A, B and the points a third, two thirds and all the
    // way from the centre towards C, then towards D; none where the three points are collinear.
    std::array<std::optional<PerspectiveCircle>, 6> bentRayCircles(platform::Point a, platform::Point b,
                                                                   platform::Point c, platform::Point d) const;

private:
    const VanishingPointState& s_;
};

}  // namespace nw
