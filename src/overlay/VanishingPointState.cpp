/*
 * Turns lists of ruler points into the live points of the vanishing-point tools, derives the edge
 * handles from them, and writes the points back. Default layouts are built as fresh lists and take
 * the same restore path as stored ones, so both end up locked and with handles placed. Handles are
 * computed from the positions at the time of the call and don't follow a point by themselves: the
 * matching update has to run again after a move. For four points the axes are squared first, since
 * the handles depend on the result. The look methods copy the drawable values out, so that two
 * moments can be compared after the live points have changed.
 */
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

// Edge handles sit this far inside the screen's border (points).
constexpr double kHandleInset = 20;

std::shared_ptr<RulerPoint> lockedAt(Point p) { return guides::makeRulerPoint(p, RulerPoint::State::Locked); }

// Uses the size only, so the result is relative to a rectangle starting at (0, 0): 1000 x 800
// gives (500, 400).
Point centre(const Rect& r) { return {r.width() / 2, r.height() / 2}; }

template <std::size_t N>
void restoreInto(std::array<std::shared_ptr<RulerPoint>, N>& target, const RulerPointList& points) {
    // A short list leaves the remaining slots null, and surplus points are ignored. The slots
    // share the list's point objects, so locking them here is also seen through the list.
    for (std::size_t i = 0; i < N; ++i) {
        target[i] = i < points.size() ? points[i] : nullptr;
        guides::setState(target[i], RulerPoint::State::Locked);
    }
}

// The list of the present points; none when a point is missing.
template <std::size_t N>
std::optional<RulerPointList> completeList(const std::array<std::shared_ptr<RulerPoint>, N>& points) {
    RulerPointList list;
    // One missing point voids the whole list, so a half-placed set is never passed on as if it
    // were complete.
    for (const auto& p : points) {
        if (!p) return std::nullopt;
        list.push_back(p);
    }
    return list;
}

void store(platform::UserDefaults& defaults, SettingsStore& settings, const char* key,
           const std::optional<RulerPointList>& points,
           void (SettingsStore::*setter)(std::optional<RulerPointList>)) {
    // The write has to come first: the next line reads the same key, and in the other order the
    // settings would get the previous list.
    guides::storeRulerPoints(defaults, key, points);
    (settings.*setter)(guides::storedRulerPoints(defaults, key));
}

// Puts the handle (made when missing) at `at`, pointing along `direction`.
void placeHandle(std::shared_ptr<RulerPoint>& handle, Point vanishingPoint, Point at, Point direction) {
    // An existing handle object is kept and only its position and direction change, so its state,
    // radius and alpha survive repeated updates. A new one starts at the vanishing point, but the
    // next line moves it at once.
    if (!handle) handle = lockedAt(vanishingPoint);
    handle->position = at;
    handle->direction = direction;
}

}  // namespace

// Every entry is an Angle object of its own, so changing one slot leaves the others alone. Count 4
// with {0.0} gives one enabled angle followed by three default ones; a count below the number of
// thetas does not shorten the list.
AngleList VanishingPointState::directionList(std::size_t count, std::initializer_list<double> enabled) {
    AngleList list;
    for (const double theta : enabled) list.push_back(std::make_shared<Angle>(GridRulersAngleState::Enabled, theta));
    while (list.size() < count) list.push_back(std::make_shared<Angle>());
    return list;
}

void VanishingPointState::updateOffscreenHandle(const std::shared_ptr<RulerPoint>& point,
                                                std::shared_ptr<RulerPoint>& handle, const Rect& screen) {
    // Without a point the handle is left as it was, not cleared.
    if (point) updateOffscreenHandle(point->position, handle, screen);
}

void VanishingPointState::updateOffscreenHandle(Point position, std::shared_ptr<RulerPoint>& handle, const Rect& screen) {
    const Rect r{{0, 0}, screen.size};
    if (r.contains(position)) {
        handle = nullptr;
        return;
    }
    const Point c = centre(r);
    // On a 1000 x 800 screen a point at (1500, 400) is joined to the centre (500, 400); with the
    // inset of 20 the handle lands at (980, 400) and its direction is (1, 0).
    const auto crossing = nearestRectBorderIntersection(position, c, r, kHandleInset);
    if (!crossing) return;
    placeHandle(handle, position, *crossing, guides::unit(position - c));
}

// Both points are needed, because each handle lies on the line through the two; with one missing,
// neither slot is touched. For points at (-500, 400) and (1500, 400) on a 1000 x 800 screen the
// handles go to (20, 400) and (980, 400), pointing left and right, away from each other.
void VanishingPointState::updateTwoPointEdgeHandles(const Rect& screen) {
    auto& p = twoPointVanishingPoints;
    if (!p[0] || !p[1]) return;
    const Rect r{{0, 0}, screen.size};
    for (std::size_t i = 0; i < 2; ++i) {
        const RulerPoint& point = *p[i];
        const RulerPoint& other = *p[1 - i];
        if (r.contains(point.position)) {
            twoPointEdgeHandles[i] = nullptr;
            continue;
        }
        const auto crossing = nearestRectBorderIntersection(point.position, other.position, r, kHandleInset);
        if (!crossing) continue;
        placeHandle(twoPointEdgeHandles[i], point.position, *crossing, guides::unit(point.position - other.position));
    }
}

void VanishingPointState::updateThreePointEdgeHandles(const Rect& screen) {
    auto& p = threePointVanishingPoints;
    if (!p[0] || !p[1] || !p[2]) return;
    const Rect r{{0, 0}, screen.size};
    for (std::size_t i = 0; i < 3; ++i) {
        const Point v = p[i]->position;
        if (r.contains(v)) {
            threePointEdgeHandles[i] = nullptr;
            continue;
        }
        const Point a = p[(i + 1) % 3]->position, b = p[(i + 2) % 3]->position;
        // The sum of two unit vectors halves the angle between them; unnormalised, the farther
        // point would pull the line towards itself. With v at (500, -500) and the others at (0,
        // 700) and (1000, 700) it points straight up, so on a 1000 x 800 screen the handle sits at
        // (500, 20) and points down, back towards v.
        const Point bisector = guides::unit(a - v) + guides::unit(b - v);
        const Point far = v + guides::unit(bisector) * (2 * r.width());
        const auto crossing = nearestRectBorderIntersection(v, far, r, kHandleInset);
        if (!crossing) continue;
        placeHandle(threePointEdgeHandles[i], v, *crossing, guides::unit(v - *crossing));
    }
}

void VanishingPointState::restoreOnePointPerspective(const RulerPointList& points, const Rect& screen) {
    // Only the first point of the list is used; an empty list clears the vanishing point.
    onePointVanishingPoint = points.empty() ? nullptr : points[0];
    guides::setState(onePointVanishingPoint, RulerPoint::State::Locked);
    updateOffscreenHandle(onePointVanishingPoint, onePointEdgeHandle, screen);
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
    const Point u = p[1]->position - c, v = p[2]->position - c;
    const double lu = guides::length(u), lv = guides::length(v);
    // Both lengths are divisors or scale factors below, and an axis point on the centre has no
    // direction to be perpendicular to, so the points stay as they are.
    if (lu <= 1e-6 || lv <= 1e-6) return;
    const double cross = guides::cross(u, v);
    if (movedFirst) {
        const Point uh{u.x / lu, u.y / lu};
        // The sign of the cross product picks which of the two perpendiculars is used, which keeps
        // the point from flipping across the axis. With the centre at (0, 0), first (100, 0) and
        // second (30, 40), the cross product is 4000 and the second point goes to (0, 50), still
        // 50 from the centre. A cross product of zero takes the counterclockwise side.
        p[2]->position = cross < 0 ? c + Point(uh.y, -uh.x) * lv : c + Point(-uh.y, uh.x) * lv;
    } else {
        const Point vh{v.x / lv, v.y / lv};
        p[1]->position = cross > 0 ? c + Point(vh.y, -vh.x) * lu : c + Point(-vh.y, vh.x) * lu;
    }
}

std::vector<Point> VanishingPointState::fourPointVanishingPositions() const {
    const auto& p = fourPointPerspectivePoints;
    if (!p[0] || !p[1] || !p[2]) return {};
    const Point c = p[0]->position;
    // A mirror is the axis point reflected through the centre: centre (500, 400) and first (700,
    // 400) give (300, 400).
    return {c, p[1]->position, c * 2.0 - p[1]->position, p[2]->position, c * 2.0 - p[2]->position};
}

std::optional<double> VanishingPointState::fourPointFirstAxisAngle() const {
    const auto& p = fourPointPerspectivePoints;
    if (!p[0] || !p[1]) return std::nullopt;
    const Point d = p[1]->position - p[0]->position;
    // Compares the squared length, so the limit is roughly 0.00003 points. Written as a negation,
    // it also rejects a NaN distance.
    if (!(d.x * d.x + d.y * d.y > 1e-9)) return std::nullopt;
    // x is passed before y so that zero lies along +y: a first axis of (200, 0) gives π/2.
    return std::atan2(d.x, d.y);
}

void VanishingPointState::updateFourPointDerivedPoints(const Rect& screen) {
    const auto& p = fourPointPerspectivePoints;
    if (!p[0] || !p[1] || !p[2]) return;
    // Every drag of a point runs this: the mirrors are taken as positions, not made as points.
    const Point c = p[0]->position;
    // The slot order matches fourPointVanishingPositions(), so index k means the same vanishing
    // position in both.
    updateOffscreenHandle(c, fourPointEdgeHandles[0], screen);
    updateOffscreenHandle(p[1]->position, fourPointEdgeHandles[1], screen);
    updateOffscreenHandle(c * 2.0 - p[1]->position, fourPointEdgeHandles[2], screen);
    updateOffscreenHandle(p[2]->position, fourPointEdgeHandles[3], screen);
    updateOffscreenHandle(c * 2.0 - p[2]->position, fourPointEdgeHandles[4], screen);
}

void VanishingPointState::restoreFourPointPerspective(const RulerPointList& points, const Rect& screen) {
    restoreInto(fourPointPerspectivePoints, points);
    // A restored first axis is taken as given and the second is fitted to it. This must precede
    // the handle update, which reads the second point and its mirror.
    keepFourPointAxesPerpendicular(true);
    updateFourPointDerivedPoints(screen);
}

RulerPointList VanishingPointState::defaultOnePointPerspective(const Rect& screen) {
    restoreOnePointPerspective({lockedAt(centre(screen))}, screen);
    // The returned list shares the live point, so later moves show in it too.
    return onePointVanishingPoint ? RulerPointList{onePointVanishingPoint} : RulerPointList{};
}

RulerPointList VanishingPointState::defaultTwoPointPerspective(const Rect& screen) {
    const Point c = centre(screen);
    restoreTwoPointPerspective({lockedAt({c.x - 50, c.y - 50}), lockedAt({c.x + 50, c.y + 50})}, screen);
    return completeList(twoPointVanishingPoints).value_or(RulerPointList{});
}

RulerPointList VanishingPointState::defaultThreePointPerspective(const Rect& screen) {
    const Point c = centre(screen);
    restoreThreePointPerspective(
        {lockedAt({c.x - 50, c.y - 50}), lockedAt({c.x, c.y + 50}), lockedAt({c.x + 50, c.y - 50})}, screen);
    return threePointPerspectivePoints().value_or(RulerPointList{});
}

RulerPointList VanishingPointState::defaultFourPointPerspective(const Rect& screen) {
    const Point c{screen.width() * 0.5, screen.height() * 0.5};
    // The offsets are already perpendicular and equally long, so the squaring step in the restore
    // keeps this layout.
    restoreFourPointPerspective({lockedAt(c), lockedAt(c + Point(200, 0)), lockedAt(c + Point(0, 200))}, screen);
    return completeList(fourPointPerspectivePoints).value_or(RulerPointList{});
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

// The direction list and the bent-rays setting are not reset and carry over to the next use of the
// tool.
void VanishingPointState::clearFourPointPerspective() {
    fourPointPerspectivePoints = {};
    fourPointEdgeHandles = {};
    fourPointStrokeTracker = nullptr;
    fourPointFirstAxisArc.reset();
    fourPointSecondAxisArc.reset();
    fourPointStrokeArc.reset();
    fourPointHighlightIndex.reset();
}

// look() fills the array through a running index without a bounds check. The sum is 2 + 2 + 2 + 3
// + 3 + 3 + 5 = 20; resizing one of the tool arrays without the look stops the build here instead
// of writing past the end.
static_assert(std::tuple_size_v<decltype(VanishingPointState::Look::points)> ==
                  2 + std::tuple_size_v<decltype(VanishingPointState::twoPointVanishingPoints)> +
                      std::tuple_size_v<decltype(VanishingPointState::twoPointEdgeHandles)> +
                      std::tuple_size_v<decltype(VanishingPointState::threePointVanishingPoints)> +
                      std::tuple_size_v<decltype(VanishingPointState::threePointEdgeHandles)> +
                      std::tuple_size_v<decltype(VanishingPointState::fourPointPerspectivePoints)> +
                      std::tuple_size_v<decltype(VanishingPointState::fourPointEdgeHandles)>,
              "the look holds every point and handle of the tools");

namespace {

VanishingPointState::PointLook pointLook(const std::shared_ptr<RulerPoint>& p) {
    // A missing point yields the default look with present false, so it differs from a point that
    // exists but is hidden.
    if (!p) return {};
    return {true, p->state, p->position, p->direction, p->radius, p->alpha};
}

// A tool's vanishing points, then its edge handles.
template <std::size_t N>
VanishingPointState::ToolLook toolLook(const std::array<std::shared_ptr<RulerPoint>, N>& points,
                                       const std::array<std::shared_ptr<RulerPoint>, N>& handles) {
    VanishingPointState::ToolLook look;
    for (std::size_t i = 0; i < N; ++i) {
        look.points[i] = pointLook(points[i]);
        // Handles follow directly after the points: the two-point tool uses slots 0 to 3 and
        // leaves 4 and 5 at their defaults, the three-point tool fills all six. N may not exceed
        // 3.
        look.points[N + i] = pointLook(handles[i]);
    }
    return look;
}

}  // namespace

VanishingPointState::ToolLook VanishingPointState::onePointLook() const {
    ToolLook look;
    look.points[0] = pointLook(onePointVanishingPoint);
    look.points[1] = pointLook(onePointEdgeHandle);
    return look;
}

VanishingPointState::ToolLook VanishingPointState::twoPointLook() const {
    return toolLook(twoPointVanishingPoints, twoPointEdgeHandles);
}

VanishingPointState::ToolLook VanishingPointState::threePointLook() const {
    return toolLook(threePointVanishingPoints, threePointEdgeHandles);
}

VanishingPointState::Look VanishingPointState::look() const {
    Look look;
    std::size_t i = 0;
    // Missing points take a slot as well, so a given point has the same index in every look and
    // comparisons stay aligned.
    const auto add = [&](const std::shared_ptr<RulerPoint>& p) { look.points[i++] = pointLook(p); };
    add(onePointVanishingPoint);
    add(onePointEdgeHandle);
    for (const auto& p : twoPointVanishingPoints) add(p);
    for (const auto& p : twoPointEdgeHandles) add(p);
    for (const auto& p : threePointVanishingPoints) add(p);
    for (const auto& p : threePointEdgeHandles) add(p);
    for (const auto& p : fourPointPerspectivePoints) add(p);
    for (const auto& p : fourPointEdgeHandles) add(p);
    look.fourPointHighlightIndex = fourPointHighlightIndex;
    const std::array<const std::optional<PerspectiveCircle>*, 3> circles{&fourPointFirstAxisArc, &fourPointSecondAxisArc,
                                                                         &fourPointStrokeArc};
    for (std::size_t k = 0; k < circles.size(); ++k) {
        // The first star reaches the optional behind the pointer, which is then tested. An absent
        // circle keeps an empty centre and radius 0, so its appearing or vanishing changes the
        // look.
        if (!*circles[k]) continue;
        look.circleCenters[k] = (*circles[k])->center;
        look.circleRadii[k] = (*circles[k])->radius;
    }
    look.fourPointBentRaysEnabled = fourPointBentRaysEnabled;
    return look;
}

}  // namespace nw
