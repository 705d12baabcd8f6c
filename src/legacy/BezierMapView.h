#pragma once
// The Bezier pressure-curve editor of the older pressure-curve popover: a cubic curve from the
// start point (index 0) to the end point (index 1), shaped by one control handle per point. The
// user drags the points (as in every curve editor), the handles, or the arm between a point and
// its handle: a grabbed arm turns the handle about its point and keeps it the grabbed length
// beyond the pointer.
//
// Handles live in the view less 9 points on each axis (side 6, 1.5 inset on both ends) and never
// leave it, so their curve coordinates stay within 0...1. The curve is stored as it is dragged,
// under "bezierMapBreakPoints" and "bezierMapHandles", and every move is reported to the delegate.
// Main thread only.
#include <optional>

#include "legacy/PressureMapView.h"

namespace nw {

class BezierMapView final : public PressureMapView {
public:
    // The side of a handle's marker and hit square (points).
    static constexpr double kHandleSize = 6;
    // A press closer than this to a point's centre grabs the point, never its arm (points).
    static constexpr double kArmClearance = 10;
    // How far off the arm a press may land and still grab it: |LA| + |LB| - |AB| (points).
    static constexpr double kArmTolerance = 5;
    // The curve is drawn as dots at t = 0, 0.08 ... 0.96.
    static constexpr double kDotStep = 0.08;

    // Where a handle may sit in view space: shared by every Bezier editor and set from the bounds
    // of the one made last (9 points less on each axis).
    static platform::Size handleMapSize;

    // Loads the stored curve (or the straight default) and scales it.
    BezierMapView(const platform::Rect& frame, platform::UserDefaults& defaults);

    std::optional<HandleList> handles;

    void loadMap() override;
    void saveMap() override;
    void mapDidChange() override;
    // The scales of the loaded objects: points side 20 on the map width, handles side 6 on the
    // handle map.
    void scaleLoaded();

    void deselectHandles();
    // Moves a selected handle (or one whose arm is grabbed) for one drag event at `location`.
    void dragHandle(Handle& handle, const Breakpoint& point, platform::Point location);
    // Grabs the arm from `point` to `handle` when `location` lies on it, away from the point.
    void selectHandleLine(const Breakpoint& point, Handle& handle, platform::Point location);

    // Where the dotted curve's dots lie (view space): from the centres of the points and handles.
    std::vector<platform::Point> curveDots() const;
    // The centre of a point's or a handle's marker (view space).
    static platform::Point markerCentre(const Breakpoint& point, double side);

    void draw(const platform::Rect& dirtyRect) override;
    void drawHandleLines();
    void drawCurve();
    void drawBreakpoint(const Breakpoint& point);
    void drawHandle(const Handle& handle);

    void mouseDown(platform::UIEvent& event) override;
    void mouseDragged(platform::UIEvent& event) override;
    void mouseUp(platform::UIEvent& event) override;

private:
    // Two points and two handles: the curve the view can edit and draw.
    bool hasCurve() const;
};

}  // namespace nw
