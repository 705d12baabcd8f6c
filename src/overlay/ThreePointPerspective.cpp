/*
 * Lets the user place and move three vanishing points and locks strokes onto lines through them,
 * with all points, handles and stroke data kept in the shared state s_. Each pen event first asks
 * activeSlot which point is still being placed or moved. If there is one, the event works on that
 * point and is mostly turned into a mere move; if there is none, it belongs to a stroke or picks
 * up a point or handle. Placing starts in hover, which creates the point that mouseUp later locks.
 */
#include "overlay/ThreePointPerspective.h"

#include "overlay/GuideRules.h"
#include "overlay/OverlayView.h"
#include "overlay/VanishingPointRules.h"
#include "settings/SettingsStore.h"

namespace nw {

using platform::Event;
using platform::Point;
using State = RulerPoint::State;

void ThreePointPerspective::save(OverlayView& view) const {
    s_.saveThreePointPerspective(view.settings().defaults(), view.settings());
}

void ThreePointPerspective::updateEdgeHandles(OverlayView& view) {
    const auto& p = s_.threePointVanishingPoints;
    // Handles depend on all three points, so nothing changes until the last one exists.
    if (!p[0] || !p[1] || !p[2]) return;
    s_.updateThreePointEdgeHandles({{0, 0}, guides::activeScreenSize(view)});
    view.requestPerspectiveRedraw();
}

void ThreePointPerspective::hover(OverlayView& view, Point screenPoint) {
    view.displayState = OverlayViewDisplayState::ThreeLockedPerspective;
    const Point p = guides::screenToView(view, screenPoint);
    auto& points = s_.threePointVanishingPoints;
    const auto active = vanishing::activeSlot(s_.threePointVanishingPoints);
    if (active) {
        const std::size_t i = *active;
        auto& point = points[i];
        if (!point) {
            point = guides::makeRulerPoint(p, State::Initialising);
        } else if (i == 0 && point->state == State::Initialising) {
            point->position = p;
        } else if (point->state == State::RepositionHover || (i > 0 && point->state == State::Initialising)) {
            // The point is moved once against each of the other existing points, so a third point
            // is checked against both neighbours and a second one usually against the first alone.
            for (std::size_t j = 0; j < 3; ++j)
                if (j != i && points[j]) guides::moveRulerPoint(*point, p, *points[j]);
            if (point->state == State::RepositionHover) updateEdgeHandles(view);
        }
    } else {
        // With no point active, the tracker follows the pen. The first hover only creates it;
        // marking the points under the pen begins with the next one, and stops while the tracker
        // is in any state other than RepositionHover.
        auto& tracker = s_.threePointStrokeTracker;
        if (!tracker) {
            tracker = guides::makeRulerPoint(p, State::RepositionHover);
        } else if (tracker->state == State::RepositionHover) {
            for (auto& point : points) guides::setState(point, vanishing::hits(p, point) ? State::Detected : State::Locked);
            tracker->position = p;
        }
    }
    view.requestToolRedraw();
}

void ThreePointPerspective::mouseDown(OverlayView& view, Event& event) {
    const Point p = guides::viewLocation(view, event);
    view.rulerMouseStart = p;
    auto& points = s_.threePointVanishingPoints;
    auto& handles = s_.threePointEdgeHandles;
    // The third point is looked at in any state once the first two are settled.
    const std::size_t i = vanishing::activeSlot(s_.threePointVanishingPoints).value_or(2);
    const auto& point = points[i];
    const bool third = i == 2;
    // A press before any hover has created the point places nothing; only the redraw at the end
    // follows.
    if (!point) {
    } else if (i == 0 && vanishing::isMoving(point)) {
        for (std::size_t j = 1; j < 3; ++j)
            if (points[j]) guides::moveRulerPoint(*point, p, *points[j]);
        vanishing::turnIntoMouseMoved(event);
    } else if (i == 0 && point->state == State::Initialising) {
        point->position = p;
        vanishing::turnIntoMouseMoved(event);
    } else if (i > 0 && (vanishing::isMoving(point) || point->state == State::Initialising)) {
        // The offset taken at the grab keeps the point from jumping under the pen: with offset (4,
        // -2), a pen at (110, 98) puts it at (106, 100).
        point->position = p - point->mouseOffset;
        vanishing::turnIntoMouseMoved(event);
    } else if (third) {
        // Handles are tried before the points. The point jumps to its handle's place and is
        // dragged from there, and the used handle is dropped. A handle must never outlive its
        // point, because points[j] is used here without a check.
        for (std::size_t j = 0; j < 3; ++j) {
            if (!vanishing::hits(p, handles[j])) continue;
            points[j]->position = handles[j]->position;
            guides::setState(points[j], State::RepositionDrag);
            handles[j] = nullptr;
            save(view);
            vanishing::turnIntoMouseMoved(event);
            return view.requestPerspectiveRedraw();
        }
        if (vanishing::isSettled(point)) {
            // Where points overlap, the first in slot order is grabbed.
            for (auto& grabbed : points) {
                if (!vanishing::hits(p, grabbed)) continue;
                guides::setState(grabbed, State::RepositionDrag);
                grabbed->mouseOffset = p - grabbed->position;
                vanishing::turnIntoMouseMoved(event);
                return view.requestPerspectiveRedraw();
            }
            // The press missed every handle and point, so it starts a stroke. The directions from
            // all three points to the pen are set now because mouseDragged hands them to
            // strokeDrag.
            for (std::size_t j = 0; j < 3; ++j)
                vanishing::setDirection(*s_.threePointDirectionAngles[j], p - points[j]->position);
            vanishing::strokeStart(view, event);
        }
    }
    view.requestPerspectiveRedraw();
}

void ThreePointPerspective::mouseDragged(OverlayView& view, Event& event, platform::EventFlags flags, Point delta) {
    auto& points = s_.threePointVanishingPoints;
    if (!points[0]) return;
    const Point p = guides::viewLocation(view, event);
    const auto active = vanishing::activeSlot(s_.threePointVanishingPoints);
    if (!active) {
        vanishing::strokeDrag(view, event, s_.threePointStrokeTracker.get(), s_.threePointDirectionAngles, p);
        return;
    }
    auto& point = points[*active];
    if (!vanishing::isMoving(point)) return;
    // The position is worked out anew for each neighbour, so the second step starts from where the
    // first one left the point.
    for (std::size_t j = 0; j < 3; ++j)
        if (j != *active && points[j])
            vanishing::collisionStep(*point, vanishing::movedPosition(point->position, p, flags, delta), *points[j]);
    // Comes after the moves, so that the handles are computed from the point's final position.
    updateEdgeHandles(view);
    view.requestPerspectiveRedraw();
    vanishing::turnIntoMouseMoved(event);
}

void ThreePointPerspective::mouseUp(OverlayView& view, Event& event, std::int64_t clickState) {
    auto& points = s_.threePointVanishingPoints;
    const Point p = guides::viewLocation(view, event);
    // A further round happens only after an Initialising point has been locked, so the loop ends
    // after a few rounds. Once the second point is locked, the walk stops at the still empty third
    // slot; once the third is locked, no slot is active and the stroke end runs.
    for (;;) {
        const auto active = vanishing::activeSlot(s_.threePointVanishingPoints);
        if (!active) {
            if (const auto asClick = vanishing::strokeEnd(view, event, s_.threePointStrokeTracker.get(), p))
                vanishing::finishStroke(view, event, p, *asClick);
            break;
        }
        const auto& point = points[*active];
        if (!point) break;
        if (point->state == State::Initialising) {
            guides::setState(point, State::Locked);
            vanishing::turnIntoMouseMoved(event);
            save(view);
            // Placing the second or third point goes on along the walk with the point settled.
            if (*active == 0) break;
            continue;
        }
        if (point->state == State::RepositionHover) {
            if (clickState == 2) {
                // A double click on a carried point starts placing anew from the first point. The
                // edge handles go too: one left behind would point at nothing.
                points[2] = nullptr;
                points[1] = nullptr;
                s_.threePointEdgeHandles = {};
                guides::setState(points[0], State::Initialising);
                points[0]->position = p;
            } else {
                // A single click puts the carried point down. The lock vector is dropped with it,
                // since it was taken from the points as they stood before.
                guides::setState(point, State::Locked);
                vanishing::turnIntoMouseMoved(event);
                view.perspectiveVector.reset();
            }
            save(view);
        } else if (point->state == State::RepositionDrag) {
            vanishing::endPointDrag(view, event, *point);
            save(view);
        }
        break;
    }
    view.requestPerspectiveRedraw();
}

void ThreePointPerspective::draw(OverlayView& view) const {
    const auto& points = s_.threePointVanishingPoints;
    for (const auto& point : points) view.fillIndicatorCircle(point);
    for (const auto& handle : s_.threePointEdgeHandles) vanishing::drawEdgeHandle(view, handle);
    vanishing::drawLineThrough(view, points[0], points[1]);
    vanishing::drawLineThrough(view, points[1], points[2]);
    vanishing::drawLineThrough(view, points[2], points[0]);
    if (vanishing::showsHelperLines(view)) {
        for (const auto& point : points) {
            // Points are filled in slot order, so the first empty slot ends the loop.
            if (!point) break;
            vanishing::drawRays(view, *point, 0.5);
        }
        return;
    }
    // Without helper lines, rays come from one point at most: the first in slot order that
    // showsRays accepts.
    for (const auto& point : points)
        if (vanishing::showsRays(point)) return vanishing::drawRays(view, *point, 0.5);
}

}  // namespace nw
