#pragma once
// The four-point perspective tool: a centre and two axes through it that stay perpendicular. The
// user places the centre, then the first point (which fixes the first axis), then the second
// point (kept on the perpendicular axis). Each axis carries two opposite vanishing points, the
// placed point and its mirror through the centre. A stroke is locked onto the line from its start
// towards whichever of the five positions is nearest in angle; with bent rays a stroke towards
// an axis's vanishing point follows the circle through them and the stroke start instead.
//
// Points can be picked up and dragged, also through their mirrors and edge handles; the space bar
// moves the whole figure with a carried point; Shift puts an axis point exactly horizontal or
// vertical from the centre; a double click on the carried centre starts the figure anew. The
// points are stored under "perspectiveFourPointData". FourPointPerspectiveDrawing draws it.
#include <cstdint>
#include <optional>

#include "overlay/VanishingPointState.h"
#include "platform/Geometry.h"
#include "platform/input/Event.h"

namespace nw::platform {
class EventSystem;
}

namespace nw {

class OverlayView;

// The circle through three points; none when they are (nearly) collinear or the radius would be
// 1e6 or more.
std::optional<PerspectiveCircle> circleThrough(platform::Point a, platform::Point b, platform::Point c);
// The point moved onto the horizontal or vertical through the anchor, at its distance from it
// (ties go horizontal); unchanged within 1e-6 of the anchor.
platform::Point horizontalOrVerticalPoint(platform::Point point, platform::Point anchor);

class FourPointPerspective final {
public:
    explicit FourPointPerspective(VanishingPointState& state) : s_(state) {}

    // Shift is read from the key state of `keys`.
    void hover(OverlayView& view, platform::Point screenPoint, const platform::EventSystem& keys);
    void mouseDown(OverlayView& view, platform::Event& event);
    void mouseDragged(OverlayView& view, platform::Event& event, platform::EventFlags flags, platform::Point delta);
    void mouseUp(OverlayView& view, platform::Event& event, std::int64_t clickState);
    void save(OverlayView& view) const;

    // True while the centre, the first or the second point is placed or moved.
    bool isEditing() const;
    // The point goes to `to`, the other points follow by the same displacement.
    void moveFigure(RulerPoint& point, platform::Point to);

private:
    void updateDerivedPoints(OverlayView& view);
    // The carried centre goes towards p, avoiding the axis points; they follow it.
    void carryCentre(OverlayView& view, platform::Point p);
    void strokeStep(OverlayView& view, platform::Event& event, platform::Point p);
    // The point on the stroke's circle for the pen, with the magnet.
    platform::Point arcPoint(const OverlayView& view, const PerspectiveCircle& circle, platform::Point p) const;
    void finishStroke(OverlayView& view, platform::Event& event, platform::Point p, bool asClick);

    VanishingPointState& s_;
};

}  // namespace nw
