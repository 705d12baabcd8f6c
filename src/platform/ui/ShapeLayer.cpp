#include "platform/ui/ShapeLayer.h"

#include "platform/ui/GraphicsContext.h"

namespace nw::platform {

Rect ShapeLayer::pathArea() const {
  const double pad = lineWidth_ / 2 + 2;  // half the stroke and the antialiased edge
  return pathBounds_.isNull() ? Rect::null() : pathBounds_.insetBy(-pad, -pad);
}

void ShapeLayer::setPath(BezierPath path) {
  // Only where the old and the new path lie needs drawing again: the layer covers its whole
  // host, and whatever it uncovers is drawn by the host as well.
  const Rect before = pathArea();
  path_ = std::move(path);
  pathBounds_ = path_.isEmpty() ? Rect::null() : path_.bounds();
  path_.toQPainterPath(painterPath_);
  const Rect dirty = before.unionWith(pathArea());
  if (!dirty.isNull()) setNeedsDisplayInRect(dirty);
}

void ShapeLayer::hiddenStateChanged() {
  if (const Rect area = pathArea(); !area.isNull()) setNeedsDisplayInRect(area);
}

void ShapeLayer::setStrokeColor(std::optional<Color> c) {
  stroke_ = std::move(c);
  setNeedsDisplay();
}

void ShapeLayer::setFillColor(std::optional<Color> c) {
  fill_ = std::move(c);
  setNeedsDisplay();
}

void ShapeLayer::setLineWidth(double w) {
  lineWidth_ = w;
  setNeedsDisplay();
}

void ShapeLayer::draw(const Rect&) {
  GraphicsContext* ctx = GraphicsContext::current();
  if (!ctx || path_.isEmpty() || isHidden()) return;
  if (fill_) {
    ctx->setFillColor(*fill_);
    ctx->fillPath(painterPath_);
  }
  if (stroke_ && lineWidth_ > 0) {
    ctx->setStrokeColor(*stroke_);
    ctx->setLineWidth(lineWidth_);
    ctx->strokePath(painterPath_);
  }
}

}  // namespace nw::platform
