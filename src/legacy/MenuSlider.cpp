/*
 * Draws sliders through replaceable cells and turns mouse handling into delegate reports. Each
 * mouse handler lets the platform slider act first and then calls valueChanged, which reads the
 * window's current event to set the pressed state and notify the delegate. Drawing goes the other
 * way: the slider hands bar and knob to its cell, which works out the knob image's rectangle,
 * splits the bar by the value and writes the rectangle back to the slider. The two-dimensional
 * slider uses that rectangle to turn sideways drags into a second value, while restoring the
 * first.
 */
#include "legacy/MenuSlider.h"

#include <algorithm>
#include <cmath>

#include "legacy/LegacyColors.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/InkMarks.h"
#include "platform/ui/Window.h"

namespace nw {

using platform::BezierPath;
using platform::GraphicsContext;
using platform::Image;
using platform::Point;
using platform::Rect;
using platform::UIEvent;
using platform::UIEventType;

namespace {

void fillBarPiece(const Rect& r, const platform::Color& color) {
    auto* g = GraphicsContext::current();
    // Pieces can come out empty or negative: with the empty knob rectangle set at construction and
    // the value at 1, the split is 0 and the top piece of a bar starting at 0 has height -1.
    if (!g || r.size.width <= 0 || r.size.height <= 0) return;
    g->setFillColor(color);
    g->fillPath(BezierPath::withRoundedRect(r, 2, 2));
}

platform::Color valueColor(ActivationState state) {
    return state == ActivationState::Enabled ? valueBlue() : legacyColor(legacy_color::sliderBottom);
}

// The value piece: the value blue on its casing while the slider is enabled, noted for the checks
// that read the screen.
void fillValuePiece(const Rect& r, ActivationState state) {
    auto* g = GraphicsContext::current();
    // Tested here as well as in fillBarPiece, because the note below needs the painter and must
    // not be made for a piece that is not drawn.
    if (!g || r.size.width <= 0 || r.size.height <= 0) return;
    if (state != ActivationState::Enabled) return fillBarPiece(r, valueColor(state));
    drawOnValueCasing([&](const platform::Color& c, bool casing) {
        fillBarPiece(casing ? r.insetBy(-1, -1) : r, c);
    });
    // The noted area reaches 2 points past the piece, one more than the casing does.
    platform::InkMarks::note(g->painter(), QRectF(r.minX(), r.minY(), r.size.width, r.size.height).adjusted(-2, -2, 2, 2),
                             platform::InkRole::glyph, "slider's value");
}

}  // namespace

// ---- cells ----------------------------------------------------------------------------------

MenuSliderCell::MenuSliderCell() { drawKnob(Rect::zero()); }

// A cell has no slider while it is being constructed; it then counts as value 0.
double MenuSliderCell::valueFraction() const { return slider ? slider->fraction() : 0.0; }

void MenuSliderCell::setKnobRect(const Rect& rect) {
    actualKnobRect = rect;
    // MenuSlider2D measures sideways drags from this copy, so the two rectangles must change
    // together.
    if (slider) slider->drawnKnobRect = rect;
}

void MenuSliderCell::placeKnob(const Rect& knob) {
    // Both images are needed; with just one, the platform's knob rectangle is used as it is.
    if (!knobImage || !knobImagePressed) {
        setKnobRect(knob);
        return;
    }
    const platform::Size size = knobImage->size();
    const double dx = (knob.size.width - size.width) * 0.5;
    const double dy = (knob.size.height - size.height) * 0.5;
    const Rect centred = knob.insetBy(dx, dy);
    setKnobRect(centred);
    // Centring settles the position across the bar; this virtual step then corrects it along the
    // direction of travel, which differs between vertical and horizontal cells.
    updateActualKnobRect(*knobImage, knob, centred, dx);
}

void MenuSliderCell::drawKnob(const Rect& knob) {
    // Placed even when there is nothing to draw into, so the bar has a knob rectangle to split at
    // from construction on.
    placeKnob(knob);
    if (!GraphicsContext::current()) return;
    if (!knobImage || !knobImagePressed) {
        // The qualified call bypasses MenuSlider::drawKnob, which would come straight back here
        // and recurse without end.
        if (slider) slider->Slider::drawKnob(knob);
        return;
    }
    const Image& shown = interactionState == InteractionState::Pressed ? *knobImagePressed : *knobImage;
    shown.drawInRect(*actualKnobRect);
}

void MenuSliderCell::updateActualKnobRect(const Image& image, const Rect& knob, const Rect& centred, double) {
    const double length = slider ? slider->bounds().size.height : 0;
    const double k = image.size().height;
    // Stretches the platform knob's travel to the image's. With length 140, a 12-point image and a
    // 20-point knob, s is 130 / 120, so knob positions 0 to 120 become -1 to 129 and the image
    // ends at 141. The lower limit of 1 avoids dividing by zero when the knob fills the control.
    const double s = (length - (k - 2)) / std::max(length - knob.size.height, 1.0);
    setKnobRect(Rect{Point{centred.minX(), s * knob.minY() - 1.0}, image.size()});
}

double MenuSliderCell::barSplit(const Rect& bar) const {
    const double knobHeight = actualKnobRect ? actualKnobRect->size.height : 0;
    const double h = bar.size.height - knobHeight;
    // Measured from the top, where the value is 1. A 140-point bar with a 12-point knob at 0.25
    // splits at 128 * 0.75 + 6 = 102, the middle of the knob.
    return h * (1 - valueFraction()) + knobHeight * 0.5;
}

void MenuSliderCell::drawBarInside(const Rect& bar) {
    if (!actualKnobRect) {
        // Qualified for the same reason as in drawKnob: the slider's own drawBar leads back to
        // this method.
        if (slider && GraphicsContext::current()) slider->Slider::drawBar(bar, true);
        return;
    }
    drawBarTop(bar);
    drawBarBottom(bar);
}

void MenuSliderCell::drawBarTop(const Rect& bar) {
    const double k = barSplit(bar);
    fillBarPiece(Rect{bar.midX() - 1, bar.minY(), 2, k - bar.minY() - 1}, legacyColor(legacy_color::sliderTop));
}

void MenuSliderCell::drawBarBottom(const Rect& bar) {
    const double k = barSplit(bar);
    // The colour follows the cell's activationState, not the slider's field of the same name.
    fillValuePiece(Rect{bar.midX() - 1, k, 2, bar.maxY() - k - 1}, activationState);
}

// Hides the vertical barSplit rather than overriding it, so code in MenuSliderCell still gets the
// vertical one. It uses the fixed knobSize: a 200-point bar at 0.5 splits at 180 * 0.5 + 10 = 100.
double HorizontalSliderCell::barSplit(const Rect& bar) const {
    return (bar.size.width - knobSize) * valueFraction() + knobSize / 2;
}

void HorizontalSliderCell::updateActualKnobRect(const Image& image, const Rect& knob, const Rect& centred,
                                                double inset) {
    const double length = slider ? slider->bounds().size.width : 0;
    const double k = image.size().width;
    const double s = (length - (k - 2)) / std::max(length - knob.size.width, 1.0);
    setKnobRect(Rect{Point{s * knob.minX() - 1.0, centred.minY() - inset}, image.size()});
}

void HorizontalSliderCell::drawBarInside(const Rect& bar) {
    if (!actualKnobRect) {
        MenuSliderCell::drawBarInside(bar);
        return;
    }
    drawBarRight(bar);
    drawBarLeft(bar);
}

void HorizontalSliderCell::drawBarRight(const Rect& bar) {
    const double e = barSplit(bar);
    fillBarPiece(Rect{e, bar.midY() - 1, bar.maxX() - e - 1, 2}, legacyColor(legacy_color::sliderTop));
}

void HorizontalSliderCell::drawBarLeft(const Rect& bar) {
    const double e = barSplit(bar);
    fillValuePiece(Rect{bar.minX(), bar.midY() - 1, e - bar.minX() - 1, 2}, activationState);
}

// ---- sliders ----------------------------------------------------------------------------------

MenuSlider::MenuSlider(const Rect& frame) : MenuSlider(frame, std::make_unique<MenuSliderCell>()) {}

MenuSlider::MenuSlider(const Rect& frame, std::unique_ptr<MenuSliderCell> cell)
    : Slider(frame), cell_(std::move(cell)) {
    // The cell points back without owning; the slider owns the cell, whose type decides the
    // orientation set next.
    cell_->slider = this;
    setVertical(cell_->isVertical());
    setMinValue(0);
    setMaxValue(1);
    // Not reached by Tab: the plate sliders report only what the mouse does, so a key would move
    // the knob while nothing takes the value.
    setFocusable(false);
}

void MenuSlider::setKnobImages(std::optional<Image> knob, std::optional<Image> pressed) {
    cell_->knobImage = std::move(knob);
    cell_->knobImagePressed = std::move(pressed);
    setNeedsDisplay();
}

void MenuSlider::setInteraction(InteractionState state) {
    // Kept twice on purpose: the cell picks the knob image by its copy, and MenuSlider2D passes
    // the slider's copy to the delegate.
    interactionState = state;
    cell_->interactionState = state;
    setNeedsDisplay();
}

void MenuSlider::valueChanged() {
    const UIEvent* event = window() ? window()->currentEvent() : nullptr;
    // Outside event handling there is no mouse state to report, so nothing changes.
    if (!event) return;
    switch (event->type) {
    case UIEventType::leftMouseDown:
    case UIEventType::leftMouseDragged:
        setInteraction(InteractionState::Pressed);
        if (delegate) delegate->didChangeMenuSlider(*this, InteractionState::Pressed);
        break;
    case UIEventType::leftMouseUp:
        setInteraction(InteractionState::None);
        if (delegate) delegate->didChangeMenuSlider(*this, InteractionState::None);
        break;
    default:
        // A change by other means (keys) shows the pressed knob and reports nothing.
        setInteraction(InteractionState::Pressed);
        break;
    }
    setNeedsDisplay();
}

void MenuSlider::mouseDown(UIEvent& event) {
    // Runs before the report because the delegate reads the value from the slider itself.
    Slider::mouseDown(event);
    valueChanged();
}

void MenuSlider::mouseDragged(UIEvent& event) {
    Slider::mouseDragged(event);
    valueChanged();
}

void MenuSlider::mouseUp(UIEvent& event) {
    Slider::mouseUp(event);
    valueChanged();
}

void MenuSlider::drawBar(const Rect& bar, bool) { cell_->drawBarInside(bar); }
void MenuSlider::drawKnob(const Rect& knob) { cell_->drawKnob(knob); }

HorizontalSlider::HorizontalSlider(const Rect& frame) : MenuSlider(frame, std::make_unique<HorizontalSliderCell>()) {}

// ---- two-dimensional slider -----------------------------------------------------------------

void MenuSlider2D::valueChanged() {
    const UIEvent* current = window() ? window()->currentEvent() : nullptr;
    if (!current) return;
    // Copied because the delegate is called in the steps below, and they must all work from the
    // same event.
    const UIEvent event = *current;
    // The order matters: the state is passed on in the reports that follow, and updateMovement
    // settles the count that handleHorizontalDrag tests.
    updateInteractionState(event);
    updateMovement(event);
    handleHorizontalDrag(event);
    previousValue = doubleValue();
    setNeedsDisplay();
}

void MenuSlider2D::updateInteractionState(const UIEvent& event) {
    if (event.type == UIEventType::leftMouseUp) {
        setInteraction(InteractionState::None);
        // updateMovement can raise this to 1 at most in the same event, below the 2 needed, so a
        // release is reported through didChangeMenuSlider with None.
        horizontalMovementDetectionCount = 0;
    } else {
        setInteraction(InteractionState::Pressed);
    }
}

void MenuSlider2D::updateMovement(const UIEvent& event) {
    const Point location = event.locationInWindow;
    // Points from the new location back to the old one: a move straight right gives 180 degrees,
    // straight left 360 and straight up 270. No movement also gives 360 and so counts as
    // horizontal.
    const Point d{previousLocation.x - location.x, previousLocation.y - location.y};
    float a = std::atan2(static_cast<float>(d.y), static_cast<float>(d.x)) * 57.295784f;
    if (a <= 0) a += 360.0f;
    angle = static_cast<int>(a);
    floatDelta = d;
    previousLocation = location;
    const bool horizontal =
        (angle >= 0 && angle <= 45) || (angle >= 135 && angle <= 225) || (angle >= 315 && angle <= 360);
    if (horizontal) {
        // Only an almost level step counts. A shallow diagonal such as d = (4, 1), 14 degrees,
        // neither raises nor clears the count.
        if (std::fabs(floatDelta.x) > 0.1 && std::fabs(floatDelta.y) < 0.1) ++horizontalMovementDetectionCount;
    } else {
        handleVerticalMove();
    }
}

void MenuSlider2D::handleHorizontalDrag(const UIEvent& event) {
    // Undoes what the platform slider did with a sideways drag. After a vertical move
    // previousValue is already the new value, so that change stays; on the first event it is empty
    // and the current value is kept.
    setDoubleValue(previousValue.value_or(doubleValue()));
    if (horizontalMovementDetectionCount >= 2) {
        const Rect knob = convertRectToView(drawnKnobRect, nullptr);
        // The pointer at the knob's middle gives 0.5. With the middle at x 100, x 300 gives 1 and
        // x -100 gives 0; positions further out are clamped.
        double h = (event.locationInWindow.x + knob.midX()) / (4 * knob.midX());
        // 0 / 0 arises when both positions are 0, and clamp would let the NaN through.
        h = std::isnan(h) ? 0.0 : std::clamp(h, 0.0, 1.0);
        if (delegate) delegate->didMoveMenuSlider(*this, interactionState, h);
    } else if (delegate) {
        delegate->didChangeMenuSlider(*this, interactionState);
    }
}

void MenuSlider2D::handleVerticalMove() {
    // A vertical move ends a sideways drag: two more level steps are needed before
    // didMoveMenuSlider is sent again.
    horizontalMovementDetectionCount = 0;
    if (delegate) delegate->didChangeMenuSlider(*this, interactionState);
    previousValue = doubleValue();
    setNeedsDisplay();
}

}  // namespace nw
