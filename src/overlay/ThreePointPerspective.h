#pragma once
// The three-point perspective tool. The user places three vanishing points one after the other
// and can pick them up, drag them or fetch a point that lies off the screen back through its
// edge handle, which sits on the bisector of the point's rays towards the other two. Every other
// stroke is locked onto the line through its start and the vanishing point whose line is nearest
// in angle. The points are stored under "perspectiveThreePointData".
#include <cstdint>
#include <optional>

#include "overlay/VanishingPointState.h"
#include "platform/Geometry.h"
#include "platform/input/Event.h"

namespace nw {

class OverlayView;

class ThreePointPerspective final {
public:
    explicit ThreePointPerspective(VanishingPointState& state) : s_(state) {}

    void hover(OverlayView& view, platform::Point screenPoint);
    void mouseDown(OverlayView& view, platform::Event& event);
    void mouseDragged(OverlayView& view, platform::Event& event, platform::EventFlags flags, platform::Point delta);
    void mouseUp(OverlayView& view, platform::Event& event, std::int64_t clickState);
    void draw(OverlayView& view) const;
    void save(OverlayView& view) const;
    void updateEdgeHandles(OverlayView& view);

private:
    VanishingPointState& s_;
};

}  // namespace nw
