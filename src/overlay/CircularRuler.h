#pragma once
// The Circular ruler: ellipses and circles. A centre and a radius point give a circle; dragging a
// handle turns it into an ellipse of any ratio and rotation. A stroke may begin anywhere and is
// bent onto the ellipse concentric with the ruler, of the ruler's shape, through its start. Stored
// under "circularRulerPoints" as [centre, A, B].
//
// Axis B is the ellipse's local x axis (semi-axis radiusB), axis A its local y axis (radiusA);
// B is kept perpendicular to A, turned by -90 degrees.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/Geometry.h"
#include "platform/input/Event.h"
#include "settings/RulerPoint.h"

namespace nw {

class OverlayView;
namespace guides {
class EventRewrite;
}

class CircularRuler final {
public:
    static constexpr double kHandleOffset = 20;
    static constexpr int kRings = 25;
    static constexpr double kRingStep = 100;

    std::shared_ptr<RulerPoint> center, pointA, pointB;
    std::shared_ptr<RulerPoint> handleA, handleB;
    std::optional<platform::Point> axisA, axisB;
    std::optional<double> rotation;  // radians, [0, 2π)
    std::optional<double> radiusA, radiusB;
    bool handleAFrozen = false, handleBFrozen = false;
    std::optional<platform::Point> handleAFrozenDirection, handleBFrozenDirection;
    std::optional<double> strokeRadiusA, strokeRadiusB;
    std::optional<platform::Point> dragStart, dragDirection;

    void hover(OverlayView& view, platform::Point screenPoint);
    void mouseDown(OverlayView& view, platform::Event& event);
    void mouseDragged(OverlayView& view, platform::Event& event, platform::EventFlags flags);
    void mouseUp(OverlayView& view, std::int64_t clickState, platform::EventFlags flags,
                 const guides::EventRewrite& rewrite, platform::Point location);
    void draw(OverlayView& view) const;

    // [centre, A, B]; a list shorter than three, or without A, leaves the ruler empty.
    void restore(OverlayView& view, const RulerPointList& points);
    // Points, handles and cached values become none (freezes, stroke radii and the drag
    // constraint stay).
    void clear();
    // [centre, A, B] when all three exist.
    std::optional<RulerPointList> points() const;
    // Whether the next press is the ruler's wherever it lands: while the ruler is built its centre
    // and then its radius point wait for it, and a centre or an axis point carried by the pointer
    // waits for it to be put down.
    bool awaitsAnyPress() const;

    // The point where the ray from the centre through p meets the ellipse of semi-axes a (along B)
    // and b (along A), turned by the ruler's rotation. Needs the centre.
    platform::Point ellipsePoint(platform::Point p, double a, double b) const;
    // The Shift-constrained centre position.
    platform::Point constrainedCenter(platform::Point p);

private:
    void updateGeometry(OverlayView& view);
    void alignPointB();
    void alignPointA();
    void makeCircle(OverlayView& view, bool throughB);
    void moveWithCenter(OverlayView& view);
    void updateHandle(bool a);
    void updateHandles();
    void createHandles();
    void beginStroke(OverlayView& view, platform::Point start);
    void buildDrag(OverlayView& view, bool nearPress, platform::Point p);
    void save(OverlayView& view) const;
    void setHandles(RulerPoint::State state);
    void snapAxis(bool b);
    // The axis point (B or A) at the pen less its offset, made a circle with Shift, straightened.
    void dropAxisPoint(OverlayView& view, bool b, platform::Point p, bool shift);
};

}  // namespace nw
