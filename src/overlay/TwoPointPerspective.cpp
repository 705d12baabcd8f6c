/*
 * Runs a state machine over two shared points, asking the first point's state before the second's,
 * so strokes start only once both are settled. Hovering creates the points and then the stroke
 * tracker, a press grabs a point or fills in the permitted directions, drags go to the moving
 * point or the locked stroke, and the release fixes the result. Events are edited in place: one
 * that a point uses is mostly retyped as a mouse move, while stroke events go through the helpers
 * in `vanishing`. A drag can lock a stroke only if a tracker exists and the press has recorded its
 * start in the view.
 */
#include "overlay/TwoPointPerspective.h"

#include "overlay/GuideRules.h"
#include "overlay/OverlayView.h"
#include "overlay/VanishingPointRules.h"
#include "settings/SettingsStore.h"

namespace nw {

using platform::Event;
using platform::Point;
using State = RulerPoint::State;

void TwoPointPerspective::save(OverlayView& view) const {
    s_.saveTwoPointPerspective(view.settings().defaults(), view.settings());
}

// The handles depend on the pair, so with either point missing the old handles stay as they are
// and no redraw is requested.
void TwoPointPerspective::updateEdgeHandles(OverlayView& view) {
    const auto& p = s_.twoPointVanishingPoints;
    if (!p[0] || !p[1]) return;
    s_.updateTwoPointEdgeHandles({{0, 0}, guides::activeScreenSize(view)});
    view.requestPerspectiveRedraw();
}

// Builds the tool up in stages: the first call creates p1, which follows the pointer until a
// release locks it; only then is p2 created, and only with both settled does the tracker appear.
// Creating and updating are separate branches, so a new point moves on the next hover at the
// earliest.
void TwoPointPerspective::hover(OverlayView& view, Point screenPoint) {
    view.displayState = OverlayViewDisplayState::TwoLockedPerspective;
    const Point p = guides::screenToView(view, screenPoint);
    auto& [p1, p2] = s_.twoPointVanishingPoints;
    auto& tracker = s_.twoPointStrokeTracker;
    if (!p1) {
        p1 = guides::makeRulerPoint(p, State::Initialising);
    } else if (p1->state == State::Initialising) {
        p1->position = p;
    } else if (p1->state == State::RepositionHover) {
        if (p2) {
            // The move comes first because the snap has to judge the new position against the
            // resting point.
            guides::moveRulerPoint(*p1, p, *p2);
            OverlayView::snapToRightAngle(*p1, *p2);
        }
        updateEdgeHandles(view);
    } else if (vanishing::isSettled(p1)) {
        if (!p2) {
            p2 = guides::makeRulerPoint(p, State::Initialising);
        } else if (p2->state == State::RepositionHover || p2->state == State::Initialising) {
            guides::moveRulerPoint(*p2, p, *p1);
            OverlayView::snapToRightAngle(*p2, *p1);
            if (p2->state == State::RepositionHover) updateEdgeHandles(view);
        } else if (vanishing::isSettled(p2)) {
            if (!tracker) {
                tracker = guides::makeRulerPoint(p, State::RepositionHover);
            } else if (tracker->state == State::RepositionHover) {
                // Hover highlighting pauses during a locked stroke: the tracker is then in
                // DrawingStart and this branch is skipped.
                guides::setState(p1, vanishing::hits(p, p1) ? State::Detected : State::Locked);
                guides::setState(p2, vanishing::hits(p, p2) ? State::Detected : State::Locked);
                tracker->position = p;
            }
        }
    }
    view.requestToolRedraw();
}

// A point in motion takes the press wherever it lands; after that the edge handles are tried, then
// the points themselves, and whatever is left starts a stroke. With no p1, or with p1 settled and
// no p2, the event passes through unchanged.
void TwoPointPerspective::mouseDown(OverlayView& view, Event& event, const platform::EventSystem& keys) {
    const Point p = guides::viewLocation(view, event);
    // strokeDrag measures its hold radius from this spot and begins the locked stroke there, so it
    // has to be recorded before any drag arrives.
    view.rulerMouseStart = p;
    auto& points = s_.twoPointVanishingPoints;
    auto& [p1, p2] = points;
    auto& handles = s_.twoPointEdgeHandles;
    if (!p1) {
    } else if (vanishing::isMoving(p1)) {
        if (!p2)
            p1->position = p - p1->mouseOffset;
        else
            guides::moveRulerPoint(*p1, p, *p2);
        updateEdgeHandles(view);
        vanishing::turnIntoMouseMoved(event);
    } else if (p1->state == State::Initialising) {
        p1->position = p;
        vanishing::turnIntoMouseMoved(event);
    } else if (vanishing::isSettled(p1)) {
        if (!p2) {
        } else if (vanishing::isMoving(p2) || p2->state == State::Initialising) {
            p2->position = p - p2->mouseOffset;
            if (p2->state != State::Initialising) updateEdgeHandles(view);
            vanishing::turnIntoMouseMoved(event);
        } else {
            bool grabbed = false;
            for (std::size_t i = 0; i < 2 && !grabbed; ++i) {
                if (!vanishing::hits(p, handles[i])) continue;
                // The point jumps to its handle, so the drag starts near the pen instead of where
                // the point lay. Its handle is dropped at once and comes back only through
                // updateEdgeHandles.
                points[i]->position = handles[i]->position;
                guides::setState(points[i], State::RepositionDrag);
                handles[i] = nullptr;
                save(view);
                vanishing::turnIntoMouseMoved(event);
                grabbed = true;
            }
            if (!grabbed && vanishing::isSettled(p2)) {
                for (std::size_t i = 0; i < 2 && !grabbed; ++i) {
                    if (!vanishing::hits(p, points[i])) continue;
                    // Stores pen minus centre: a press at (104, 98) on a point at (100, 100) gives
                    // (4, -2), and taking that off the pen position yields the centre again.
                    points[i]->mouseOffset = p - points[i]->position;
                    guides::setState(points[i], State::RepositionDrag);
                    vanishing::turnIntoMouseMoved(event);
                    grabbed = true;
                }
                if (!grabbed) {
                    auto& d = s_.twoPointDirectionAngles;
                    // Angles are in degrees. With a horizon of 10, d[0] becomes 100, d[1] and d[2]
                    // run from each vanishing point through the pen, and d[3] is 10 under Shift.
                    // strokeDrag later picks the nearest of them.
                    const double horizon = vanishing::directionOf(p2->position - p1->position);
                    d[0]->state = GridRulersAngleState::Enabled;
                    d[0]->theta = horizon + 90;
                    vanishing::setDirection(*d[1], p - p1->position);
                    vanishing::setDirection(*d[2], p - p2->position);
                    const bool shift = vanishing::shiftKeyDown(keys);
                    // Written on every stroke press, with or without Shift, because the list
                    // outlives the stroke and an earlier Shift press would otherwise leave the
                    // horizon enabled.
                    d[3]->state = shift ? GridRulersAngleState::Enabled : GridRulersAngleState::None;
                    d[3]->theta = shift ? std::optional<double>(horizon) : std::nullopt;
                    vanishing::strokeStart(view, event);
                }
            }
        }
    }
    view.requestPerspectiveRedraw();
}

// The collision step settles the position first and the snap then works on that result; the other
// way round, the collision step would overwrite the snapped position.
void TwoPointPerspective::drag(RulerPoint& point, const RulerPoint& other, Point p, platform::EventFlags flags,
                               Point delta) {
    vanishing::collisionStep(point, vanishing::movedPosition(point.position, p, flags, delta), other);
    OverlayView::snapToRightAngle(point, other);
}

void TwoPointPerspective::mouseDragged(OverlayView& view, Event& event, platform::EventFlags flags, Point delta) {
    auto& [p1, p2] = s_.twoPointVanishingPoints;
    if (!p1) return;
    const Point p = guides::viewLocation(view, event);
    if (vanishing::isMoving(p1)) {
        if (!p2)
            p1->position = p - p1->mouseOffset;
        else
            drag(*p1, *p2, p, flags, delta);
        updateEdgeHandles(view);
        view.requestPerspectiveRedraw();
        vanishing::turnIntoMouseMoved(event);
    } else if (p1->state == State::Calculating) {
        // The point does not move while in Calculating, but the drag is still retyped so that it
        // does not count as a stroke.
        vanishing::turnIntoMouseMoved(event);
    } else if (vanishing::isSettled(p1)) {
        if (!p2) return;
        if (vanishing::isMoving(p2)) {
            drag(*p2, *p1, p, flags, delta);
            updateEdgeHandles(view);
            view.requestPerspectiveRedraw();
            vanishing::turnIntoMouseMoved(event);
        } else if (p2->state == State::Calculating) {
            vanishing::turnIntoMouseMoved(event);
        } else if (vanishing::isSettled(p2)) {
            vanishing::strokeDrag(view, event, s_.twoPointStrokeTracker.get(), s_.twoPointDirectionAngles, p);
        }
    }
}

// Handles one point whichever of the two it is. Placed and carried points lock on release; a
// dragged one goes to endPointDrag, which tells a tap from a real drag. Each path ends in a save.
void TwoPointPerspective::release(OverlayView& view, Event& event, RulerPoint& point, std::int64_t clickState,
                                  Point p) {
    if (point.state == State::Initialising) {
        guides::setState(&point, State::Locked);
        vanishing::turnIntoMouseMoved(event);
    } else if (point.state == State::RepositionHover) {
        if (clickState == 2) {
            // A double click on a carried point starts placing anew from the pen.
            auto& [p1, p2] = s_.twoPointVanishingPoints;
            // `point` may refer to this very object, which can cease to exist here, so the rest of
            // the branch works through p1 only.
            p2 = nullptr;
            s_.twoPointEdgeHandles = {};
            guides::setState(p1, State::Initialising);
            p1->position = p;
        } else {
            guides::setState(&point, State::Locked);
            vanishing::turnIntoMouseMoved(event);
            view.perspectiveVector.reset();
        }
    } else {
        vanishing::endPointDrag(view, event, point);
    }
    save(view);
}

void TwoPointPerspective::mouseUp(OverlayView& view, Event& event, std::int64_t clickState) {
    auto& [p1, p2] = s_.twoPointVanishingPoints;
    const Point p = guides::viewLocation(view, event);
    auto strokeEnd = [&] {
        // Tests whether a value is present, not whether it is true: none means there is no stroke
        // to finish, while false still finishes one, as a stroke instead of a click.
        if (const auto asClick = vanishing::strokeEnd(view, event, s_.twoPointStrokeTracker.get(), p))
            vanishing::finishStroke(view, event, p, *asClick);
    };
    if (!p1) {
    } else if (vanishing::isMoving(p1) || p1->state == State::Initialising) {
        release(view, event, *p1, clickState, p);
    } else if (vanishing::isSettled(p1) && p2) {
        if (p2->state == State::Initialising) {
            guides::setState(p2, State::Locked);
            vanishing::turnIntoMouseMoved(event);
            save(view);
            // While no tracker exists, as hover makes it only after both points have settled, this
            // does nothing and the event stays a mouse move.
            strokeEnd();
        } else if (vanishing::isMoving(p2)) {
            release(view, event, *p2, clickState, p);
        } else if (vanishing::isSettled(p2)) {
            strokeEnd();
        }
    }
    view.requestPerspectiveRedraw();
}

void TwoPointPerspective::draw(OverlayView& view) const {
    const auto& [p1, p2] = s_.twoPointVanishingPoints;
    view.fillIndicatorCircle(p1);
    view.fillIndicatorCircle(p2);
    vanishing::drawEdgeHandle(view, s_.twoPointEdgeHandles[0]);
    vanishing::drawEdgeHandle(view, s_.twoPointEdgeHandles[1]);
    vanishing::drawLineThrough(view, p1, p2);
    // With helper lines on, both points show rays in any state. Otherwise only one point does, the
    // first taking precedence, and only while it is being placed, moved or calculated.
    if (vanishing::showsHelperLines(view)) {
        if (!p1) return;
        vanishing::drawRays(view, *p1, 0.5);
        if (p2) vanishing::drawRays(view, *p2, 0.5);
    } else if (vanishing::showsRays(p1)) {
        vanishing::drawRays(view, *p1, 0.5);
    } else if (vanishing::showsRays(p2)) {
        vanishing::drawRays(view, *p2, 0.5);
    }
}

}  // namespace nw
