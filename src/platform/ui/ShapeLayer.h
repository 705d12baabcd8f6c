#pragma once
// A shape layer: a path drawn with a stroke and a fill over its host view, ignoring the mouse.
// Add it to a view with addSubview; it takes its host's bounds and flip (set its frame when the
// host changes size) and changes show at the next draw pass, without animation.

#include <QPainterPath>
#include <optional>

#include "platform/ui/BezierPath.h"
#include "platform/ui/View.h"

namespace nw::platform {

class ShapeLayer : public View {
 public:
  explicit ShapeLayer(const Rect& frame = Rect::zero(), bool flipped = false) : View(frame), flipped_(flipped) {}

  const BezierPath& path() const { return path_; }
  void setPath(BezierPath path);
  std::optional<Color> strokeColor() const { return stroke_; }
  void setStrokeColor(std::optional<Color> c);
  std::optional<Color> fillColor() const { return fill_; }
  void setFillColor(std::optional<Color> c);
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double w);

  bool isFlipped() const override { return flipped_; }
  View* hitTest(Point) override { return nullptr; }
  void draw(const Rect& dirtyRect) override;

 protected:
  // Hidden, it draws nothing: only where its path lies is repainted.
  bool hidesItsWidget() const override { return false; }
  void hiddenStateChanged() override;

 private:
  // Where the path draws: its bounds grown by half the stroke and the antialiased edge.
  Rect pathArea() const;
  bool flipped_;
  BezierPath path_;
  Rect pathBounds_ = Rect::null();  // path_'s, kept: the smoothing visual's paths change at every refresh
  QPainterPath painterPath_;        // path_ as the painter takes it, built into the same memory
  std::optional<Color> stroke_;
  std::optional<Color> fill_;
  double lineWidth_ = 1.0;
};

}  // namespace nw::platform
