#pragma once
// Precise angles and the perspective stroke lock. A stroke is held at its start until the pen has
// moved more than 12 pt; the direction of that movement picks the nearest allowed angle (either
// way along it), and from then on the stroke is locked onto the line through its start at that
// angle. The vanishing-point tools and the Circular ruler use the same nearest-angle search and
// locked point.
//
// Angles are degrees from +y (up) towards +x (right); the direction of θ is (sin θ, cos θ).
#include <optional>

#include "platform/Geometry.h"
#include "platform/input/Event.h"
#include "settings/Angle.h"

namespace nw {

// Degrees per radian as the angle tools have always used it, in single precision.
inline constexpr float kDegreesPerRadian = 57.295784f;

class OverlayView;

// The nearest allowed direction to the movement from `start` to `pen`: an enabled angle or its
// opposite, in [0, 360); none when no enabled angle has a theta.
std::optional<double> nearestPreciseAngle(platform::Point start, platform::Point pen, const AngleList& angles);
// The direction of θ in the angle convention, (sin θ, cos θ).
platform::Point preciseAngleVector(double degrees);
// The pen's direction from start in the angle convention, in (0, 360], computed in single precision.
double preciseAngleOf(platform::Point vector);

class PreciseAngles final {
public:
    // Travel from the start (points) beyond which the direction is fixed; also the click radius.
    static constexpr double kFixingDistance = 12;

    // 0 and 90 degrees enabled, four unused entries.
    static AngleList defaults();

    AngleList angles = defaults();

    // The locked point for the pen point with the perspective magnet; none while the stroke has
    // no start or no lock.
    static std::optional<platform::Point> lockedPoint(const OverlayView& view, platform::Point p);

    void mouseDown(OverlayView& view, platform::Event& event);
    void mouseDragged(OverlayView& view, platform::Event& event);
    void mouseUp(OverlayView& view, platform::Event& event);
    // Clears the lock and puts the six defaults back.
    void reset(OverlayView& view);
    void drawAngleGuides(OverlayView& view) const;
};

}  // namespace nw
