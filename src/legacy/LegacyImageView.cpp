#include "legacy/LegacyImageView.h"

#include "platform/ui/UIEvent.h"

namespace nw {

void LegacyImageView::draw(const platform::Rect& dirtyRect) {
    View::draw(dirtyRect);
    if (image && image->isValid()) image->drawInRect(bounds());
}

void LegacyImageView::mouseDown(platform::UIEvent& event) {
    // Without a click action the press belongs to what lies beneath (a table row).
    if (!onClick) return View::mouseDown(event);
    pressed_ = true;
}

void LegacyImageView::mouseUp(platform::UIEvent& event) {
    if (!onClick) return View::mouseUp(event);
    const bool wasPressed = pressed_;
    pressed_ = false;
    if (wasPressed && bounds().contains(convertPointFromView(event.locationInWindow, nullptr))) onClick();
}

}  // namespace nw
