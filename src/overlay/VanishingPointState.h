#pragma once
// The state of the vanishing-point tools (one to four vanishing points): their points, the edge
// handles of points beyond the active screen, the stroke trackers and direction lists, the
// four-point circles, and the steps the application core runs on them: restore, default layouts,
// saving and the edge-handle placement. The tools' pen handling (OnePointPerspective ...
// FourPointPerspective) and drawing work on it.
//
// `screen` is the active screen's rectangle in view coordinates (origin at its bottom left).
// Main thread only.
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "settings/Angle.h"
#include "settings/RulerPoint.h"

namespace nw::platform {
class UserDefaults;
}

namespace nw {

class SettingsStore;

// A circle of the four-point tool's bent rays (view coordinates).
struct PerspectiveCircle {
    platform::Point center;
    double radius = 0;
};

class VanishingPointState final {
public:
    // ---- one point ----
    std::shared_ptr<RulerPoint> onePointVanishingPoint;
    std::shared_ptr<RulerPoint> onePointEdgeHandle;
    // Follows the pen between strokes (RepositionHover) and marks a stroke whose direction is
    // fixed (DrawingStart); never drawn, never removed. Likewise for the other tools.
    std::shared_ptr<RulerPoint> onePointStrokeTracker;
    // Vertical, horizontal, and towards the vanishing point (set at each stroke start).
    AngleList onePointDirectionAngles = directionList(3, {0.0, 90.0});

    // ---- two points ----
    std::array<std::shared_ptr<RulerPoint>, 2> twoPointVanishingPoints;
    std::array<std::shared_ptr<RulerPoint>, 2> twoPointEdgeHandles;
    std::shared_ptr<RulerPoint> twoPointStrokeTracker;
    // Perpendicular to the horizon, towards each point, and along the horizon with Shift.
    AngleList twoPointDirectionAngles = directionList(4, {0.0});

    // ---- three points ----
    std::array<std::shared_ptr<RulerPoint>, 3> threePointVanishingPoints;
    std::array<std::shared_ptr<RulerPoint>, 3> threePointEdgeHandles;
    std::shared_ptr<RulerPoint> threePointStrokeTracker;
    AngleList threePointDirectionAngles = directionList(3, {});

    // ---- four points: centre, first and second axis point ----
    std::array<std::shared_ptr<RulerPoint>, 3> fourPointPerspectivePoints;
    // Centre, first, mirror of first, second, mirror of second.
    std::array<std::shared_ptr<RulerPoint>, 5> fourPointEdgeHandles;
    std::shared_ptr<RulerPoint> fourPointStrokeTracker;
    AngleList fourPointDirectionAngles = directionList(5, {});
    bool fourPointBentRaysEnabled = false;
    // The part whose rays alone are drawn: 0 the centre, 1 the first axis, 2 the second axis.
    std::optional<int> fourPointHighlightIndex;
    // The circles through each axis's two vanishing points and the stroke start (bent rays), and
    // the one the current stroke is locked to.
    std::optional<PerspectiveCircle> fourPointFirstAxisArc;
    std::optional<PerspectiveCircle> fourPointSecondAxisArc;
    std::optional<PerspectiveCircle> fourPointStrokeArc;

    void restoreOnePointPerspective(const RulerPointList& points, const platform::Rect& screen);
    void restoreTwoPointPerspective(const RulerPointList& points, const platform::Rect& screen);
    void restoreThreePointPerspective(const RulerPointList& points, const platform::Rect& screen);
    void restoreFourPointPerspective(const RulerPointList& points, const platform::Rect& screen);
    // Place the default points around the screen's centre and answer them (the caller saves).
    RulerPointList defaultOnePointPerspective(const platform::Rect& screen);
    RulerPointList defaultTwoPointPerspective(const platform::Rect& screen);
    RulerPointList defaultThreePointPerspective(const platform::Rect& screen);
    RulerPointList defaultFourPointPerspective(const platform::Rect& screen);
    // Store the tool's points under their key (removed while the set is incomplete) and hand what
    // was stored, read back, to the settings.
    void saveOnePointPerspective(platform::UserDefaults& defaults, SettingsStore& settings) const;
    void saveTwoPointPerspective(platform::UserDefaults& defaults, SettingsStore& settings) const;
    void saveThreePointPerspective(platform::UserDefaults& defaults, SettingsStore& settings) const;
    void saveFourPointPerspective(platform::UserDefaults& defaults, SettingsStore& settings) const;
    // All three ThreePoint vanishing points, or nothing.
    std::optional<RulerPointList> threePointPerspectivePoints() const;
    // Points, edge handles, tracker, circles and highlight of the four-point tool.
    void clearFourPointPerspective();

    // The handle of a vanishing point beyond the screen: where the segment from the point to the
    // screen's centre crosses the screen's border inset by 20 pt, pointing from the centre
    // towards the point; none for a point on the screen. No crossing leaves the slot as it is.
    static void updateOffscreenHandle(const std::shared_ptr<RulerPoint>& point, std::shared_ptr<RulerPoint>& handle,
                                      const platform::Rect& screen);
    // The same for a vanishing position that is no point of its own (a four-point mirror).
    static void updateOffscreenHandle(platform::Point position, std::shared_ptr<RulerPoint>& handle,
                                      const platform::Rect& screen);
    // Each off-screen point's handle sits where the horizon, followed towards the other point,
    // enters the inset screen.
    void updateTwoPointEdgeHandles(const platform::Rect& screen);
    // Each off-screen point's handle sits on the bisector of its rays towards the other two.
    void updateThreePointEdgeHandles(const platform::Rect& screen);
    // Re-places the second axis point (movedFirst) or the first perpendicular to the other axis,
    // at its own distance from the centre and on the side where it lay.
    void keepFourPointAxesPerpendicular(bool movedFirst);
    // The edge handles of the five vanishing positions.
    void updateFourPointDerivedPoints(const platform::Rect& screen);
    // Centre, first, mirror of first, second, mirror of second; empty unless all three exist.
    std::vector<platform::Point> fourPointVanishingPositions() const;
    // The angle of the first axis (radians from +y towards +x); none without one.
    std::optional<double> fourPointFirstAxisAngle() const;

    // What the tools draw of this state (the points and handles as drawn, the four-point tool's
    // circles and highlight; the stroke trackers are never drawn): equal looks draw the same, so
    // a hover that leaves the look as it was needs no new drawing.
    struct PointLook {
        bool present = false;
        RulerPoint::State state = RulerPoint::State::Hidden;
        platform::Point position, direction;
        double radius = 0, alpha = 0;
        friend bool operator==(const PointLook&, const PointLook&) = default;
    };
    struct Look {
        // The one-point tool's point and handle, then the other tools' points and handles.
        std::array<PointLook, 2 + 2 * 2 + 3 * 2 + 3 + 5> points;
        std::optional<int> fourPointHighlightIndex;
        std::array<std::optional<platform::Point>, 3> circleCenters;
        std::array<double, 3> circleRadii{};
        bool fourPointBentRaysEnabled = false;
        friend bool operator==(const Look&, const Look&) = default;
    };
    Look look() const;
    // The points and handles of the one-, two- or three-point tool alone, as look() has them (the
    // rest unset): what that tool's hover changes of the look, at a fraction of look()'s cost.
    struct ToolLook {
        std::array<PointLook, 6> points;
        friend bool operator==(const ToolLook&, const ToolLook&) = default;
    };
    ToolLook onePointLook() const;
    ToolLook twoPointLook() const;
    ToolLook threePointLook() const;

private:
    // `count` angles: the given thetas enabled, the rest unused.
    static AngleList directionList(std::size_t count, std::initializer_list<double> enabled);
};

}  // namespace nw
