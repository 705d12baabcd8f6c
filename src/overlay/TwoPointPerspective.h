#pragma once
// The two-point perspective tool. The user places two vanishing points, one after the other; the
// line through them is the horizon. A point can be picked up, dragged (it avoids the other point
// and snaps onto the other's exact horizontal or vertical within 2 degrees) or fetched back through
// its edge handle. Every other stroke is locked onto the perpendicular to the horizon, the line
// towards either point, or, with Shift held at the pen down, the parallel to the horizon. The
// points are stored under "perspectiveTwoPointData".
#include <cstdint>

#include "overlay/VanishingPointState.h"
#include "platform/Geometry.h"
#include "platform/input/Event.h"

namespace nw::platform {
class EventSystem;
}

namespace nw {

class OverlayView;

class TwoPointPerspective final {
public:
    explicit TwoPointPerspective(VanishingPointState& state) : s_(state) {}

    void hover(OverlayView& view, platform::Point screenPoint);
    // Shift is read from the key state of `keys` when a stroke starts.
    void mouseDown(OverlayView& view, platform::Event& event, const platform::EventSystem& keys);
    void mouseDragged(OverlayView& view, platform::Event& event, platform::EventFlags flags, platform::Point delta);
    void mouseUp(OverlayView& view, platform::Event& event, std::int64_t clickState);
    void draw(OverlayView& view) const;
    void save(OverlayView& view) const;
    void updateEdgeHandles(OverlayView& view);

private:
    // Moves the point with the pen (collision step against the other point, right-angle snap).
    void drag(RulerPoint& point, const RulerPoint& other, platform::Point p, platform::EventFlags flags,
              platform::Point delta);
    // Releases a point being placed, carried or dragged.
    void release(OverlayView& view, platform::Event& event, RulerPoint& point, std::int64_t clickState, platform::Point p);

    VanishingPointState& s_;
};

}  // namespace nw
