#include "legacy/LegacyImageView.h"

#include "platform/ui/Color.h"
#include "platform/ui/UIEvent.h"

namespace nw {

void LegacyImageView::draw(const platform::Rect& dirtyRect) {
    View::draw(dirtyRect);
    // A symbol takes the label colour of the appearance it is drawn in (black ink vanished on the
    // dark popover).
    if (image && image->isValid())
        image->drawInRect(bounds(), 1.0, image->isTemplate() ? std::optional(platform::Color::labelColor()) : std::nullopt);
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
