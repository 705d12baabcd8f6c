/*
 * Turns pointer events into hover, press and release steps, which set the interaction state and
 * then let updateImage() choose the picture that draw() paints. The events call virtual steps, so
 * a subclass can replace one step and keep the rest of the path. In the base button the on/off
 * state flips on the release, not the press. The delegate is called last, when state and picture
 * are already the new ones, so it can read isOn() directly.
 */
#include "legacy/MenuButton.h"

#include "legacy/TrackingAreas.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/InkMarks.h"
#include "platform/ui/Window.h"

namespace nw {

using platform::Rect;
using platform::UIEvent;

MenuButton::MenuButton(const Rect& frame) : View(frame), trackingAreaRect_(Rect{{0, 0}, frame.size}) {}

void MenuButton::updateImage() {
    const bool on = isOn();
    const std::optional<platform::Image>* chosen = nullptr;
    switch (interactionState) {
    case InteractionState::Hover: chosen = on ? &images.hover_on : &images.hover_off; break;
    case InteractionState::Pressed: chosen = on ? &images.pressed_on : &images.pressed_off; break;
    case InteractionState::None: chosen = on ? &images.none_on : &images.none_off; break;
    }
    // This tests the optional, not the pointer, which one of the three cases has set. An absent
    // image also skips the repaint.
    if (!*chosen) return;
    shown_ = **chosen;
    setNeedsDisplay();
}

void MenuButton::onHoverEnter() {
    interactionState = InteractionState::Hover;
    updateImage();
}

void MenuButton::onHoverExit() {
    interactionState = InteractionState::None;
    updateImage();
}

void MenuButton::onPress() {
    interactionState = InteractionState::Pressed;
    updateImage();
}

void MenuButton::onRelease() { releaseAndToggle(); }

// An off button held down shows pressed_off; its release goes straight to hover_on, because both
// states change before the image is chosen.
void MenuButton::releaseAndToggle() {
    interactionState = InteractionState::Hover;
    activationState = isOn() ? ActivationState::Disabled : ActivationState::Enabled;
    updateImage();
    if (delegate) delegate->didPressMenuButton(*this);
}

void MenuButton::updateTrackingAreas() {
    View::updateTrackingAreas();
    // Asks the virtual trackingAreaRect(), so a subclass with its own area needs no override of
    // this method.
    legacy_tracking::replace(*this, trackingArea_, trackingAreaRect(), legacy_tracking::kEnteredExitedInKey);
}

void MenuButton::mouseEntered(UIEvent&) { onHoverEnter(); }
void MenuButton::mouseExited(UIEvent&) { onHoverExit(); }

void MenuButton::mouseDown(UIEvent& event) {
    View::mouseDown(event);
    onPress();
}

void MenuButton::mouseUp(UIEvent& event) {
    View::mouseUp(event);
    onRelease();
}

void MenuButton::draw(const Rect& dirtyRect) {
    View::draw(dirtyRect);
    if (!shown_ || !shown_->isValid()) return;
    // The image keeps its size, centred (the interface's buttons are sized to their artwork).
    const auto size = shown_->size();
    // A 24 x 24 image in 30 x 30 bounds is drawn at (3, 3); a larger image gets a negative offset
    // and stays centred.
    const Rect b = bounds();
    const Rect at{b.midX() - size.width / 2, b.midY() - size.height / 2, size.width, size.height};
    shown_->drawInRect(at);
    if (auto* context = platform::GraphicsContext::current(); context && !images.glyph.empty()) {
        // Inside a box that is switched off (drawn dimmed as a whole) the glyph is faint on purpose.
        bool dimmed = false;
        // The walk starts at the button itself and ends at the first view with an alpha below 1,
        // so a box at 0.4 several levels up is enough for faintText.
        for (const View* v = this; v && !dimmed; v = v->superview()) dimmed = v->alphaValue() < 1.0;
        platform::InkMarks::note(context->painter(), QRectF(at.minX(), at.minY(), at.width(), at.height()),
                                 dimmed ? platform::InkRole::faintText : platform::InkRole::glyph, images.glyph);
    }
}

namespace {

// The hover steps of the base button, then the delegate hears of them.
void hoverAndReport(MenuButton& button, bool entered) {
    // The qualified name bypasses virtual dispatch. A plain onHoverEnter() would land in the
    // override that called this helper and recurse without end.
    if (entered) button.MenuButton::onHoverEnter();
    else button.MenuButton::onHoverExit();
    if (!button.delegate) return;
    if (entered) button.delegate->didEnterMenuButton(button);
    else button.delegate->didExitMenuButton(button);
}

}  // namespace

void HoverableMenuButton::onHoverEnter() { hoverAndReport(*this, true); }
void HoverableMenuButton::onHoverExit() { hoverAndReport(*this, false); }

void MenuDragButton::mouseDown(UIEvent& event) {
    // Only the press is dropped; the release of a double click still reaches onRelease(), which
    // just clears the highlight.
    if (event.clickCount == 2) return;
    MenuButton::mouseDown(event);
}

void MenuDragButton::onRelease() {
    // None instead of Hover, and activationState is untouched, so the grip never flips and its
    // delegate hears nothing.
    interactionState = InteractionState::None;
    updateImage();
}

void PopOverButton::mouseDown(UIEvent&) { onPress(); }
void PopOverButton::mouseUp(UIEvent&) { onRelease(); }
void PopOverButton::mouseDragged(UIEvent&) {}

void HoverablePopOverButton::onHoverEnter() { hoverAndReport(*this, true); }
void HoverablePopOverButton::onHoverExit() { hoverAndReport(*this, false); }

void MenuCollapseButton::mouseDown(UIEvent&) { onPress(); }
void MenuCollapseButton::mouseUp(UIEvent&) { onRelease(); }

// The inherited onPress() is empty, so the pressed images are not used and the hover image stays
// through the click.
void MenuSmallButton::onRelease() {
    if (delegate) delegate->didPressMenuButton(*this);
}

void MenuPresetsButton::onPress() {
    if (delegate) delegate->didPressMenuButton(*this);
}

}  // namespace nw
