#include "platform/ui/ViewEffect.h"

#include <QPaintEngine>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "platform/ui/InkMarks.h"
#include "platform/ui/WidgetEffects.h"

namespace nw::platform::detail {

ViewEffect::ViewEffect(QWidget* widget) : QGraphicsEffect(widget), widget_(widget) {}

void ViewEffect::setOpacity(double opacity) {
  if (opacity == opacity_) return;
  opacity_ = opacity;
  update();
}

void ViewEffect::setSaturation(double saturation) {
  if (saturation == saturation_) return;
  saturation_ = saturation;
  full_ = true;  // the processed image must be made again everywhere
  update();
}

void ViewEffect::setClipShape(const QPainterPath& shape) {
  if (shape == clip_) return;
  clip_ = shape;
  full_ = true;
  update();
}

void ViewEffect::draw(QPainter* painter) {
  double dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  QSize px(std::max(1, int(std::lround(widget_->width() * dpr))), std::max(1, int(std::lround(widget_->height() * dpr))));
  if (cache_.size() != px || cache_.devicePixelRatioF() != dpr) {
    cache_ = QImage(px, QImage::Format_ARGB32_Premultiplied);
    cache_.setDevicePixelRatio(dpr);
    shown_ = cache_;
    full_ = true;
  }
  // The region Qt paints now is the system clip of the paint pass (device coordinates); outside
  // it nothing below this view changed, so the cache there is still right. Without a system
  // clip (a grab) the whole view is painted.
  QRegion region;
  QPaintEngine* engine = painter->paintEngine();
  QRegion system = engine ? engine->systemClip() : QRegion();
  if (!full_ && !system.isEmpty()) region = painter->deviceTransform().inverted().map(system) & widget_->rect();
  else region = QRegion(widget_->rect());
  full_ = false;
  if (region.isEmpty()) return;

  {
    QPainter clear(&cache_);
    clear.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : region) clear.fillRect(r, Qt::transparent);
  }
  QRect box = region.boundingRect();
  // While this effect draws, Qt paints the widget itself without the effect.
  {
    InkMarks::Surface cache(cache_, QTransform::fromScale(1 / dpr, 1 / dpr) * painter->deviceTransform());
    widget_->render(&cache_, box.topLeft(), region, QWidget::DrawChildren);
  }
  renderedPixels_ += (long long)(box.width() * dpr) * (long long)(box.height() * dpr);
  for (const QRect& r : region) process(r, dpr);

  painter->save();
  painter->setOpacity(painter->opacity() * opacity_);
  painter->drawImage(QRectF(box), shown_, QRectF(box.x() * dpr, box.y() * dpr, box.width() * dpr, box.height() * dpr));
  painter->restore();
}

void ViewEffect::process(const QRect& logical, double dpr) {
  QRect r(int(std::floor(logical.x() * dpr)), int(std::floor(logical.y() * dpr)), int(std::ceil(logical.width() * dpr)),
          int(std::ceil(logical.height() * dpr)));
  r &= cache_.rect();
  if (r.isEmpty()) return;
  double s = std::clamp(saturation_, 0.0, 1.0);
  for (int y = r.top(); y <= r.bottom(); ++y) {
    auto* in = reinterpret_cast<const QRgb*>(cache_.constScanLine(y)) + r.left();
    auto* out = reinterpret_cast<QRgb*>(shown_.scanLine(y)) + r.left();
    if (s >= 1.0) {
      std::copy(in, in + r.width(), out);
      continue;
    }
    // Runs of one colour (a fill, a card) are common: a pixel like the one before takes its result.
    QRgb before = 0, result = 0;
    for (int x = 0; x < r.width(); ++x) {
      // Premultiplied channels: the luminance of premultiplied values is the premultiplied grey.
      QRgb c = in[x];
      if (x > 0 && c == before) {
        out[x] = result;
        continue;
      }
      double red = qRed(c), green = qGreen(c), blue = qBlue(c);
      double grey = 0.2126 * red + 0.7152 * green + 0.0722 * blue;
      auto mix = [&](double v) { return std::clamp(int(std::lround(grey + s * (v - grey))), 0, qAlpha(c)); };
      out[x] = qRgba(mix(red), mix(green), mix(blue), qAlpha(c));
      before = c;
      result = out[x];
    }
  }
  if (!clip_.isEmpty()) {
    // Everything outside the shape goes, with antialiased edges.
    QPainterPath outside;
    outside.addRect(QRectF(widget_->rect()).adjusted(-1, -1, 1, 1));
    outside.addPath(clip_);
    outside.setFillRule(Qt::OddEvenFill);
    QPainter p(&shown_);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setClipRect(QRectF(r.x() / dpr, r.y() / dpr, r.width() / dpr, r.height() / dpr));
    p.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    p.fillPath(outside, Qt::black);
  }
}

}  // namespace nw::platform::detail

namespace nw::platform {

namespace {
detail::ViewEffect* widgetEffect(const QWidget& widget) {
  return dynamic_cast<detail::ViewEffect*>(widget.graphicsEffect());
}
void setWidgetEffect(QWidget& widget, double saturation, double opacity) {
  auto* effect = widgetEffect(widget);
  if (saturation >= 1.0 && opacity >= 1.0) {
    if (effect) widget.setGraphicsEffect(nullptr);  // deletes it: Qt draws the widget directly again
    return;
  }
  if (!effect) {
    effect = new detail::ViewEffect(&widget);
    widget.setGraphicsEffect(effect);
  }
  effect->setSaturation(saturation);
  effect->setOpacity(opacity);
}
}  // namespace

void setWidgetSaturation(QWidget& widget, double saturation) {
  setWidgetEffect(widget, std::clamp(saturation, 0.0, 1.0), widgetOpacity(widget));
}
void setWidgetOpacity(QWidget& widget, double opacity) {
  setWidgetEffect(widget, widgetSaturation(widget), std::clamp(opacity, 0.0, 1.0));
}
double widgetSaturation(const QWidget& widget) {
  auto* effect = widgetEffect(widget);
  return effect ? effect->saturation() : 1.0;
}
double widgetOpacity(const QWidget& widget) {
  auto* effect = widgetEffect(widget);
  return effect ? effect->opacity() : 1.0;
}

}  // namespace nw::platform
