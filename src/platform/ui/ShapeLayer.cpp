#include "platform/ui/ShapeLayer.h"

#include "platform/ui/GraphicsContext.h"

namespace nw::platform {

void ShapeLayer::setPath(BezierPath path) {
  path_ = std::move(path);
  setNeedsDisplay();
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
  if (!ctx || path_.isEmpty()) return;
  if (fill_) {
    ctx->setFillColor(*fill_);
    ctx->fillPath(path_);
  }
  if (stroke_ && lineWidth_ > 0) {
    ctx->setStrokeColor(*stroke_);
    ctx->setLineWidth(lineWidth_);
    ctx->strokePath(path_);
  }
}

}  // namespace nw::platform
