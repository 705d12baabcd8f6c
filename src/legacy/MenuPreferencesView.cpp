#include "legacy/MenuPreferencesView.h"

#include "legacy/LegacyColors.h"

namespace nw {

MenuPreferencesView::MenuPreferencesView(const platform::Rect& frame) : View(frame) {
    setWantsLayer(true);
    setClipsToBounds(true);
    setCornerRadius(kCornerRadius);
    // A named colour: it follows the appearance whenever the view is drawn.
    setBackgroundColor(legacyColor(legacy_color::defaultColor));
}

void MenuPreferencesView::mouseDown(platform::UIEvent& event) {
    if (onMouseDown) onMouseDown(event);
}

void MenuPreferencesView::mouseDragged(platform::UIEvent& event) {
    if (onMouseDragged) onMouseDragged(event);
}

void MenuPreferencesView::mouseUp(platform::UIEvent& event) {
    if (onMouseUp) onMouseUp(event);
}

}  // namespace nw
