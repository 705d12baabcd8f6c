#include "overlay/VanishingPointState.h"

#include <cmath>

#include "overlay/GuideRules.h"
#include "platform/UserDefaults.h"
#include "settings/GeometryHelpers.h"
#include "settings/SettingsStore.h"

namespace nw {

using platform::Point;
using platform::Rect;

namespace {

std::shared_ptr<RulerPoint> lockedAt(Point p) { return guides::makeRulerPoint(p, RulerPoint::State::Locked); }

void lock(const std::shared_ptr<RulerPoint>& point) { guides::setState(point, RulerPoint::State::Locked); }

Point unitOrZero(Point v) {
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

// The list of the present points; none when a point is missing.
template <std::size_t N>
std::optional<RulerPointList> completeList(const std::array<std::shared_ptr<RulerPoint>, N>& points) {
    RulerPointList list;
    for (const auto& p : points) {
        if (!p) return std::nullopt;
        list.push_back(p);
    }
    return list;
}

void store(platform::UserDefaults& defaults, SettingsStore& settings, const char* key,
           const std::optional<RulerPointList>& points,
           void (SettingsStore::*setter)(std::optional<RulerPointList>)) {
    guides::storeRulerPoints(defaults, key, points);
    (settings.*setter)(guides::storedRulerPoints(defaults, key));
}

}  // namespace

void VanishingPointState::updateOffscreenHandle(const std::shared_ptr<RulerPoint>& point,
                                                std::shared_ptr<RulerPoint>& handle, const Rect& screen) {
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
    handle->direction = unitOrZero(point->position - c);
}

void VanishingPointState::restoreOnePointPerspective(const RulerPointList& points, const Rect& screen) {
    onePointVanishingPoint = points.empty() ? nullptr : points[0];
    lock(onePointVanishingPoint);
    updateOffscreenHandle(onePointVanishingPoint, onePointEdgeHandle, screen);
}

void VanishingPointState::updateTwoPointEdgeHandles(const Rect& screen) {
    for (std::size_t i = 0; i < 2; ++i) updateOffscreenHandle(twoPointVanishingPoints[i], twoPointEdgeHandles[i], screen);
}

void VanishingPointState::updateThreePointEdgeHandles(const Rect& screen) {
    for (std::size_t i = 0; i < 3; ++i)
        updateOffscreenHandle(threePointVanishingPoints[i], threePointEdgeHandles[i], screen);
}

void VanishingPointState::restoreTwoPointPerspective(const RulerPointList& points, const Rect& screen) {
    restoreInto(twoPointVanishingPoints, points);
    updateTwoPointEdgeHandles(screen);
}

void VanishingPointState::restoreThreePointPerspective(const RulerPointList& points, const Rect& screen) {
    restoreInto(threePointVanishingPoints, points);
    updateThreePointEdgeHandles(screen);
}

void VanishingPointState::keepFourPointAxesPerpendicular(bool movedFirst) {
    auto& p = fourPointPerspectivePoints;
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

void VanishingPointState::updateFourPointDerivedPoints(const Rect& screen) {
    auto& p = fourPointPerspectivePoints;
    fourPointMirroredPoints = {};
    if (p[0] && p[1]) fourPointMirroredPoints[0] = p[0]->position * 2.0 - p[1]->position;
    if (p[0] && p[2]) fourPointMirroredPoints[1] = p[0]->position * 2.0 - p[2]->position;
    for (std::size_t i = 0; i < 3; ++i) updateOffscreenHandle(p[i], fourPointEdgeHandles[i], screen);
    for (std::size_t i = 0; i < 2; ++i) {
        std::shared_ptr<RulerPoint> mirrored;
        if (fourPointMirroredPoints[i]) mirrored = lockedAt(*fourPointMirroredPoints[i]);
        updateOffscreenHandle(mirrored, fourPointEdgeHandles[3 + i], screen);
    }
}

void VanishingPointState::restoreFourPointPerspective(const RulerPointList& points, const Rect& screen) {
    restoreInto(fourPointPerspectivePoints, points);
    keepFourPointAxesPerpendicular(true);
    updateFourPointDerivedPoints(screen);
}

RulerPointList VanishingPointState::defaultOnePointPerspective(const Rect& screen) {
    RulerPointList list{lockedAt(centre(screen))};
    restoreOnePointPerspective(list, screen);
    return list;
}

RulerPointList VanishingPointState::defaultTwoPointPerspective(const Rect& screen) {
    const Point c = centre(screen);
    RulerPointList list{lockedAt(c - Point(50, 50)), lockedAt(c + Point(50, 50))};
    restoreTwoPointPerspective(list, screen);
    return list;
}

RulerPointList VanishingPointState::defaultThreePointPerspective(const Rect& screen) {
    const Point c = centre(screen);
    RulerPointList list{lockedAt(c + Point(-50, -50)), lockedAt(c + Point(0, 50)), lockedAt(c + Point(50, -50))};
    restoreThreePointPerspective(list, screen);
    return list;
}

RulerPointList VanishingPointState::defaultFourPointPerspective(const Rect& screen) {
    const Point c = centre(screen);
    RulerPointList list{lockedAt(c), lockedAt(c + Point(200, 0)), lockedAt(c + Point(0, 200))};
    restoreFourPointPerspective(list, screen);
    return list;
}

void VanishingPointState::saveOnePointPerspective(platform::UserDefaults& defaults, SettingsStore& settings) const {
    std::optional<RulerPointList> list;
    if (onePointVanishingPoint) list = RulerPointList{onePointVanishingPoint};
    store(defaults, settings, "perspectiveOnePointData", list, &SettingsStore::setPerspectiveOnePointData);
}

void VanishingPointState::saveTwoPointPerspective(platform::UserDefaults& defaults, SettingsStore& settings) const {
    store(defaults, settings, "perspectiveTwoPointData", completeList(twoPointVanishingPoints),
          &SettingsStore::setPerspectiveTwoPointData);
}

void VanishingPointState::saveThreePointPerspective(platform::UserDefaults& defaults, SettingsStore& settings) const {
    store(defaults, settings, "perspectiveThreePointData", threePointPerspectivePoints(),
          &SettingsStore::setPerspectiveThreePointData);
}

void VanishingPointState::saveFourPointPerspective(platform::UserDefaults& defaults, SettingsStore& settings) const {
    store(defaults, settings, "perspectiveFourPointData", completeList(fourPointPerspectivePoints),
          &SettingsStore::setPerspectiveFourPointData);
}

std::optional<RulerPointList> VanishingPointState::threePointPerspectivePoints() const {
    return completeList(threePointVanishingPoints);
}

void VanishingPointState::clearFourPointPerspective() {
    fourPointPerspectivePoints = {};
    fourPointMirroredPoints = {};
    fourPointEdgeHandles = {};
    fourPointHighlightIndex.reset();
}

}  // namespace nw
