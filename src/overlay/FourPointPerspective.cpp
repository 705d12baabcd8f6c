/*
 * Turns pen events into edits of a centre and two axis points, or into strokes guided by them.
 * Each handler first asks which slot is active: an active slot means a point is being placed or
 * moved, no active slot means the pen is hovering over the finished figure or drawing. A press
 * prepares the direction angles and axis circles, the drag picks one of them once the pen has left
 * the hold radius, and the release finishes with that choice. All of this lives in the shared
 * VanishingPointState, so the handlers depend on the order hover, press, drag, release.
 */
#include "overlay/FourPointPerspective.h"

#include <cmath>

#include "overlay/GuideRules.h"
#include "overlay/OverlayView.h"
#include "overlay/PreciseAngles.h"
#include "overlay/VanishingPointRules.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsStore.h"

namespace nw {

using platform::Event;
using platform::EventType;
using platform::Point;
using State = RulerPoint::State;

namespace {

constexpr const char* kFourPointStoreKey = "perspectiveFourPointData";

// The slot numbers must match the storage order of the points, because the handlers index the
// array by slot and also unpack it as centre, first, second.
enum Slot : std::size_t { centreSlot = 0, firstSlot = 1, secondSlot = 2 };

// Mirrors are worked out when needed, not stored. With the centre at (10, 10), the point (13, 14)
// has its mirror at (7, 6).
Point mirror(Point centre, Point p) { return centre * 2.0 - p; }

// The two states in which a point follows the pen during hover: being placed for the first time,
// or picked up again.
bool placedOrCarried(const std::shared_ptr<RulerPoint>& point) {
    return guides::hasState(point, State::Initialising, State::RepositionHover);
}

bool placedOrMoved(const std::shared_ptr<RulerPoint>& point) {
    return vanishing::isMoving(point) || guides::hasState(point, State::Initialising);
}

}  // namespace

std::optional<PerspectiveCircle> circleThrough(Point a, Point b, Point c) {
    // Coordinates are taken relative to c, and d is twice the cross product of a - c and b - c, so
    // it nears zero as the points line up. For (1, 0), (0, 1) and (0, 0), d is 2, the centre is
    // (0.5, 0.5) and the radius about 0.707.
    const double d = 2 * ((a.x - c.x) * (b.y - c.y) - (a.y - c.y) * (b.x - c.x));
    if (std::abs(d) <= 1e-9) return std::nullopt;
    const double sa = (a.x - c.x) * (a.x - c.x) + (a.y - c.y) * (a.y - c.y);
    const double sb = (b.x - c.x) * (b.x - c.x) + (b.y - c.y) * (b.y - c.y);
    const Point o{c.x + ((b.y - c.y) * sa - (a.y - c.y) * sb) / d, c.y + ((a.x - c.x) * sb - (b.x - c.x) * sa) / d};
    const double r = guides::distance(o, a);
    // Written as a negated comparison so that a radius that is not a number is refused as well.
    if (!(r < 1e6)) return std::nullopt;
    return PerspectiveCircle{o, r};
}

Point horizontalOrVerticalPoint(Point point, Point anchor) {
    const Point d = point - anchor;
    // The full distance is kept, not just the larger component: with the anchor at (0, 0), the
    // point (3, 4) becomes (0, 5) and (-4, 3) becomes (-5, 0).
    const double l = guides::length(d);
    if (l <= 1e-6) return point;
    if (std::abs(d.x) >= std::abs(d.y)) return {anchor.x + (d.x < 0 ? -l : l), anchor.y};
    return {anchor.x, anchor.y + (d.y < 0 ? -l : l)};
}

void FourPointPerspective::save(OverlayView& view) const {
    s_.saveFourPointPerspective(view.settings().defaults(), view.settings());
}

bool FourPointPerspective::isEditing() const {
    // Empty slots are handed to the check too, since the figure may be only partly placed.
    for (const auto& point : s_.fourPointPerspectivePoints)
        if (placedOrMoved(point)) return true;
    return false;
}

void FourPointPerspective::moveFigure(RulerPoint& point, Point to) {
    // The shift has to be taken before the position is overwritten. The point itself is skipped in
    // the loop, or it would move twice.
    const Point shift = to - point.position;
    point.position = to;
    for (const auto& other : s_.fourPointPerspectivePoints)
        if (other && other.get() != &point) other->position = other->position + shift;
}

void FourPointPerspective::updateDerivedPoints(OverlayView& view) {
    // The view is asked to redraw here as well, so callers that only change positions need this
    // one call to refresh the figure.
    s_.updateFourPointDerivedPoints({{0, 0}, guides::activeScreenSize(view)});
    view.requestPerspectiveRedraw();
}

void FourPointPerspective::carryCentre(OverlayView& view, Point p) {
    auto& [centre, first, second] = s_.fourPointPerspectivePoints;
    // The shift is measured from where the centre ends up, not from p, because the axis points may
    // keep it from getting there. Moving both points by that shift keeps the lengths and
    // directions of the axes.
    const Point before = centre->position;
    if (first) guides::moveRulerPoint(*centre, p, *first);
    if (second) guides::moveRulerPoint(*centre, p, *second);
    const Point shift = centre->position - before;
    if (first) first->position = first->position + shift;
    if (second) second->position = second->position + shift;
    updateDerivedPoints(view);
}

void FourPointPerspective::hover(OverlayView& view, Point screenPoint, const platform::EventSystem& keys) {
    view.displayState = OverlayViewDisplayState::FourLockedPerspective;
    const Point p = guides::screenToView(view, screenPoint);
    auto& points = s_.fourPointPerspectivePoints;
    auto& [centre, first, second] = points;
    const auto active = vanishing::activeSlot(points);
    // The first hover after a slot becomes active creates its point under the pen. Later hovers
    // find it in the Initialising state and move it.
    if (active && !points[*active]) {
        points[*active] = guides::makeRulerPoint(p, State::Initialising);
    } else if (active == centreSlot) {
        if (centre->state == State::Initialising)
            centre->position = p;
        else if (centre->state == State::RepositionHover)
            carryCentre(view, p);
    } else if (active == firstSlot) {
        if (placedOrCarried(first)) {
            // With the space bar down the figure moves as a whole, so the distance to the centre
            // and the Shift rule play no part.
            if (view.isHoldingDownSpaceBar) {
                moveFigure(*first, p);
            } else {
                // The point is first moved with regard to the other points, and Shift then turns
                // the result onto the horizontal or vertical. In the other order the avoidance
                // could push it off that line again.
                guides::moveRulerPoint(*first, p, *centre);
                if (second) guides::moveRulerPoint(*first, p, *second);
                if (vanishing::shiftKeyDown(keys))
                    first->position = horizontalOrVerticalPoint(first->position, centre->position);
            }
            // The flag is true where the first point leads and the second has to suit it, and
            // false where a moved second point leads.
            s_.keepFourPointAxesPerpendicular(true);
            // While a point is still being placed this update waits. The release that sets down
            // the second point does it for the complete figure.
            if (first->state == State::RepositionHover) updateDerivedPoints(view);
        }
    } else if (active == secondSlot) {
        if (placedOrCarried(second)) {
            if (view.isHoldingDownSpaceBar) {
                moveFigure(*second, p);
                s_.keepFourPointAxesPerpendicular(true);
            } else {
                guides::moveRulerPoint(*second, p, *centre);
                guides::moveRulerPoint(*second, p, *first);
                if (vanishing::shiftKeyDown(keys)) {
                    second->position = horizontalOrVerticalPoint(second->position, centre->position);
                    // False even while placing, so that the first axis gives way and the second
                    // point stays on the line Shift has put it on.
                    s_.keepFourPointAxesPerpendicular(false);
                } else {
                    // Placing keeps the second point on the perpendicular; carrying it turns the axes.
                    s_.keepFourPointAxesPerpendicular(second->state == State::Initialising);
                }
            }
            if (second->state == State::RepositionHover) updateDerivedPoints(view);
        }
    } else {
        auto& tracker = s_.fourPointStrokeTracker;
        // With the figure settled, a tracker stands in for the pen. It is made on the first such
        // hover and is the object whose state later tells a waiting stroke from a running one.
        if (!tracker) {
            tracker = guides::makeRulerPoint(p, State::RepositionHover);
        } else if (tracker->state == State::RepositionHover) {
            const Point c = centre->position;
            guides::setState(centre, vanishing::hits(p, centre) ? State::Detected : State::Locked);
            for (auto* axis : {&first, &second}) {
                // The mirror has no point object of its own, so hovering over either end of an
                // axis marks the placed point.
                const bool over = vanishing::hits(p, *axis) || guides::inGrabSquare(p, mirror(c, (*axis)->position));
                guides::setState(*axis, over ? State::Detected : State::Locked);
            }
            tracker->position = p;
        }
    }
    view.requestToolRedraw();
}

void FourPointPerspective::mouseDown(OverlayView& view, Event& event) {
    const Point p = guides::viewLocation(view, event);
    // Stored before anything else, because the drag measures from this position whether the pen
    // has left the hold radius.
    view.rulerMouseStart = p;
    auto& points = s_.fourPointPerspectivePoints;
    auto& [centre, first, second] = points;
    // The second point is looked at in any state once the centre and the first are settled.
    const std::size_t active = vanishing::activeSlot(points).value_or(secondSlot);
    auto& point = points[active];
    if (!point) {
        // A press with no hover before it still gets its point. It stays in the Initialising
        // state, and the release locks it.
        point = guides::makeRulerPoint(p, State::Initialising);
        vanishing::turnIntoMouseMoved(event);
    } else if (active == centreSlot) {
        if (vanishing::isMoving(centre)) {
            carryCentre(view, p);
            vanishing::turnIntoMouseMoved(event);
        } else if (centre->state == State::Initialising) {
            centre->position = p;
            vanishing::turnIntoMouseMoved(event);
        }
    } else if (placedOrMoved(point)) {
        point->position = p - point->mouseOffset;
        // The first point, or a second one still being placed, keeps the first axis as the guide.
        // A second point that is being moved turns the first axis instead.
        s_.keepFourPointAxesPerpendicular(active == firstSlot || point->state == State::Initialising);
        vanishing::turnIntoMouseMoved(event);
    } else if (active == secondSlot) {
        const Point c = centre->position;
        // Edge handles: centre, first, mirror of first, second, mirror of second.
        auto& handles = s_.fourPointEdgeHandles;
        // The first handle hit wins. The point jumps to the handle and becomes a drag at once, and
        // the early return keeps the press from also starting a stroke.
        for (std::size_t i = 0; i < handles.size(); ++i) {
            if (!vanishing::hits(p, handles[i])) continue;
            // Copied out first, since the handle is dropped further down.
            const Point at = handles[i]->position;
            RulerPoint* moved = nullptr;
            switch (i) {
            case 0: moveFigure(*centre, at); moved = centre.get(); break;
            case 1: first->position = at; moved = first.get(); break;
            // The handle stands for the mirror, so the placed point goes to the opposite side:
            // with the centre at (0, 0) and the handle at (-8, 2), the first point goes to (8,
            // -2).
            case 2: first->position = mirror(c, at); moved = first.get(); break;
            case 3: second->position = at; moved = second.get(); break;
            default: second->position = mirror(c, at); moved = second.get(); break;
            }
            guides::setState(moved, State::RepositionDrag);
            // The position the handle stood for is now the handle's own place, so the handle has
            // no more use.
            handles[i] = nullptr;
            if (i == 1 || i == 2) s_.keepFourPointAxesPerpendicular(true);
            if (i == 3 || i == 4) s_.keepFourPointAxesPerpendicular(false);
            save(view);
            vanishing::turnIntoMouseMoved(event);
            return view.requestPerspectiveRedraw();
        }
        if (vanishing::isSettled(second)) {
            // Both mirrors are taken before any branch changes a point. The branches are tried in
            // order, so where points overlap the centre wins, then the first axis, then the
            // second.
            const Point mirrorOfFirst = mirror(c, first->position), mirrorOfSecond = mirror(c, second->position);
            // The offset keeps the grabbed spot under the pen: a point at (100, 100) pressed at
            // (103, 98) gets the offset (3, -2).
            auto grab = [&](RulerPoint& target, Point offset) {
                guides::setState(&target, State::RepositionDrag);
                target.mouseOffset = offset;
                vanishing::turnIntoMouseMoved(event);
            };
            if (vanishing::hits(p, centre)) {
                grab(*centre, p - centre->position);
            } else if (vanishing::hits(p, first)) {
                grab(*first, p - first->position);
            } else if (guides::inGrabSquare(p, mirrorOfFirst)) {
                // The point is set so that its mirror lies exactly under the pen, which is why the
                // offset is zero.
                first->position = mirror(c, p);
                grab(*first, {});
                s_.keepFourPointAxesPerpendicular(true);
            } else if (vanishing::hits(p, second)) {
                grab(*second, p - second->position);
            } else if (guides::inGrabSquare(p, mirrorOfSecond)) {
                second->position = mirror(c, p);
                grab(*second, {});
                s_.keepFourPointAxesPerpendicular(false);
            } else {
                const auto positions = s_.fourPointVanishingPositions();
                // Positions and direction angles run in parallel. Index 0 belongs to the centre, 1
                // and 2 to the first axis, 3 and 4 to the second, and the choice of the arc during
                // the drag relies on this order.
                for (std::size_t i = 0; i < positions.size(); ++i)
                    vanishing::setDirection(*s_.fourPointDirectionAngles[i], p - positions[i]);
                if (s_.fourPointBentRaysEnabled) {
                    // Each circle goes through both ends of an axis and the press position. A
                    // press on the axis line itself gives no circle, and the stroke then runs
                    // straight.
                    s_.fourPointFirstAxisArc = circleThrough(first->position, mirrorOfFirst, p);
                    s_.fourPointSecondAxisArc = circleThrough(second->position, mirrorOfSecond, p);
                } else {
                    s_.fourPointFirstAxisArc.reset();
                    s_.fourPointSecondAxisArc.reset();
                }
                // Which circle applies is known only once the drag shows a direction, so no choice
                // from an earlier stroke may remain.
                s_.fourPointStrokeArc.reset();
                vanishing::strokeStart(view, event);
            }
        }
    }
    view.requestPerspectiveRedraw();
}

void FourPointPerspective::mouseDragged(OverlayView& view, Event& event, platform::EventFlags flags, Point delta) {
    auto& points = s_.fourPointPerspectivePoints;
    auto& [centre, first, second] = points;
    const Point p = guides::viewLocation(view, event);
    const auto active = vanishing::activeSlot(points);
    auto step = [&](RulerPoint& q, const std::shared_ptr<RulerPoint>& other) {
        // A missing neighbour is skipped, so the same helper serves a figure with only some of its
        // points placed.
        if (other) vanishing::collisionStep(q, vanishing::movedPosition(q.position, p, flags, delta), *other);
    };
    if (!active) {
        strokeStep(view, event, p);
    } else if (active == centreSlot && vanishing::isMoving(centre)) {
        // Remembered so that the axis points follow the distance the centre really went, after
        // both steps.
        const Point before = centre->position;
        step(*centre, first);
        step(*centre, second);
        const Point shift = centre->position - before;
        if (first) first->position = first->position + shift;
        if (second) second->position = second->position + shift;
        updateDerivedPoints(view);
        vanishing::turnIntoMouseMoved(event);
    } else if (active == firstSlot && vanishing::isMoving(first)) {
        step(*first, centre);
        step(*first, second);
        // The same rule as in hover: the dragged axis leads and the other one is set to suit it.
        s_.keepFourPointAxesPerpendicular(true);
        updateDerivedPoints(view);
        vanishing::turnIntoMouseMoved(event);
    } else if (active == secondSlot && vanishing::isMoving(second)) {
        step(*second, centre);
        step(*second, first);
        s_.keepFourPointAxesPerpendicular(false);
        updateDerivedPoints(view);
        vanishing::turnIntoMouseMoved(event);
    }
    view.requestPerspectiveRedraw();
}

Point FourPointPerspective::arcPoint(const OverlayView& view, const PerspectiveCircle& circle, Point p) const {
    const Point o = circle.center;
    const double r = circle.radius;
    const Point e = p - o;
    const double l = guides::length(e);
    // The pen is projected from the centre onto the circle: for centre (0, 0) and radius 10, (3,
    // 4) becomes (6, 8). At the centre itself there is no direction, so the rightmost point is
    // taken. The magnet then blends this point with the pen.
    const Point q = l > 1e-9 ? Point(o.x + e.x * r / l, o.y + e.y * r / l) : Point(o.x + r, o.y);
    return guides::magnetBlend(q, p, view.perspectiveMagnetValue);
}

void FourPointPerspective::strokeStep(OverlayView& view, Event& event, Point p) {
    auto& tracker = s_.fourPointStrokeTracker;
    if (!tracker) return;
    if (tracker->state == State::RepositionHover) {
        if (!view.rulerMouseStart) return;
        const Point start = *view.rulerMouseStart;
        tracker->position = p;
        // Inside this radius the direction is too uncertain to choose a line, so the stroke is
        // held at its start.
        if (guides::distance(p, start) <= vanishing::kHoldRadius) return vanishing::holdStroke(view, event, start);
        guides::setState(tracker, State::DrawingStart);
        const auto& angles = s_.fourPointDirectionAngles;
        const auto theta = nearestPreciseAngle(start, p, angles);
        if (!theta) return vanishing::holdStroke(view, event, start);
        // Which vanishing position the direction belongs to (the first that matches).
        std::size_t k = 1;
        for (std::size_t i = 0; i < angles.size(); ++i) {
            if (!angles[i]->theta) continue;
            // A line can be followed either way, so a difference near 180 counts as a match too.
            // With a stored angle of 30 and a chosen one of 210 at index 2, k becomes 3 and the
            // first axis's circle is used. Without a match k stays 1, which means a straight
            // stroke.
            const double off = std::abs(*angles[i]->theta - *theta);
            if (off < 1 || std::abs(off - 180) < 1) {
                k = i + 1;
                break;
            }
        }
        s_.fourPointStrokeArc.reset();
        if (s_.fourPointBentRaysEnabled && (k == 2 || k == 3) && s_.fourPointFirstAxisArc)
            s_.fourPointStrokeArc = s_.fourPointFirstAxisArc;
        else if (s_.fourPointBentRaysEnabled && (k == 4 || k == 5) && s_.fourPointSecondAxisArc)
            s_.fourPointStrokeArc = s_.fourPointSecondAxisArc;
        vanishing::fixStroke(view, event, start, *theta);
    } else if (tracker->state == State::DrawingStart) {
        std::optional<Point> locked;
        if (s_.fourPointStrokeArc)
            locked = arcPoint(view, *s_.fourPointStrokeArc, p);
        else
            locked = PreciseAngles::lockedPoint(view, p);
        // With no locked point the event is left as it came.
        if (!locked) return;
        // The raw pen position is kept here, while the event carries the locked one.
        view.lastUserMouseDragLocation = p;
        event.setType(EventType::LeftMouseDragged);
        guides::writeLocation(view, event, *locked);
    }
}

void FourPointPerspective::finishStroke(OverlayView& view, Event& event, Point p, bool asClick) {
    // A click is finished without the circle, so it is handed on before the arc is looked at.
    if (asClick) return vanishing::finishStroke(view, event, p, true);
    if (s_.fourPointStrokeArc) {
        event.setType(EventType::LeftMouseUp);
        // The end goes through the same projection as the drag, so the stroke ends on its circle.
        guides::writeLocation(view, event, arcPoint(view, *s_.fourPointStrokeArc, p));
        view.perspectiveVector.reset();
    } else {
        vanishing::finishStroke(view, event, p, false);
    }
    s_.fourPointStrokeArc.reset();
}

void FourPointPerspective::mouseUp(OverlayView& view, Event& event, std::int64_t clickState) {
    auto& points = s_.fourPointPerspectivePoints;
    const Point p = guides::viewLocation(view, event);
    const auto active = vanishing::activeSlot(points);
    if (!active) {
        // The condition tests whether there is a result at all. A result of false still finishes
        // the stroke, just not as a click.
        if (const auto asClick = vanishing::strokeEnd(view, event, s_.fourPointStrokeTracker.get(), p))
            finishStroke(view, event, p, *asClick);
        return view.requestPerspectiveRedraw();
    }
    auto& point = points[*active];
    if (!point) {
        point = guides::makeRulerPoint(p, State::Initialising);
        vanishing::turnIntoMouseMoved(event);
    } else if (point->state == State::Initialising) {
        guides::setState(point, State::Locked);
        vanishing::turnIntoMouseMoved(event);
        save(view);
        // Only with the second point set down are all three there to derive from.
        if (*active == secondSlot) updateDerivedPoints(view);
    } else if (point->state == State::RepositionHover) {
        if (*active == centreSlot && clickState == 2) {
            // A double click on the carried centre starts the figure anew from the pen.
            s_.clearFourPointPerspective();
            // The stored entry goes too, before the new centre is put under the pen. The save
            // below runs for this case and for a plain set-down.
            view.settings().defaults().removeObjectForKey(kFourPointStoreKey);
            points[centreSlot] = guides::makeRulerPoint(p, State::Initialising);
            view.requestPerspectiveRedraw();
        } else {
            guides::setState(point, State::Locked);
            vanishing::turnIntoMouseMoved(event);
            view.perspectiveVector.reset();
        }
        save(view);
    } else if (point->state == State::RepositionDrag) {
        vanishing::endPointDrag(view, event, *point);
        save(view);
    }
    view.requestPerspectiveRedraw();
}

}  // namespace nw
