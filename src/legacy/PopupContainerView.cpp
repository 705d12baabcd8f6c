/*
 * Handles painting, pointer tracking and mouse events for the older interface's root views.
 * Popover containers turn a pointer exit, or a release outside, into a call to their delegate,
 * with isDragging holding back exits while the button is down. The detached container and the bar
 * row hand mouse events to callbacks set by their owner. The containers re-install their tracking
 * area from updateTrackingAreas, so the area follows the view's geometry, while the bar row's
 * rectangle is fixed.
 */
#include "legacy/PopupContainerView.h"

#include "legacy/LegacyColors.h"
#include "legacy/LegacyFocus.h"
#include "legacy/MenuContainerWindow.h"
#include "legacy/TrackingAreas.h"
#include "legacy/PullRadiusMark.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Window.h"

namespace nw {

using platform::Rect;

using platform::UIEvent;

using legacy_tracking::kEnteredExitedInKey;
using legacy_tracking::kEnteredExitedMovedInKey;
using legacy_tracking::replace;

// ---- popover containers --------------------------------------------------------------------------

PopupContainerView::PopupContainerView(const Rect& frame) : View(frame) {}

void PopupContainerView::applyBackground() {
    const auto color = legacyColor(legacy_color::defaultColor);
    // A popover's content may sit in a frame view (border and arrow): that one is painted too.
    if (auto* w = window(); w && w->contentView() && w->contentView()->superview())
        w->contentView()->superview()->setBackgroundColor(color);
    setBackgroundColor(color);
}

// The frame view can be reached only once the container sits in a window, so the colour is applied
// at each layout and not in the constructor.
void PopupContainerView::layout() {
    View::layout();
    applyBackground();
}

void PopupContainerView::updateTrackingAreas() {
    View::updateTrackingAreas();
    // The frame (not the bounds) grown on every side: the root view of a popover sits at the origin.
    const Rect f = frame();
    // A 300 x 246 container at the origin is tracked from (-100, -100) over 500 x 446, so the exit
    // arrives only when the pointer is 100 points away.
    replace(*this, trackingArea_,
                Rect{f.minX() - kTrackingOutset, f.minY() - kTrackingOutset, f.size.width + 2 * kTrackingOutset,
                     f.size.height + 2 * kTrackingOutset},
                kEnteredExitedInKey);
}

void MenuPopupContainerView::mouseDown(UIEvent& event) {
    View::mouseDown(event);
    // Set at the press already, so an exit before the first drag event is held back as well.
    isDragging = true;
}

void MenuPopupContainerView::mouseDragged(UIEvent& event) {
    View::mouseDragged(event);
    isDragging = true;
}

void MenuPopupContainerView::mouseUp(UIEvent& event) {
    View::mouseUp(event);
    // Makes up for an exit that mouseExited ignored during the drag. The test uses the bounds, not
    // the wider tracked area: a release 20 points beyond the edge already notifies the delegate.
    isDragging = false;
    if (!bounds().contains(convertPointFromView(event.locationInWindow, nullptr)) && delegate)
        delegate->popupContainerViewMouseExited();
}

void MenuPopupContainerView::mouseExited(UIEvent&) {
    if (!isDragging && delegate) delegate->popupContainerViewMouseExited();
}

void PresetContainerView::mouseExited(UIEvent&) {
    if (delegate) delegate->popupContainerViewMouseExited();
}

// ---- torn-off windows ----------------------------------------------------------------------------

PopupContainerViewDetached::PopupContainerViewDetached(const Rect& frame) : View(frame) {
    setClipsToBounds(true);
    setCornerRadius(7.5);
    setBackgroundColor(legacyColor(legacy_color::defaultColor));
}

void PopupContainerViewDetached::viewDidMoveToWindow() {
    // The view also moves to no window when it is taken out of one, hence the null check.
    if (auto* w = window()) w->setHasShadow(false);
}

void PopupContainerViewDetached::layout() {
    View::layout();
    // The rectangle must be stored before the update, which installs whatever trackingAreaRect
    // holds.
    trackingAreaRect = frame();
    updateTrackingAreas();
}

void PopupContainerViewDetached::updateTrackingAreas() {
    View::updateTrackingAreas();
    replace(*this, trackingArea_, trackingAreaRect, kEnteredExitedMovedInKey);
}

void PopupContainerViewDetached::mouseExited(UIEvent& event) {
    View::mouseExited(event);
    // While its window is dragged the pointer may slip out of the view, and that exit must not
    // give the focus away. In any other kind of window the cast yields null and the focus is
    // returned.
    if (auto* w = dynamic_cast<MenuDetachableWindow*>(window()); w && w->mouseIsDragging) return;
    LegacyFocus::shared().returnFocus(platform::UserDefaults::standard());
}

void PopupContainerViewDetached::mouseDown(UIEvent& event) {
    // The event goes to the callback alone, not to the base class; with no callback set it ends
    // here.
    if (onMouseDown) onMouseDown(event);
}
void PopupContainerViewDetached::mouseDragged(UIEvent& event) {
    if (onMouseDragged) onMouseDragged(event);
}
void PopupContainerViewDetached::mouseUp(UIEvent& event) {
    if (onMouseUp) onMouseUp(event);
}

// ---- the bar row -------------------------------------------------------------------------------

MenuBarView::MenuBarView(const Rect& frame) : View(frame) {
    setClipsToBounds(true);
    setCornerRadius(7.5);
    setBackgroundColor(legacyColor(legacy_color::defaultColor));
}

void MenuBarView::draw(const Rect&) {
    if (pullRadiusMark) pullRadiusMark->drawIn(*this);
}

void MenuBarView::updateTrackingAreas() {
    View::updateTrackingAreas();
    // Does not depend on the frame: in the view's flipped coordinates it spans x 142 to 543 and y
    // 167 to 217.
    replace(*this, trackingArea_, kTrackingAreaRect, kEnteredExitedMovedInKey);
}

void MenuBarView::mouseDown(UIEvent& event) {
    if (onMouseDown) onMouseDown(event);
}
void MenuBarView::mouseDragged(UIEvent& event) {
    if (onMouseDragged) onMouseDragged(event);
}
void MenuBarView::mouseUp(UIEvent& event) {
    if (onMouseUp) onMouseUp(event);
}
void MenuBarView::mouseMoved(UIEvent& event) {
    // The owner's callback runs before the base class handles the move.
    if (onMouseMoved) onMouseMoved(event);
    View::mouseMoved(event);
}

}  // namespace nw
