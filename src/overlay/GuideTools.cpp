#include "overlay/GuideTools.h"

#include <cmath>

#include "overlay/GuideRules.h"
#include "overlay/VanishingPointRules.h"
#include "settings/SettingsStore.h"

namespace nw {

using platform::Event;
using platform::EventField;
using platform::Point;

GuideTools* GuideTools::of(const OverlayView& view) { return dynamic_cast<GuideTools*>(&view.guideTools()); }

void GuideTools::resetToolState(OverlayView& view) {
    twoLockRuler.direction.reset();
    view.perspectiveVector.reset();
    bendyRuler.reset();
    view.requestPerspectiveRedraw();
}

// ---- rulers -------------------------------------------------------------------------------------
// Click state and modifier flags are read before any handler changes the event.

void GuideTools::rulerAnchorAtCursor(OverlayView& view, Point screenPoint) {
    if (!currentRulersEnabled) return;
    switch (currentRulersToolType) {
    case RulersToolType::Instant: instantRuler.hover(view, screenPoint); break;
    case RulersToolType::OnePoint: oneLockRuler.hover(view, screenPoint); break;
    case RulersToolType::TwoPoint: twoLockRuler.hover(view, screenPoint); break;
    case RulersToolType::Bendy: bendyRuler.hover(view, screenPoint); break;
    case RulersToolType::Circular: circularRuler.hover(view, screenPoint); break;
    case RulersToolType::Form: formRuler.hover(view, screenPoint); break;
    }
}

bool GuideTools::rulerDoubleClickedAt(OverlayView& view, Point viewPoint) {
    if (!currentRulersEnabled || currentRulersToolType != RulersToolType::Bendy) return false;
    if (!bendyRuler.removeByDoubleClickAt(view, viewPoint)) return false;
    view.requestToolRedraw();
    return true;
}

void GuideTools::rulerMouseDown(OverlayView& view, Event& event) {
    if (!currentRulersEnabled) return;
    view.allowSyntheticMouseEventsThisStroke.reset();
    const std::int64_t clickState = event.integerValue(EventField::MouseClickState);
    switch (currentRulersToolType) {
    case RulersToolType::Instant: instantRuler.mouseDown(view, event); break;
    case RulersToolType::OnePoint: oneLockRuler.mouseDown(view, event); break;
    case RulersToolType::TwoPoint: twoLockRuler.mouseDown(view, event); break;
    case RulersToolType::Bendy: bendyRuler.mouseDown(view, event, clickState, bendyStrokeHeld); break;
    case RulersToolType::Circular: circularRuler.mouseDown(view, event); break;
    case RulersToolType::Form: formRuler.mouseDown(view, event, clickState); break;
    }
}

void GuideTools::rulerMouseDragged(OverlayView& view, Event& event) {
    if (!currentRulersEnabled) return;
    const platform::EventFlags flags = event.flags();
    switch (currentRulersToolType) {
    case RulersToolType::Instant: instantRuler.mouseDragged(view, event); break;
    case RulersToolType::OnePoint: oneLockRuler.mouseDragged(view, event); break;
    case RulersToolType::TwoPoint: twoLockRuler.mouseDragged(view, event); break;
    case RulersToolType::Bendy: bendyRuler.mouseDragged(view, event, flags); break;
    case RulersToolType::Circular: circularRuler.mouseDragged(view, event, flags); break;
    case RulersToolType::Form: formRuler.mouseDragged(view, event, flags); break;
    }
}

void GuideTools::rulerMouseUp(OverlayView& view, Event& event) {
    if (!currentRulersEnabled) return;
    const std::int64_t clickState = event.integerValue(EventField::MouseClickState);
    const platform::EventFlags flags = event.flags();
    const Point location = event.location();
    const guides::EventRewrite rewrite(event);
    switch (currentRulersToolType) {
    case RulersToolType::Instant: instantRuler.mouseUp(view, event); break;
    case RulersToolType::OnePoint: oneLockRuler.mouseUp(view, event, clickState); break;
    case RulersToolType::TwoPoint: twoLockRuler.mouseUp(view, clickState, rewrite, location); break;
    case RulersToolType::Bendy: bendyRuler.mouseUp(view, event); break;
    case RulersToolType::Circular: circularRuler.mouseUp(view, clickState, flags, rewrite, location); break;
    case RulersToolType::Form: formRuler.mouseUp(view, rewrite, location); break;
    }
}

// ---- perspective tools --------------------------------------------------------------------------
// Click state, modifier flags and the movement delta (y turned up) are read before any handler
// changes the event.

void GuideTools::perspectiveHover(OverlayView& view, Point screenPoint) {
    if (!currentPerspectiveEnabled) return;
    // Every pointer event hovers, strokes' drags included: the perspective layer (hundreds of
    // rays) is recorded again only when the hover changed what it shows. The one-, two- and
    // three-point tools' hovers change their own points and handles alone (a point another
    // tool shares is one of them too): only those are compared, at each pen sample.
    const auto hover = [&](const auto& lookNow, const auto& hoverTool) {
        const auto before = lookNow();
        hoverTool();
        if (!(lookNow() == before)) view.requestPerspectiveRedraw();
    };
    const auto& points = vanishingPoints;
    switch (currentPerspectiveToolType) {
    case PerspectiveToolType::PreciseAngles: break;
    case PerspectiveToolType::OnePoint:
        hover([&] { return points.onePointLook(); }, [&] { onePointPerspective.hover(view, screenPoint); });
        break;
    case PerspectiveToolType::TwoPoint:
        hover([&] { return points.twoPointLook(); }, [&] { twoPointPerspective.hover(view, screenPoint); });
        break;
    case PerspectiveToolType::ThreePoint:
        hover([&] { return points.threePointLook(); }, [&] { threePointPerspective.hover(view, screenPoint); });
        break;
    case PerspectiveToolType::FourPoint:
        hover([&] { return points.look(); }, [&] { fourPointPerspective.hover(view, screenPoint, *keyState); });
        break;
    }
}

// The vanishing-point tools ask for their layer at every press and release, and what they draw
// follows their points' look: a stroke's press and release leave it as it was, and recording
// hundreds of rays again for them cost more than the rest of a stroke's refreshes. (The precise
// angles' guides follow other state: their requests stand.)
void GuideTools::keepPerspectiveIfUnchanged(OverlayView& view, bool wasPending, const VanishingPointState::Look& before) const {
    if (!wasPending && vanishingPointToolActive() && vanishingPoints.look() == before) view.withdrawPerspectiveRedraw();
}

void GuideTools::perspectiveMouseDown(OverlayView& view, Event& event) {
    if (!currentPerspectiveEnabled) return;
    view.allowSyntheticMouseEventsThisStroke.reset();
    const bool press = event.type() == platform::EventType::LeftMouseDown;
    const bool wasPending = view.perspectiveRedrawPending();
    const auto before = vanishingPoints.look();
    switch (currentPerspectiveToolType) {
    case PerspectiveToolType::PreciseAngles: preciseAngles.mouseDown(view, event); break;
    case PerspectiveToolType::OnePoint: onePointPerspective.mouseDown(view, event); break;
    case PerspectiveToolType::TwoPoint: twoPointPerspective.mouseDown(view, event, *keyState); break;
    case PerspectiveToolType::ThreePoint: threePointPerspective.mouseDown(view, event); break;
    case PerspectiveToolType::FourPoint: fourPointPerspective.mouseDown(view, event); break;
    }
    keepPerspectiveIfUnchanged(view, wasPending, before);
    // Only a press this tool took away counts; a ruler's own rewrite is the ruler's business.
    strokePressDelivered_ = !vanishingPointToolActive() || !press || event.type() == platform::EventType::LeftMouseDown;
    pressesAtPenDown_ = guides::syntheticPressesPosted();
}

void GuideTools::perspectiveMouseDragged(OverlayView& view, Event& event) {
    if (!currentPerspectiveEnabled) return;
    const platform::EventFlags flags = event.flags();
    const Point delta(event.doubleValue(EventField::MouseDeltaX), -event.doubleValue(EventField::MouseDeltaY));
    switch (currentPerspectiveToolType) {
    case PerspectiveToolType::PreciseAngles: preciseAngles.mouseDragged(view, event); break;
    case PerspectiveToolType::OnePoint: onePointPerspective.mouseDragged(view, event, flags, delta); break;
    case PerspectiveToolType::TwoPoint: twoPointPerspective.mouseDragged(view, event, flags, delta); break;
    case PerspectiveToolType::ThreePoint: threePointPerspective.mouseDragged(view, event, flags, delta); break;
    case PerspectiveToolType::FourPoint: fourPointPerspective.mouseDragged(view, event, flags, delta); break;
    }
}

void GuideTools::perspectiveMouseUp(OverlayView& view, Event& event) {
    if (!currentPerspectiveEnabled) return;
    const std::int64_t clickState = event.integerValue(EventField::MouseClickState);
    const bool wasPending = view.perspectiveRedrawPending();
    const auto before = vanishingPoints.look();
    switch (currentPerspectiveToolType) {
    case PerspectiveToolType::PreciseAngles: preciseAngles.mouseUp(view, event); break;
    case PerspectiveToolType::OnePoint: onePointPerspective.mouseUp(view, event, clickState); break;
    case PerspectiveToolType::TwoPoint: twoPointPerspective.mouseUp(view, event, clickState); break;
    case PerspectiveToolType::ThreePoint: threePointPerspective.mouseUp(view, event, clickState); break;
    case PerspectiveToolType::FourPoint: fourPointPerspective.mouseUp(view, event, clickState); break;
    }
    keepPerspectiveIfUnchanged(view, wasPending, before);
    // A press the application never saw (taken for a point, or held back with no synthetic press
    // posted since) gets no release either: an unmatched left-mouse-up would end a stroke that
    // never began. (The overlay controller's stroke state holds every tool to the same rule.)
    const bool pressPosted = guides::syntheticPressesPosted() != pressesAtPenDown_;
    if (vanishingPointToolActive() && !strokePressDelivered_ && !pressPosted &&
        event.type() == platform::EventType::LeftMouseUp)
        vanishing::turnIntoMouseMoved(event);
    strokePressDelivered_ = true;
}

template <class Grab>
void GuideTools::forEachPerspectiveHandle(Grab&& grab) const {
    const auto shown = [&grab](const std::shared_ptr<RulerPoint>& p) {
        if (p && p->state != RulerPoint::State::Hidden) grab(p->position);
    };
    const auto& v = vanishingPoints;
    switch (currentPerspectiveToolType) {
    case PerspectiveToolType::OnePoint:
        shown(v.onePointVanishingPoint);
        shown(v.onePointEdgeHandle);
        break;
    case PerspectiveToolType::TwoPoint:
        for (const auto& p : v.twoPointVanishingPoints) shown(p);
        for (const auto& p : v.twoPointEdgeHandles) shown(p);
        break;
    case PerspectiveToolType::ThreePoint:
        for (const auto& p : v.threePointVanishingPoints) shown(p);
        for (const auto& p : v.threePointEdgeHandles) shown(p);
        break;
    case PerspectiveToolType::FourPoint: {
        // The centre and the axis points, the axis points' mirrors (a press there takes the axis
        // point) and the edge handles.
        const auto& points = v.fourPointPerspectivePoints;
        for (const auto& p : points) shown(p);
        if (points[0] && points[1] && points[1]->state != RulerPoint::State::Hidden)
            grab(points[0]->position * 2.0 - points[1]->position);
        if (points[0] && points[2] && points[2]->state != RulerPoint::State::Hidden)
            grab(points[0]->position * 2.0 - points[2]->position);
        for (const auto& p : v.fourPointEdgeHandles) shown(p);
        break;
    }
    case PerspectiveToolType::PreciseAngles: break;
    }
}

bool GuideTools::perspectiveTakesPress(const OverlayView&, Point viewPoint) const {
    if (!currentPerspectiveEnabled || !vanishingPointToolActive()) return false;
    if (perspectiveAwaitsAnyPress()) return true;
    bool hit = false;
    forEachPerspectiveHandle([&](Point at) { hit = hit || guides::inGrabSquare(viewPoint, at); });
    return hit;
}

bool GuideTools::perspectiveAwaitsAnyPress() const {
    if (!currentPerspectiveEnabled) return false;
    using State = RulerPoint::State;
    const auto moving = [](const std::shared_ptr<RulerPoint>& p) {
        return p && (p->state == State::Initialising || p->state == State::RepositionHover ||
                     p->state == State::RepositionDrag);
    };
    const auto& v = vanishingPoints;
    switch (currentPerspectiveToolType) {
    case PerspectiveToolType::OnePoint:
        if (moving(v.onePointVanishingPoint)) return true;
        break;
    case PerspectiveToolType::TwoPoint:
        for (const auto& p : v.twoPointVanishingPoints)
            if (moving(p)) return true;
        break;
    case PerspectiveToolType::ThreePoint:
        for (const auto& p : v.threePointVanishingPoints)
            if (moving(p)) return true;
        break;
    case PerspectiveToolType::FourPoint:
        // A missing point is placed by the next press.
        for (const auto& p : v.fourPointPerspectivePoints)
            if (!p || moving(p)) return true;
        break;
    case PerspectiveToolType::PreciseAngles: break;
    }
    return false;
}

bool GuideTools::rulerAwaitsAnyPress(const OverlayView& view) const {
    if (!currentRulersEnabled) return false;
    using Shown = OverlayViewDisplayState;
    switch (currentRulersToolType) {
    case RulersToolType::Instant: return false;
    case RulersToolType::OnePoint: return view.displayState == Shown::OneLockedRulers && oneLockRuler.awaitsAnyPress();
    case RulersToolType::TwoPoint: return view.displayState == Shown::TwoLockedRulers && twoLockRuler.awaitsAnyPress();
    case RulersToolType::Bendy: return view.displayState == Shown::BendyRulers && bendyRuler.awaitsAnyPress();
    case RulersToolType::Circular: return view.displayState == Shown::CircularRulers && circularRuler.awaitsAnyPress();
    case RulersToolType::Form: return view.displayState == Shown::FormRulers && formRuler.awaitsAnyPress();
    }
    return false;
}

void GuideTools::handleAreas(const OverlayView& view, std::vector<platform::Rect>& out) const {
    auto& store = view.settings();
    if (store.frameEnabled() && !view.frameDrawPending) frameHandleAreas(view, out);
    const auto square = [&out](Point at) {
        // Just the points inGrabSquare holds.
        constexpr double r = guides::kGrabHalfSide;
        if (const auto a = guides::areaBetween(at.x - r, at.x + r, at.y - r, at.y + r)) out.push_back(*a);
    };
    // A ruler's points only while it is drawn (a vanishing-point tool on as well draws in its
    // place), and only those a press takes: the two-point ruler's ends are not (a press there
    // starts a stroke), its handles are, also while hidden. The middle of the two-point and the
    // bendy ruler, where a press takes the whole ruler, too.
    const auto shown = [&square](const std::shared_ptr<RulerPoint>& p) {
        if (p && p->state != RulerPoint::State::Hidden) square(p->position);
    };
    const auto drawn = [&](RulersToolType type, OverlayViewDisplayState state) {
        return currentRulersEnabled && currentRulersToolType == type && view.displayState == state;
    };
    if (drawn(RulersToolType::TwoPoint, OverlayViewDisplayState::TwoLockedRulers)) {
        for (const auto& p : twoLockRuler.handles)
            if (p) square(p->position);
        twoLockRuler.appendMiddleArea(view, out);
    }
    if (drawn(RulersToolType::OnePoint, OverlayViewDisplayState::OneLockedRulers)) shown(oneLockRuler.anchor);
    if (drawn(RulersToolType::Circular, OverlayViewDisplayState::CircularRulers))
        for (const auto* p : {&circularRuler.center, &circularRuler.handleA, &circularRuler.handleB}) shown(*p);
    if (drawn(RulersToolType::Form, OverlayViewDisplayState::FormRulers)) {
        shown(formRuler.center);
        shown(formRuler.handle);
    }
    if (drawn(RulersToolType::Bendy, OverlayViewDisplayState::BendyRulers)) {
        for (const auto* knobs : {&bendyRuler.endGrips, &bendyRuler.controlPoints})
            for (const auto& p : *knobs) shown(p);
        bendyRuler.appendMiddleArea(view, out);
    }
    if (currentPerspectiveEnabled) forEachPerspectiveHandle(square);
    // A point that follows the pointer, or waits to be placed, is put down by the next press
    // wherever it lands: the pen's is taken wherever it comes down, and so is the mouse's. A
    // square following the pointer would miss a click made before the next refresh moved it, and
    // a point carried off the pointer (by a handle, or turning with an axis) misses it anyway.
    // So does an armed frame: the press that draws the new one comes down anywhere.
    if (rulerAwaitsAnyPress(view) || perspectiveAwaitsAnyPress() || (store.frameEnabled() && view.frameDrawPending))
        out.push_back(view.bounds());
}

}  // namespace nw
