#include "panel/sections/VanishingPointEditorRules.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "overlay/GuideRules.h"
#include "overlay/OverlayView.h"
#include "panel/controls/PanelMath.h"
#include "panel/main/PanelHost.h"
#include "platform/DispatchQueue.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Screen.h"

namespace nw::vanishing_editor {

using platform::Point;
using platform::Size;
using T = PerspectiveToolType;

namespace {

constexpr double kDegree = std::numbers::pi / 180;
// Shorter than this an axis has no direction of its own.
constexpr double kDegenerateLength = 0.001;  // pt

}  // namespace

std::string pointLabel(T tool, int index) {
    switch (tool) {
    case T::PreciseAngles: return {};
    case T::OnePoint: return "VP";
    case T::TwoPoint: return index == 0 ? "Left VP" : "Right VP";
    case T::ThreePoint: return index == 0 ? "Left VP" : index == 1 ? "Center VP" : "Right VP";
    case T::FourPoint: return "Center";
    }
    return {};
}

const char* storedPointsKey(T tool) {
    switch (tool) {
    case T::PreciseAngles: return nullptr;
    case T::OnePoint: return "perspectiveOnePointData";
    case T::TwoPoint: return "perspectiveTwoPointData";
    case T::ThreePoint: return "perspectiveThreePointData";
    case T::FourPoint: return "perspectiveFourPointData";
    }
    return nullptr;
}

RulerPointList storedPoints(const platform::UserDefaults& defaults, T tool) {
    const char* key = storedPointsKey(tool);
    if (!key) return {};
    return guides::storedRulerPoints(defaults, key).value_or(RulerPointList{});
}

std::int64_t roundedWhole(double v) {
    if (std::isnan(v)) return 0;
    constexpr double limit = 9.0e18;  // inside the integer range
    return static_cast<std::int64_t>(panel_math::roundHalfAwayFromZero(std::clamp(v, -limit, limit)));
}

Display displayCoordinates(Point position, Size screen) {
    return {roundedWhole(position.x - screen.width / 2), roundedWhole(position.y - screen.height / 2)};
}

Point editedPosition(double x, double y, Size screen) { return {x + screen.width / 2, y + screen.height / 2}; }

std::optional<FourPointMeasures> fourPointMeasures(const RulerPointList& points) {
    if (points.size() < 3 || !points[0] || !points[1] || !points[2]) return std::nullopt;
    const Point c = points[0]->position;
    const Point h = points[1]->position - c;
    const Point v = points[2]->position - c;
    FourPointMeasures m;
    m.hDist = roundedWhole(std::hypot(h.x, h.y));
    m.vDist = roundedWhole(std::hypot(v.x, v.y));
    // The direction of H-VP clockwise from straight up, turned to the axis's tilt: a full line,
    // so the tilt is taken modulo 180 into (-90, 90].
    const double a = std::atan2(h.x, h.y) / kDegree;
    double t = std::fmod(a - 90, 180);
    if (t > 90) t -= 180;
    if (t <= -90) t += 180;
    m.tiltDeg = t;
    return m;
}

Point horizontalAxisDirection(double t) { return {std::cos(t * kDegree), -std::sin(t * kDegree)}; }
Point verticalAxisDirection(double t) { return {std::sin(t * kDegree), std::cos(t * kDegree)}; }

std::optional<Point> axisPointAtDistance(const RulerPointList& points, int axis, double distance, double tiltDeg) {
    if (points.size() < 3 || !points[0] || !points[std::size_t(axis == 1 ? 1 : 2)]) return std::nullopt;
    const Point c = points[0]->position;
    const Point w = points[std::size_t(axis == 1 ? 1 : 2)]->position - c;
    const double length = std::hypot(w.x, w.y);
    Point d;
    if (length > kDegenerateLength) d = {w.x / length, w.y / length};
    else d = axis == 1 ? horizontalAxisDirection(tiltDeg) : verticalAxisDirection(tiltDeg);
    return Point{c.x + distance * d.x, c.y + distance * d.y};
}

OverlayView* hostedOverlayView() {
    const auto& overlayView = PanelHost::shared().overlayView;
    return overlayView ? overlayView() : nullptr;
}

Size activeScreenSize(const OverlayView* overlay) {
    if (!overlay || !overlay->activeScreen()) return {0, 0};
    return overlay->activeScreen()->frame().size;
}

platform::ObserverToken observeDefaults(std::function<void()> refresh) {
    return platform::NotificationCenter::shared().addObserver(
        platform::UserDefaults::kDidChangeNotification, {}, &platform::DispatchQueue::main(),
        [refresh = std::move(refresh)](const platform::Notification&) { refresh(); });
}

}  // namespace nw::vanishing_editor
