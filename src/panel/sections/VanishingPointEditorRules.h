#pragma once
// The arithmetic of the vanishing-point editors. The editors show a point relative to the middle
// of the overlay's active screen (whole points, y up) and hand positions in overlay view
// coordinates back to the coordinator; the four-point editors read the axis lengths and the tilt
// of the first axis from the stored centre, H-VP and V-VP, and place a point along an axis.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Geometry.h"
#include "platform/NotificationCenter.h"
#include "settings/RulerPoint.h"
#include "settings/ToolTypes.h"

namespace nw::platform {
class UserDefaults;
}

namespace nw {

class OverlayView;

namespace vanishing_editor {

inline constexpr std::int64_t kCoordinateLimit = 10000;  // pt either way
inline constexpr std::int64_t kDistanceLimit = 20000;    // pt
inline constexpr std::int64_t kTiltLimit = 90;           // degrees either way

// The dot's help text: "VP"; "Left VP", "Right VP"; "Left VP", "Center VP", "Right VP"; "Center".
std::string pointLabel(PerspectiveToolType tool, int index);
// The user-defaults key under which the overlay stores the tool's points; null for precise angles.
const char* storedPointsKey(PerspectiveToolType tool);
// The tool's stored points; empty when absent or unreadable.
RulerPointList storedPoints(const platform::UserDefaults& defaults, PerspectiveToolType tool);

// Halves away from zero, NaN-safe (0), within the integer range.
std::int64_t roundedWhole(double value);

struct Display {
    std::int64_t x = 0;
    std::int64_t y = 0;
    friend bool operator==(const Display&, const Display&) = default;
};
// The point relative to the middle of a screen of `screen` size, rounded.
Display displayCoordinates(platform::Point position, platform::Size screen);
// The position the shown (x, y) stands for.
platform::Point editedPosition(double x, double y, platform::Size screen);

// The four-point measures: the lengths of the two axes and the tilt of the first, in (-90, 90]
// degrees (0 with H-VP level with the centre, positive turned clockwise).
struct FourPointMeasures {
    double tiltDeg = 0;
    std::int64_t hDist = 0;
    std::int64_t vDist = 0;
};
// From a stored list of centre, H-VP and V-VP; none for fewer than three entries.
std::optional<FourPointMeasures> fourPointMeasures(const RulerPointList& points);
// The axis directions of a tilt (overlay coordinates, y up): H (cos t, -sin t), V (sin t, cos t).
platform::Point horizontalAxisDirection(double tiltDeg);
platform::Point verticalAxisDirection(double tiltDeg);
// Where axis point `axis` (1 H-VP, 2 V-VP) goes for `distance` from the centre: along its
// present direction, or along the tilt's axis when it lies on the centre. None for fewer than
// three entries.
std::optional<platform::Point> axisPointAtDistance(const RulerPointList& points, int axis, double distance,
                                                   double tiltDeg);

// The overlay's view while its controller exists (through the panel host).
OverlayView* hostedOverlayView();
// The size of the overlay's active screen; 0 x 0 without one.
platform::Size activeScreenSize(const OverlayView* overlay);
// Calls `refresh` on the main queue after every change of the user defaults (any domain), as
// long as the token lives: the editors show what the overlay stored last.
[[nodiscard]] platform::ObserverToken observeDefaults(std::function<void()> refresh);

}  // namespace vanishing_editor
}  // namespace nw
