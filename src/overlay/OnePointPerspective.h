#pragma once
// The one-point perspective tool. The user places one vanishing point (a hover makes it follow
// the pointer, a release fixes it) and can pick it up, drag it, or fetch it back through its edge
// handle while it lies off the screen. Every other stroke is held at its start until the pen has
// left 12 pt around it, then locked onto the vertical, the horizontal or the line towards the
// vanishing point, whichever is nearest in angle. The point is stored under
// "perspectiveOnePointData".
#include <cstdint>

#include "overlay/VanishingPointState.h"
#include "platform/Geometry.h"
#include "platform/input/Event.h"

namespace nw {

class OverlayView;

class OnePointPerspective final {
public:
    explicit OnePointPerspective(VanishingPointState& state) : s_(state) {}

    // The pointer in screen coordinates.
    void hover(OverlayView& view, platform::Point screenPoint);
    void mouseDown(OverlayView& view, platform::Event& event);
    // `delta` is the pen's movement in view coordinates (y up).
    void mouseDragged(OverlayView& view, platform::Event& event, platform::EventFlags flags, platform::Point delta);
    void mouseUp(OverlayView& view, platform::Event& event, std::int64_t clickState);
    void draw(OverlayView& view) const;
    void save(OverlayView& view) const;

private:
    VanishingPointState& s_;
};

}  // namespace nw
