#include "app/GuideToolsStandIn.h"

#include <cmath>

#include "platform/UserDefaults.h"
#include "settings/GeometryHelpers.h"
#include "settings/SettingsArchiving.h"
#include "settings/SettingsStore.h"

namespace nw {

using platform::Point;
using platform::Rect;

GuideToolState& guideTools() {
    static GuideToolState* state = [] {
        auto* s = new GuideToolState();
        s->preciseAngles = defaultPreciseAngles();
        return s;
    }();
    return *state;
}

AngleList defaultPreciseAngles() {
    AngleList angles;
    angles.push_back(std::make_shared<Angle>(GridRulersAngleState::Enabled, 0.0));
    angles.push_back(std::make_shared<Angle>(GridRulersAngleState::Enabled, 90.0));
    for (int i = 0; i < 4; ++i) angles.push_back(std::make_shared<Angle>(GridRulersAngleState::None, std::nullopt));
    return angles;
}

namespace guides {
namespace {

std::shared_ptr<RulerPoint> lockedAt(Point p) {
    auto point = std::make_shared<RulerPoint>();
    point->position = p;
    point->state = RulerPoint::State::Locked;
    point->updateAppearance();
    return point;
}

void lock(const std::shared_ptr<RulerPoint>& point) {
    if (!point) return;
    point->state = RulerPoint::State::Locked;
    point->updateAppearance();
}

Point unit(Point v) {
    const double length = std::hypot(v.x, v.y);
    return length > 0 ? Point(v.x / length, v.y / length) : Point();
}

Point centre(const Rect& r) { return {r.midX(), r.midY()}; }

template <std::size_t N>
void restoreInto(std::array<std::shared_ptr<RulerPoint>, N>& target, const RulerPointList& points) {
    for (std::size_t i = 0; i < N; ++i) {
        target[i] = i < points.size() ? points[i] : nullptr;
        lock(target[i]);
    }
}

RulerPointList listOf(std::initializer_list<std::shared_ptr<RulerPoint>> points) {
    RulerPointList list;
    for (const auto& p : points)
        if (p) list.push_back(p);
    return list;
}

}  // namespace

void restoreTwoLockRuler(const RulerPointList& points) {
    auto& g = guideTools();
    if (points.size() < 2) return;
    restoreInto(g.twoLockRulerEnds, points);
    g.twoLockRulerDirection = unit(g.twoLockRulerEnds[1]->position - g.twoLockRulerEnds[0]->position);
    for (auto& p : g.twoLockRulerFurther)
        if (p) p->state = RulerPoint::State::Hidden;
}

void resetBendyRuler() {
    auto& g = guideTools();
    g.bendyEnds = {};
    g.bendyHandlebars = {};
}

void restoreBendyRuler(const RulerPointList& points, const std::optional<std::vector<Point>>& handlebars) {
    auto& g = guideTools();
    if (points.size() < 2 || !points[0] || !points[1]) return;
    g.bendyEnds = {points[0], points[1]};
    lock(points[0]);
    lock(points[1]);
    const Point a = points[0]->position, b = points[1]->position;
    if (handlebars && handlebars->size() >= 2)
        g.bendyHandlebars = {(*handlebars)[0], (*handlebars)[1]};
    else
        g.bendyHandlebars = {(b - a) * 0.33, (a - b) * 0.33};
}

void clearCircularRuler() { guideTools().circularPoints = {}; }

void restoreCircularRuler(const RulerPointList& points) { restoreInto(guideTools().circularPoints, points); }

void updateOffscreenHandle(const std::shared_ptr<RulerPoint>& point, std::shared_ptr<RulerPoint>& handle,
                           const Rect& screen) {
    if (!point || screen.contains(point->position)) {
        handle = nullptr;
        return;
    }
    const Point c = centre(screen);
    const auto crossing = nearestRectBorderIntersection(c, point->position, screen, 0);
    if (!crossing) {
        handle = nullptr;
        return;
    }
    handle = lockedAt(*crossing);
    handle->direction = unit(point->position - c);
}

void restoreOnePointPerspective(const RulerPointList& points, const Rect& screen) {
    auto& g = guideTools();
    g.onePointVanishingPoint = points.empty() ? nullptr : points[0];
    lock(g.onePointVanishingPoint);
    updateOffscreenHandle(g.onePointVanishingPoint, g.onePointEdgeHandle, screen);
}

void updateTwoPointEdgeHandles(const Rect& screen) {
    auto& g = guideTools();
    for (std::size_t i = 0; i < 2; ++i) updateOffscreenHandle(g.twoPointVanishingPoints[i], g.twoPointEdgeHandles[i], screen);
}

void updateThreePointEdgeHandles(const Rect& screen) {
    auto& g = guideTools();
    for (std::size_t i = 0; i < 3; ++i)
        updateOffscreenHandle(g.threePointVanishingPoints[i], g.threePointEdgeHandles[i], screen);
}

void restoreTwoPointPerspective(const RulerPointList& points, const Rect& screen) {
    restoreInto(guideTools().twoPointVanishingPoints, points);
    updateTwoPointEdgeHandles(screen);
}

void restoreThreePointPerspective(const RulerPointList& points, const Rect& screen) {
    restoreInto(guideTools().threePointVanishingPoints, points);
    updateThreePointEdgeHandles(screen);
}

void keepFourPointAxesPerpendicular(bool movedFirst) {
    auto& p = guideTools().fourPointPerspectivePoints;
    if (!p[0] || !p[1] || !p[2]) return;
    const Point c = p[0]->position;
    const auto& moved = movedFirst ? p[1] : p[2];
    const auto& other = movedFirst ? p[2] : p[1];
    const Point d = moved->position - c;
    const double movedDistance = std::hypot(d.x, d.y);
    const Point o = other->position - c;
    const double otherDistance = std::hypot(o.x, o.y);
    if (movedDistance < 0.000001 || otherDistance < 0.000001) return;
    // Perpendicular on the side the other point was on.
    Point perpendicular(-d.y / movedDistance, d.x / movedDistance);
    if (perpendicular.x * o.x + perpendicular.y * o.y < 0) perpendicular = perpendicular * -1.0;
    other->position = c + perpendicular * otherDistance;
}

void updateFourPointDerivedPoints(const Rect& screen) {
    auto& g = guideTools();
    auto& p = g.fourPointPerspectivePoints;
    g.fourPointMirroredPoints = {};
    if (p[0] && p[1]) g.fourPointMirroredPoints[0] = p[0]->position * 2.0 - p[1]->position;
    if (p[0] && p[2]) g.fourPointMirroredPoints[1] = p[0]->position * 2.0 - p[2]->position;
    for (std::size_t i = 0; i < 3; ++i) updateOffscreenHandle(p[i], g.fourPointEdgeHandles[i], screen);
    for (std::size_t i = 0; i < 2; ++i) {
        std::shared_ptr<RulerPoint> mirrored;
        if (g.fourPointMirroredPoints[i]) mirrored = lockedAt(*g.fourPointMirroredPoints[i]);
        updateOffscreenHandle(mirrored, g.fourPointEdgeHandles[3 + i], screen);
    }
}

void restoreFourPointPerspective(const RulerPointList& points, const Rect& screen) {
    restoreInto(guideTools().fourPointPerspectivePoints, points);
    keepFourPointAxesPerpendicular(true);
    updateFourPointDerivedPoints(screen);
}

RulerPointList defaultOnePointPerspective(const Rect& screen) {
    RulerPointList list{lockedAt(centre(screen))};
    restoreOnePointPerspective(list, screen);
    return list;
}

RulerPointList defaultTwoPointPerspective(const Rect& screen) {
    const Point c = centre(screen);
    RulerPointList list{lockedAt(c - Point(50, 50)), lockedAt(c + Point(50, 50))};
    restoreTwoPointPerspective(list, screen);
    return list;
}

RulerPointList defaultThreePointPerspective(const Rect& screen) {
    const Point c = centre(screen);
    RulerPointList list{lockedAt(c + Point(-50, -50)), lockedAt(c + Point(0, 50)), lockedAt(c + Point(50, -50))};
    restoreThreePointPerspective(list, screen);
    return list;
}

RulerPointList defaultFourPointPerspective(const Rect& screen) {
    const Point c = centre(screen);
    RulerPointList list{lockedAt(c), lockedAt(c + Point(200, 0)), lockedAt(c + Point(0, 200))};
    restoreFourPointPerspective(list, screen);
    return list;
}

void saveTwoPointPerspective(platform::UserDefaults& defaults, SettingsStore& settings) {
    const auto& p = guideTools().twoPointVanishingPoints;
    const RulerPointList list = listOf({p[0], p[1]});
    defaults.set("perspectiveTwoPointData", archiveSetting(list));
    settings.setPerspectiveTwoPointData(list);
}

void saveFourPointPerspective(platform::UserDefaults& defaults, SettingsStore& settings) {
    const auto& p = guideTools().fourPointPerspectivePoints;
    const RulerPointList list = listOf({p[0], p[1], p[2]});
    defaults.set("perspectiveFourPointData", archiveSetting(list));
    settings.setPerspectiveFourPointData(list);
}

std::optional<RulerPointList> threePointPerspectivePoints() {
    const auto& p = guideTools().threePointVanishingPoints;
    if (!p[0] || !p[1] || !p[2]) return std::nullopt;
    return RulerPointList{p[0], p[1], p[2]};
}

void clearFourPointPerspective() {
    auto& g = guideTools();
    g.fourPointPerspectivePoints = {};
    g.fourPointMirroredPoints = {};
    g.fourPointEdgeHandles = {};
    g.fourPointHighlightIndex.reset();
}

}  // namespace guides
}  // namespace nw
