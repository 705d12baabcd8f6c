/*
 * Runs one anchor through a stroke: hovering creates and moves it, the press locks it, a long
 * enough drag fixes the direction, and the release lets it follow the pointer again. Drags are
 * steered by rewriting the event's location in place. Without an anchor, presses and drags pass
 * through unchanged, so a hover has to come first.
 */
#include "overlay/InstantRuler.h"

#include "overlay/GuideRules.h"
#include "overlay/OverlayView.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

namespace nw {

using platform::Event;
using platform::EventType;
using platform::Point;
using platform::Rect;
using State = RulerPoint::State;


void InstantRuler::hover(OverlayView& view, Point screenPoint) {
    view.displayState = OverlayViewDisplayState::InstantRulers;
    const Point v = guides::screenToView(view, screenPoint);
    // A locked or drawing anchor ignores hovers, so the line cannot shift during a stroke.
    if (!anchor)
        anchor = guides::makeRulerPoint(v, State::RepositionHover);
    else if (anchor->state == State::RepositionHover)
        anchor->position = v;
    view.requestToolRedraw();
}

void InstantRuler::mouseDown(OverlayView& view, Event& event) {
    if (!anchor) return;
    const Point p = guides::viewLocation(view, event);
    guides::setState(anchor, State::Locked);
    anchor->position = p;

    const double r = view.displayState == OverlayViewDisplayState::TwoLockedRulers ? 50 : view._circleRadius;
    // The negative inset enlarges the area by 200 on each side.
    view.requestToolRedraw(Rect{p.x - r, p.y - r, 2 * r, 2 * r}.unionWith(view.outerRect).insetBy(-200, -200));

    // When synthetic events are allowed, the press goes out as a mere move; mouseDragged posts the
    // real one at the anchor once the direction is known.
    event.setType(guides::allowSyntheticMouseEvents(view) ? EventType::MouseMoved : EventType::LeftMouseDown);
}

void InstantRuler::mouseDragged(OverlayView& view, Event& event) {
    if (!anchor) return;
    const Point p = guides::viewLocation(view, event);
    const Point a = anchor->position;
    switch (anchor->state) {
    case State::DrawingStart:
        // Without a projection the event keeps its own location.
        if (const auto q = guides::projectOntoRulerLine(p, *anchor))
            guides::writeLocation(view, event, guides::magnetBlend(*q, p, view.rulerMagnetValue));
        break;
    case State::Locked:
        // From anchor (100,100), a pen at (130,140) is 50 away, which fixes the direction as (0.6,
        // 0.8). This drag is still held at the anchor; the pull starts with the next one.
        if (guides::distance(p, a) > kFixingDistance) {
            guides::setState(anchor, State::DrawingStart);
            anchor->direction = guides::unit(p - a);
            if (guides::allowSyntheticMouseEvents(view)) guides::postSyntheticPress(view, a);
        }
        guides::writeLocation(view, event, a);  // held at the anchor
        break;
    case State::RepositionHover:
        // A stroke that began before the anchor existed: pin it where the hover put it.
        guides::setState(anchor, State::Locked);
        guides::writeLocation(view, event, a);
        break;
    default: break;
    }
}

void InstantRuler::mouseUp(OverlayView& view, const Event& event) {
    if (anchor) {
        guides::setState(anchor, State::RepositionHover);
        anchor->position = guides::viewLocation(view, event);
    }
    view.requestToolRedraw();
}

void InstantRuler::draw(OverlayView& view) const {
    auto* context = platform::GraphicsContext::current();
    if (!context || !anchor || anchor->state != State::DrawingStart) return;
    const Point d = anchor->direction;
    if ((d.x == 0 && d.y == 0) || !guides::isFinite(d) || !guides::isFinite(anchor->position)) return;
    const Point a = anchor->position;
    platform::BezierPath path;
    path.moveTo(a);
    // The direction has unit length, so the ray runs two screen widths, to one side of the anchor
    // only.
    path.lineTo(a + d * (2 * guides::activeScreenSize(view).width));
    context->setStrokeColor(view.indicatorFillColor.withAlphaComponent(0.5));
    context->setLineWidth(0.25);
    context->strokePath(path);
}

}  // namespace nw
