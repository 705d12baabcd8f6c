#pragma once
// The Instant ruler: a straight edge that appears wherever the pen comes down. Between strokes
// the anchor follows the pointer; at the pen-down it stays there and the stroke is held at it
// until the pen has travelled more than 25 pt, which fixes the direction; from then on the pen is
// pulled onto the line through the anchor in that direction. Nothing of it is stored.
#include <memory>

#include "platform/Geometry.h"
#include "platform/input/Event.h"
#include "settings/RulerPoint.h"

namespace nw {

class OverlayView;

class InstantRuler final {
public:
    // Travel from the anchor (points) beyond which the stroke's direction is fixed.
    static constexpr double kFixingDistance = 25;

    // States: RepositionHover (follows the pointer), Locked (pinned, direction open),
    // DrawingStart (direction fixed). The direction is kept after the stroke.
    std::shared_ptr<RulerPoint> anchor;

    void hover(OverlayView& view, platform::Point screenPoint);
    void mouseDown(OverlayView& view, platform::Event& event);
    void mouseDragged(OverlayView& view, platform::Event& event);
    void mouseUp(OverlayView& view, const platform::Event& event);
    // The guide ray (the anchor's dot is drawn by the overlay).
    void draw(OverlayView& view) const;
};

}  // namespace nw
