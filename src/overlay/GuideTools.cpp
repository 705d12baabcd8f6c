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
    view.requestToolRedraw();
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

void GuideTools::rulerMouseDown(OverlayView& view, Event& event) {
    if (!currentRulersEnabled) return;
    view.allowSyntheticMouseEventsThisStroke.reset();
    const std::int64_t clickState = event.integerValue(EventField::MouseClickState);
    switch (currentRulersToolType) {
    case RulersToolType::Instant: instantRuler.mouseDown(view, event); break;
    case RulersToolType::OnePoint: oneLockRuler.mouseDown(view, event); break;
    case RulersToolType::TwoPoint: twoLockRuler.mouseDown(view, event); break;
    case RulersToolType::Bendy: bendyRuler.mouseDown(view, event, clickState, bendyStrokePending); break;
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
    switch (currentPerspectiveToolType) {
    case PerspectiveToolType::PreciseAngles: break;
    case PerspectiveToolType::OnePoint: onePointPerspective.hover(view, screenPoint); break;
    case PerspectiveToolType::TwoPoint: twoPointPerspective.hover(view, screenPoint); break;
    case PerspectiveToolType::ThreePoint: threePointPerspective.hover(view, screenPoint); break;
    case PerspectiveToolType::FourPoint: fourPointPerspective.hover(view, screenPoint, *keyState); break;
    }
}

void GuideTools::perspectiveMouseDown(OverlayView& view, Event& event) {
    if (!currentPerspectiveEnabled) return;
    view.allowSyntheticMouseEventsThisStroke.reset();
    const bool press = event.type() == platform::EventType::LeftMouseDown;
    switch (currentPerspectiveToolType) {
    case PerspectiveToolType::PreciseAngles: preciseAngles.mouseDown(view, event); break;
    case PerspectiveToolType::OnePoint: onePointPerspective.mouseDown(view, event); break;
    case PerspectiveToolType::TwoPoint: twoPointPerspective.mouseDown(view, event, *keyState); break;
    case PerspectiveToolType::ThreePoint: threePointPerspective.mouseDown(view, event); break;
    case PerspectiveToolType::FourPoint: fourPointPerspective.mouseDown(view, event); break;
    }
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
    switch (currentPerspectiveToolType) {
    case PerspectiveToolType::PreciseAngles: preciseAngles.mouseUp(view, event); break;
    case PerspectiveToolType::OnePoint: onePointPerspective.mouseUp(view, event, clickState); break;
    case PerspectiveToolType::TwoPoint: twoPointPerspective.mouseUp(view, event, clickState); break;
    case PerspectiveToolType::ThreePoint: threePointPerspective.mouseUp(view, event, clickState); break;
    case PerspectiveToolType::FourPoint: fourPointPerspective.mouseUp(view, event, clickState); break;
    }
    // A press the application never saw (taken for a point, or held back with no synthetic press
    // posted since) gets no release either: an unmatched left-mouse-up would end a stroke that
    // never began. (The overlay controller's stroke state holds every tool to the same rule.)
    const bool pressPosted = guides::syntheticPressesPosted() != pressesAtPenDown_;
    if (vanishingPointToolActive() && !strokePressDelivered_ && !pressPosted &&
        event.type() == platform::EventType::LeftMouseUp)
        vanishing::turnIntoMouseMoved(event);
    strokePressDelivered_ = true;
}

void GuideTools::handleAreas(const OverlayView& view, std::vector<platform::Rect>& out) const {
    auto& store = view.settings();
    if (store.frameEnabled() && !view.frameDrawPending) frameHandleAreas(view, out);
    // A point the tool does not show is not taken, but for the ruler's handles, which it hides
    // while they are not hovered.
    const auto grab = [&out](const std::shared_ptr<RulerPoint>& p, bool hidden = false) {
        if (!p || (!hidden && p->state == RulerPoint::State::Hidden) || !std::isfinite(p->position.x) ||
            !std::isfinite(p->position.y))
            return;
        out.push_back({p->position.x - guides::kGrabHalfSide, p->position.y - guides::kGrabHalfSide,
                       2 * guides::kGrabHalfSide, 2 * guides::kGrabHalfSide});
    };
    if (currentRulersEnabled && currentRulersToolType == RulersToolType::TwoPoint) {
        for (const auto& p : twoLockRuler.ends) grab(p);
        for (const auto& p : twoLockRuler.handles) grab(p, true);
    }
    if (!currentPerspectiveEnabled) return;
    const auto& v = vanishingPoints;
    switch (currentPerspectiveToolType) {
    case PerspectiveToolType::OnePoint:
        grab(v.onePointVanishingPoint);
        grab(v.onePointEdgeHandle);
        break;
    case PerspectiveToolType::TwoPoint:
        for (const auto& p : v.twoPointVanishingPoints) grab(p);
        for (const auto& p : v.twoPointEdgeHandles) grab(p);
        break;
    case PerspectiveToolType::ThreePoint:
        for (const auto& p : v.threePointVanishingPoints) grab(p);
        for (const auto& p : v.threePointEdgeHandles) grab(p);
        break;
    default: break;
    }
}

}  // namespace nw
