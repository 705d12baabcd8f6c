/*
 * Maps a number in a range to a knob position and back, for the mouse and the keyboard. A press
 * records where along the knob it landed, and press, drag and release feed the pointer through
 * track, which turns it into a value. Keys go through sliderValueForKey, which knows nothing of
 * the view. Both routes store the value with setDoubleValue, which clamps it and leaves running
 * the action to the caller. Drawing reads the value back through fraction and knobRect.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include <QWidget>

#include "platform/KeyCodes.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/FocusRing.h"
#include "platform/ui/GraphicsContext.h"

namespace nw::platform {

// With a minimum of 0 and a step of 10, 34 goes up to 40 and down to 30, while 30, already on a
// mark, goes to 40 or 20.
std::optional<double> sliderValueForKey(double value, double min, double max, std::uint16_t keyCode,
                                        SliderKeySteps steps) {
  if (!(max >= min)) return std::nullopt;  // no range (or a NaN bound): nothing to move along
  if (std::isnan(value)) value = min;
  const double span = max - min;
  const double line = steps.line > 0 ? steps.line : span / 100;
  const double page = steps.page > 0 ? steps.page : span / 10;
  const auto stepped = [&](double step, int direction) {
    // An empty range with default steps gives a step of 0, which must not reach the division
    // below.
    if (!(step > 0)) return std::clamp(value, min, max);
    // Counted in steps from the minimum; the tolerance keeps a value on a mark (0.3 is 0.1 + 2 x 0.1
    // only nearly, in binary) from counting as between two.
    const double at = (value - min) / step;
    const double k = direction > 0 ? std::floor(at + 1e-9) + 1 : std::ceil(at - 1e-9) - 1;
    // The maximum need not be a multiple of the step: in 0 to 25 with step 10, up from 20 gives
    // 25, and down from there gives 20 again.
    return std::clamp(min + k * step, min, max);
  };
  switch (keyCode) {
    case KeyCode::LeftArrow:
    case KeyCode::DownArrow:
      return stepped(line, -1);
    case KeyCode::RightArrow:
    case KeyCode::UpArrow:
      return stepped(line, +1);
    case KeyCode::PageDown:
      return stepped(page, -1);
    case KeyCode::PageUp:
      return stepped(page, +1);
    case KeyCode::Home:
      return min;
    case KeyCode::End:
      return max;
    default:
      return std::nullopt;
  }
}

Slider::Slider(const Rect& frame) : View(frame) {
  // Tab reaches it like the window's other controls; a click leaves the keyboard where it was.
  widget()->setFocusPolicy(Qt::TabFocus);
}

// The flag answers acceptsFirstResponder and the policy governs Tab in Qt, so the two change
// together.
void Slider::setFocusable(bool focusable) {
  focusable_ = focusable;
  widget()->setFocusPolicy(focusable ? Qt::TabFocus : Qt::NoFocus);
}

// A minimum above the maximum pulls the maximum along, since std::clamp needs ordered bounds: 0 to
// 1 with a new minimum of 5 becomes 5 to 5. The value may move without the action running.
void Slider::setMinValue(double v) {
  min_ = v;
  if (max_ < min_) max_ = min_;
  setDoubleValue(value_);
}

void Slider::setMaxValue(double v) {
  max_ = v;
  if (min_ > max_) min_ = max_;
  setDoubleValue(value_);
}

void Slider::setDoubleValue(double v) {
  if (std::isnan(v)) return;  // no position: the knob stays where it is
  double next = std::clamp(v, min_, max_);
  if (next == value_) return;
  value_ = next;
  setNeedsDisplay();
}

// An empty range counts as 0, which avoids dividing by zero.
double Slider::fraction() const { return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.0; }

bool Slider::isVertical() const {
  if (vertical_) return *vertical_;
  return bounds().size.height > bounds().size.width;
}

void Slider::setVertical(std::optional<bool> vertical) {
  vertical_ = vertical;
  setNeedsDisplay();
}

void Slider::setEnabled(bool enabled) {
  enabled_ = enabled;
  setNeedsDisplay();
}

void Slider::setKnobThickness(double t) {
  knobThickness_ = std::max(0.0, t);
  setNeedsDisplay();
}

// With a width of 200 and a knob of 20 the travel is 180, so a fraction of 0.25 puts the knob at x
// 45. In a vertical slider of that length it lies at y 135, because y grows downwards and the
// maximum is at the top.
Rect Slider::knobRect() const {
  Rect b = bounds();
  double k = knobThickness();
  if (isVertical()) {
    double travel = std::max(0.0, b.size.height - k);
    return Rect{0, travel * (1 - fraction()), b.size.width, k};
  }
  double travel = std::max(0.0, b.size.width - k);
  return Rect{travel * fraction(), 0, k, b.size.height};
}

void Slider::drawBar(const Rect& bar, bool /*flipped*/) {
  auto* g = GraphicsContext::current();
  if (!g) return;
  const double w = 4;
  Rect track = isVertical() ? Rect{bar.midX() - w / 2, bar.minY(), w, bar.size.height}
                            : Rect{bar.minX(), bar.midY() - w / 2, bar.size.width, w};
  g->setFillColor(Color::separatorColor());
  g->fillPath(BezierPath::withRoundedRect(track, w / 2, w / 2));
  Rect knob = knobRect();
  // The filled part runs from the knob's centre to the minimum's end, which is the bottom when
  // vertical.
  Rect value = isVertical() ? Rect{track.minX(), knob.midY(), w, track.maxY() - knob.midY()}
                            : Rect{track.minX(), track.minY(), knob.midX() - track.minX(), w};
  g->setFillColor(enabled_ ? Color::controlAccentColor() : Color::systemGray());
  g->fillPath(BezierPath::withRoundedRect(value, w / 2, w / 2));
}

void Slider::drawKnob(const Rect& knob) {
  auto* g = GraphicsContext::current();
  if (!g) return;
  // Two points smaller than the knob's short side, so the outline, half of which falls outside the
  // circle, stays within the rect.
  double d = std::min(knob.size.width, knob.size.height) - 2;
  Rect circle{knob.midX() - d / 2, knob.midY() - d / 2, d, d};
  g->setFillColor(Color::white());
  g->fillEllipse(circle);
  g->setStrokeColor(Color::separatorColor());
  g->setLineWidth(1);
  g->strokeEllipse(circle);
}

void Slider::draw(const Rect& /*dirty*/) {
  drawBar(barRect(), true);
  drawKnob(knobRect());
  if (enabled_ && widget()->hasFocus()) drawFocusRing(bounds());
}

// The inverse of the base knobRect: with a travel of 180, a start of 45 gives 0.25 of the range.
// Starts beyond either end are clamped, so dragging past the bar holds the end value.
double Slider::valueForKnobStart(double start) const {
  Rect b = bounds();
  double k = knobThickness();
  double travel = std::max(0.0, (isVertical() ? b.size.height : b.size.width) - k);
  double f = travel > 0 ? std::clamp(start / travel, 0.0, 1.0) : 0.0;
  if (isVertical()) f = 1 - f;
  return min_ + f * (max_ - min_);
}

// Subtracting grab_ keeps the same spot of the knob under the pointer: gripped 5 points in, a
// pointer at 95 means a knob start of 90.
void Slider::track(Point p) {
  double along = isVertical() ? p.y : p.x;
  double before = value_;
  setDoubleValue(valueForKnobStart(along - grab_));
  if (continuous_ && value_ != before && action_) action_(*this);
}

void Slider::mouseDown(UIEvent& event) {
  if (!enabled_) return;
  Point p = convertPointFromView(event.locationInWindow, nullptr);
  Rect knob = knobRect();
  if (knob.contains(p)) {
    grab_ = isVertical() ? p.y - knob.minY() : p.x - knob.minX();
  } else {
    grab_ = knobThickness() / 2;  // the knob jumps to centre on the press
  }
  // Set before the hook runs, so an override of trackingChanged sees isTracking() already true.
  tracking_ = true;
  trackingChanged(true);
  track(p);
}

void Slider::mouseDragged(UIEvent& event) {
  if (!tracking_) return;
  track(convertPointFromView(event.locationInWindow, nullptr));
}

void Slider::mouseUp(UIEvent& event) {
  if (!tracking_) return;
  // The release position counts too, and a continuous slider reports a last change from here.
  // Otherwise the action runs once below, even if the value ended where it began.
  track(convertPointFromView(event.locationInWindow, nullptr));
  tracking_ = false;
  trackingChanged(false);
  if (!continuous_ && action_) action_(*this);
  setNeedsDisplay();
}

void Slider::keyDown(UIEvent& event) {
  const ModifierFlags mods = event.modifierFlags & EventFlag::ShortcutModifiers;
  // Tab and Shift-Tab move the focus on even when the slider is disabled or being dragged.
  if (event.keyCode == KeyCode::Tab && (mods & ~ModifierFlags(ModifierFlag::shift)) == 0) {
    markEventHandled(true);
    return passKeyboardFocus((mods & ModifierFlag::shift) == 0);
  }
  const auto next = enabled_ && mods == 0 && !tracking_
                        ? sliderValueForKey(value_, min_, max_, event.keyCode, keySteps_)
                        : std::nullopt;
  // Keys with other modifiers, keys during a drag and keys for a disabled slider end up here as
  // well.
  if (!next) return View::keyDown(event);
  // A key is a whole drag: the action runs once, whether the slider is continuous or not.
  const double before = value_;
  setDoubleValue(*next);
  if (value_ != before && action_) action_(*this);
}

}  // namespace nw::platform
