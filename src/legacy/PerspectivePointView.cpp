/*
 * Lays out a button and two number boxes and turns their events into calls to one delegate. A box
 * change reads both texts again and passes on either two finite numbers or nothing. Button events
 * carry the states that the button has at that moment.
 */
#include "legacy/PerspectivePointView.h"

#include <cmath>

#include "legacy/LegacyArtwork.h"
#include "legacy/LegacyNumberText.h"
#include "platform/Log.h"

namespace nw {

using platform::Rect;

namespace {
constexpr double kGap = 4;  // points between the button and the boxes
}

PerspectivePointView::PerspectivePointView(const Rect& frame) : View(frame) {
    const double h = frame.size.height;
    // The button is a square of the frame's height and the boxes share the rest: a 240 by 26 frame
    // gives (240 - 26 - 8) / 2 = 103 points each, at x = 30 and x = 137.
    const double boxWidth = (frame.size.width - h - 2 * kGap) / 2;
    image = std::make_shared<HoverableMenuButton>(Rect{0, 0, h, h});
    image->images = legacyButtonImages("circle.fill", platform::Size{h, h});
    image->updateImage();
    xCoordinateNumberBox = std::make_shared<LabeledNumberBox>(Rect{h + kGap, 0, boxWidth, h}, "x");
    yCoordinateNumberBox = std::make_shared<LabeledNumberBox>(Rect{h + 2 * kGap + boxWidth, 0, boxWidth, h}, "y");
    addSubview(image);
    addSubview(xCoordinateNumberBox);
    addSubview(yCoordinateNumberBox);
    image->delegate = this;
    xCoordinateNumberBox->delegate = this;
    yCoordinateNumberBox->delegate = this;
}

std::optional<double> PerspectivePointView::coordinate(const std::string& text) {
    auto value = readDecimalNumber(text);
    // Infinity and NaN are refused here, so they can't enter the delegate's position sums.
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

void PerspectivePointView::numberBoxDidChange(bool isDragging) {
    const std::string xText = xCoordinateNumberBox->textField->stringValue();
    const std::string yText = yCoordinateNumberBox->textField->stringValue();
    const auto x = coordinate(xText), y = coordinate(yText);
    if (!x || !y) {
        // If both texts fail, the message quotes the one of x.
        platform::Log::error("[Legacy] Vanishing point left where it is: \"" + (x ? yText : xText) + "\" is no coordinate");
        return;
    }
    if (delegate) delegate->perspectivePointView(*this, *x, *y, isDragging);
}

void PerspectivePointView::reportButton(MenuButton& sender) {
    if (delegate) delegate->perspectivePointView(*this, sender.interactionState, sender.activationState);
}

void PerspectivePointView::didPressMenuButton(MenuButton& sender) { reportButton(sender); }
void PerspectivePointView::didEnterMenuButton(MenuButton& sender) { reportButton(sender); }
void PerspectivePointView::didExitMenuButton(MenuButton& sender) { reportButton(sender); }

}  // namespace nw
