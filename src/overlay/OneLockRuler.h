#pragma once
// The One-point ruler: every stroke runs straight towards one fixed point. A click places the
// point, a press on it picks it up; each stroke is pulled onto the line from its first drag point
// towards the fixed point. The fixed point is stored under "oneLockRulerPoint".
#include <memory>

#include "platform/Geometry.h"
#include "platform/input/Event.h"
#include "settings/RulerPoint.h"

namespace nw {

class OverlayView;

class OneLockRuler final {
public:
    // The fixed point: Initialising (follows the pointer until the first click), RepositionHover,
    // RepositionDrag (carried by the pen), Locked, Detected (pointer over it).
    std::shared_ptr<RulerPoint> anchor;
    // Follows the pointer between strokes (RepositionHover); during a stroke (DrawingStart) it
    // holds the stroke's start and the unit direction towards the fixed point.
    std::shared_ptr<RulerPoint> cursor;

    void hover(OverlayView& view, platform::Point screenPoint);
    void mouseDown(OverlayView& view, platform::Event& event);
    void mouseDragged(OverlayView& view, platform::Event& event);
    void mouseUp(OverlayView& view, platform::Event& event, std::int64_t clickState);
    void draw(OverlayView& view) const;
    // Whether the next press is the ruler's wherever it lands: the fixed point follows the pointer
    // and the press puts it down.
    bool awaitsAnyPress() const;
    // Clears both points (before a restore).
    void clear();
    // Stores the fixed point and hands what was stored to the settings.
    void save(OverlayView& view) const;
};

}  // namespace nw
