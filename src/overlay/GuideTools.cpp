#include "overlay/GuideTools.h"

#include "overlay/GuideRules.h"

namespace nw {

using platform::Event;
using platform::EventField;
using platform::Point;

GuideTools* GuideTools::of(const OverlayView& view) { return dynamic_cast<GuideTools*>(&view.guideTools()); }

void GuideTools::resetToolState(OverlayView& view) {
    twoLockRuler.direction.reset();
    view.perspectiveVector.reset();
    bendyRuler.reset();
    view.requestRedraw();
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
// The vanishing-point tools (one to four points) take their branches here.

void GuideTools::perspectiveHover(OverlayView&, Point) {
    if (!currentPerspectiveEnabled) return;
}

void GuideTools::perspectiveMouseDown(OverlayView& view, Event& event) {
    if (!currentPerspectiveEnabled) return;
    if (currentPerspectiveToolType == PerspectiveToolType::PreciseAngles) preciseAngles.mouseDown(view, event);
}

void GuideTools::perspectiveMouseDragged(OverlayView& view, Event& event) {
    if (!currentPerspectiveEnabled) return;
    if (currentPerspectiveToolType == PerspectiveToolType::PreciseAngles) preciseAngles.mouseDragged(view, event);
}

void GuideTools::perspectiveMouseUp(OverlayView& view, Event& event) {
    if (!currentPerspectiveEnabled) return;
    if (currentPerspectiveToolType == PerspectiveToolType::PreciseAngles) preciseAngles.mouseUp(view, event);
}

}  // namespace nw
