/*
 * Moves a single vanishing point or guides a stroke, depending on the state that point is in. The
 * point, its edge handle and the stroke tracker live in the shared VanishingPointState, so this
 * class keeps nothing between calls itself. A hover has to create the point before a press can do
 * more than note its start. The press then chooses between moving and drawing, and drag and
 * release follow that choice through the state it set.
 */
#include "overlay/OnePointPerspective.h"

#include "overlay/GuideRules.h"
#include "overlay/OverlayView.h"
#include "overlay/VanishingPointRules.h"
#include "settings/SettingsStore.h"

namespace nw {

using platform::Event;
using platform::Point;
using State = RulerPoint::State;

namespace {

// The origin is (0, 0), not the screen's place among the displays, because the points compared
// with it are in view coordinates.
platform::Rect screenRect(const OverlayView& view) { return {{0, 0}, guides::activeScreenSize(view)}; }

}  // namespace

void OnePointPerspective::save(OverlayView& view) const {
    s_.saveOnePointPerspective(view.settings().defaults(), view.settings());
}

void OnePointPerspective::hover(OverlayView& view, Point screenPoint) {
    view.displayState = OverlayViewDisplayState::OneLockedPerspective;
    const Point p = guides::screenToView(view, screenPoint);
    auto& v = s_.onePointVanishingPoint;
    auto& tracker = s_.onePointStrokeTracker;
    if (!v) {
        v = guides::makeRulerPoint(p, State::Initialising);
    } else if (v->state == State::RepositionHover || v->state == State::Initialising) {
        v->position = p;
    } else if (vanishing::isSettled(v)) {
        // The tracker is created by the first hover over a settled point; only later hovers switch
        // the point between Detected and Locked.
        if (!tracker) {
            tracker = guides::makeRulerPoint(p, State::RepositionHover);
        } else if (tracker->state == State::RepositionHover) {
            guides::setState(v, guides::grabSquaresOverlap(p, v->position) ? State::Detected : State::Locked);
            tracker->position = p;
        }
    }
    view.requestToolRedraw();
}

void OnePointPerspective::mouseDown(OverlayView& view, Event& event) {
    const Point p = guides::viewLocation(view, event);
    view.rulerMouseStart = p;
    auto& v = s_.onePointVanishingPoint;
    auto& handle = s_.onePointEdgeHandle;
    // The order of the tests decides who gets the press: a point in the pointer's hold first, then
    // a hit on the point, then its edge handle, and a stroke only when none of these applies.
    if (!v) {
    } else if (v->state == State::Initialising || v->state == State::RepositionHover) {
        vanishing::turnIntoMouseMoved(event);
    } else if (vanishing::hits(p, v)) {
        v->mouseOffset = p - v->position;
        guides::setState(v, State::RepositionDrag);
        vanishing::turnIntoMouseMoved(event);
    } else if (vanishing::hits(p, handle)) {
        // The point jumps from its old place to the handle, and the drag goes on from there. The
        // handle's position has to be read before the handle is dropped.
        v->position = handle->position;
        guides::setState(v, State::RepositionDrag);
        handle = nullptr;
        save(view);
        vanishing::turnIntoMouseMoved(event);
    } else if (vanishing::isSettled(v)) {
        // The direction depends on where the stroke begins, so it is set anew at each such press.
        // With the vanishing point at (100, 100) and a press at (160, 180), it is taken from (60,
        // 80).
        vanishing::setDirection(*s_.onePointDirectionAngles[2], p - v->position);
        vanishing::strokeStart(view, event);
    }
    view.requestPerspectiveRedraw();
}

void OnePointPerspective::mouseDragged(OverlayView& view, Event& event, platform::EventFlags flags, Point delta) {
    auto& v = s_.onePointVanishingPoint;
    if (!v) return;
    const Point p = guides::viewLocation(view, event);
    if (vanishing::isMoving(v)) {
        v->position = vanishing::movedPosition(v->position, p, flags, delta);
        // Comes after the move, since the handle is worked out from the point's new position.
        VanishingPointState::updateOffscreenHandle(v, s_.onePointEdgeHandle, screenRect(view));
        view.requestPerspectiveRedraw();
        vanishing::turnIntoMouseMoved(event);
    } else if (v->state == State::Calculating) {
        vanishing::turnIntoMouseMoved(event);
    } else if (vanishing::isSettled(v)) {
        // Unlike a moved point, a stroke requests no perspective redraw in this method, which
        // spares recording the rays again at each drag.
        vanishing::strokeDrag(view, event, s_.onePointStrokeTracker.get(), s_.onePointDirectionAngles, p);
    }
}

void OnePointPerspective::mouseUp(OverlayView& view, Event& event, std::int64_t clickState) {
    auto& v = s_.onePointVanishingPoint;
    const Point p = guides::viewLocation(view, event);
    if (!v) {
    } else if (v->state == State::Initialising) {
        guides::setState(v, State::Locked);
        vanishing::turnIntoMouseMoved(event);
        save(view);
    } else if (v->state == State::RepositionHover) {
        if (clickState == 2) {
            // A double click on the carried point places it anew from the pen.
            s_.onePointEdgeHandle = nullptr;
            guides::setState(v, State::Initialising);
            v->position = p;
        } else {
            guides::setState(v, State::Locked);
            vanishing::turnIntoMouseMoved(event);
        }
        save(view);
    } else if (v->state == State::RepositionDrag) {
        vanishing::endPointDrag(view, event, *v);
        // Saved after endPointDrag, which is handed the point itself, so that the state it leaves
        // is what gets stored.
        save(view);
    } else if (vanishing::isSettled(v)) {
        if (const auto asClick = vanishing::strokeEnd(view, event, s_.onePointStrokeTracker.get(), p))
            vanishing::finishStroke(view, event, p, *asClick);
    }
    view.requestPerspectiveRedraw();
}

void OnePointPerspective::draw(OverlayView& view) const {
    const auto& v = s_.onePointVanishingPoint;
    view.fillIndicatorCircle(v);
    vanishing::drawEdgeHandle(view, s_.onePointEdgeHandle);
    // The circle copes with a null point, but the rays dereference it and need the check.
    if (v && (vanishing::showsRays(v) || vanishing::showsHelperLines(view))) vanishing::drawRays(view, *v, 0.5);
}

}  // namespace nw
