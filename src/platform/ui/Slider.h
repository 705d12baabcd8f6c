#pragma once
// Sliders that draw themselves: a value between a minimum and a maximum, changed by dragging
// the knob or clicking the bar (the knob jumps there and follows the drag). Subclasses change
// the look by overriding drawBar / drawKnob and the geometry by overriding knobRect / barRect.
//
// The slider is flipped (y down), as the platform's slider is. The knob is knobThickness() long
// along the slider and travels from 0 to length - knobThickness(); a vertical slider has its
// maximum at the top. A slider is vertical when it is taller than wide, unless set otherwise.
//
// Tab reaches a slider (a click leaves the keyboard where it was); while it has the keyboard it
// shows the focus ring and the keys of sliderValueForKey move it, running the action as a drag does.

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/ui/View.h"

namespace nw::platform {

/// How far the keys move a slider, in its value's units: an arrow one line, Page Up or Down one
/// page. Zero takes a hundredth and a tenth of the range (a tick's interval of eleven ticks).
struct SliderKeySteps {
  double line = 0;
  double page = 0;
};

/// The value a key gives a slider at `value` in min ... max: Left or Down a line less, Right or Up
/// a line more, Page Down or Up a page, Home the minimum, End the maximum. A step lands on the
/// next multiple of the step counted from the minimum, so a value left between them by a drag
/// comes back onto them. None for any other key (platform key codes).
std::optional<double> sliderValueForKey(double value, double min, double max, std::uint16_t keyCode,
                                        SliderKeySteps steps = {});

class Slider : public View {
 public:
  using Action = std::function<void(Slider&)>;
  explicit Slider(const Rect& frame = Rect::zero());

  bool isFlipped() const override { return true; }

  double minValue() const { return min_; }
  double maxValue() const { return max_; }
  void setMinValue(double v);
  void setMaxValue(double v);
  double doubleValue() const { return value_; }
  /// Sets the value (clamped to the range) without running the action.
  void setDoubleValue(double v);
  /// The value as a fraction of the range (0 ... 1).
  double fraction() const;
  bool isVertical() const;
  void setVertical(std::optional<bool> vertical);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  /// With continuous (the default) the action runs on every change during a drag, else at its end.
  bool isContinuous() const { return continuous_; }
  void setContinuous(bool c) { continuous_ = c; }
  /// Whether Tab reaches the slider and it takes the keyboard (on by default).
  void setFocusable(bool focusable);
  void setAction(Action action) { action_ = std::move(action); }
  bool isTracking() const { return tracking_; }
  void setKeySteps(SliderKeySteps steps) { keySteps_ = steps; }

  // ---- Drawing and geometry (override to change the look) -------------------------------------
  virtual double knobThickness() const { return knobThickness_; }
  void setKnobThickness(double t);
  /// The bar: the whole bounds by default.
  virtual Rect barRect() const { return bounds(); }
  /// The knob for the current value.
  virtual Rect knobRect() const;
  virtual void drawBar(const Rect& barRect, bool flipped);
  virtual void drawKnob(const Rect& knobRect);
  /// A press (true) or its end (false) on the slider; subclasses show a pressed look.
  virtual void trackingChanged(bool /*tracking*/) {}

  void draw(const Rect& dirty) override;
  void mouseDown(UIEvent& event) override;
  void mouseDragged(UIEvent& event) override;
  void mouseUp(UIEvent& event) override;
  void keyDown(UIEvent& event) override;
  bool acceptsFirstResponder() const override { return enabled_ && focusable_; }
  bool mouseDownCanMoveWindow() const override { return false; }

 private:
  double valueForKnobStart(double start) const;
  void track(Point p);
  double min_ = 0, max_ = 1, value_ = 0;
  std::optional<bool> vertical_;
  bool enabled_ = true;
  bool focusable_ = true;
  bool continuous_ = true;
  bool tracking_ = false;
  double grab_ = 0;  // press position inside the knob, along the slider
  double knobThickness_ = 20;
  SliderKeySteps keySteps_;
  Action action_;
};

}  // namespace nw::platform
