/*
 * Hands its drawing and mouse input to the overlay view through a weak pointer; once the overlay
 * is gone, only the base view's drawing remains and the mouse does nothing.
 */
#include "overlay/OverlayGuidesView.h"

#include "overlay/OverlayView.h"

namespace nw {

OverlayGuidesView::OverlayGuidesView(std::weak_ptr<OverlayView> overlay, const platform::Rect& frame)
    : View(frame), overlay_(std::move(overlay)) {}

void OverlayGuidesView::draw(const platform::Rect& dirtyRect) {
    View::draw(dirtyRect);
    // The overlay gets this view as well, to tell from its window whether it is being rendered for
    // a shape.
    if (auto overlay = overlay_.lock()) overlay->drawGuides(*this, dirtyRect);
}

void OverlayGuidesView::mouseDown(platform::UIEvent& event) {
    if (auto overlay = overlay_.lock()) overlay->forwardMouse(platform::EventType::LeftMouseDown, event);
}
void OverlayGuidesView::mouseDragged(platform::UIEvent& event) {
    if (auto overlay = overlay_.lock()) overlay->forwardMouse(platform::EventType::LeftMouseDragged, event);
}
void OverlayGuidesView::mouseUp(platform::UIEvent& event) {
    if (auto overlay = overlay_.lock()) overlay->forwardMouse(platform::EventType::LeftMouseUp, event);
}

}  // namespace nw
