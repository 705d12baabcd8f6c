/*
 * Passes a press to the delegate, and swaps a tool's image set into the button before refreshing
 * the icon.
 */
#include "legacy/MenuToolButtons.h"

namespace nw {

void MenuToolButton::onPress() {
    if (delegate) delegate->didPressMenuButton(*this);
}

void MenuToolButton::onRelease() {
    // A release ends over the button, so it goes back to the hover look; activationState is not
    // touched.
    interactionState = InteractionState::Hover;
    updateImage();
}

void MenuRulersToolButton::updateImageSet() {
    const int tool = static_cast<int>(toolType);
    if (tool >= 0 && tool < static_cast<int>(toolImageSets.size())) images = toolImageSets[static_cast<std::size_t>(tool)];
    updateImage();
}

void MenuPressureMapButton::applyImageSet(const MenuButtonImageSet& set) {
    images = set;
    updateImage();
}

void MenuPressureMapButton::updateImageSet() {
    switch (pressureType) {
    case PressureMapTransferType::Linear: applyImageSet(curveImageSets[0]); break;
    case PressureMapTransferType::Bezier: applyImageSet(curveImageSets[1]); break;
    // Every type other than Linear and Bezier gets the third set.
    default: applyImageSet(curveImageSets[2]); break;
    }
}

void MenuPerspectiveToolButton::applyImageSet(const MenuButtonImageSet& set) {
    images = set;
    updateImage();
}

void MenuPerspectiveToolButton::updateImageSet() {
    const int tool = static_cast<int>(perspectiveType);
    // Returning here also skips updateImage, which the rulers button still calls.
    if (tool < 0 || tool >= static_cast<int>(toolImageSets.size())) return;
    applyImageSet(toolImageSets[static_cast<std::size_t>(tool)]);
}

}  // namespace nw
