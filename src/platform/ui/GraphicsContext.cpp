#include "platform/ui/GraphicsContext.h"

#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

#include "platform/ui/Image.h"
#include "platform/ui/QtBridge.h"
#include "platform/ui/TextRendering.h"

namespace nw::platform {

namespace {
thread_local GraphicsContext* tCurrent = nullptr;

Qt::PenCapStyle toQt(LineCap c) {
  switch (c) {
    case LineCap::round: return Qt::RoundCap;
    case LineCap::square: return Qt::SquareCap;
    default: return Qt::FlatCap;
  }
}
Qt::PenJoinStyle toQt(LineJoin j) {
  switch (j) {
    case LineJoin::round: return Qt::RoundJoin;
    case LineJoin::bevel: return Qt::BevelJoin;
    default: return Qt::SvgMiterJoin;
  }
}
}  // namespace

GraphicsContext::GraphicsContext(QPainter& painter, double height, bool flipped)
    : painter_(painter), height_(height), flipped_(flipped), previous_(tCurrent) {
  painter_.setRenderHint(QPainter::Antialiasing, true);
  painter_.setRenderHint(QPainter::SmoothPixmapTransform, true);
  if (!flipped_) {
    painter_.translate(0, height_);
    painter_.scale(1, -1);
  }
  tCurrent = this;
}

GraphicsContext::~GraphicsContext() { tCurrent = previous_; }

GraphicsContext* GraphicsContext::current() { return tCurrent; }

void GraphicsContext::saveGraphicsState() {
  stack_.push_back(state_);
  painter_.save();
}

void GraphicsContext::restoreGraphicsState() {
  if (stack_.empty()) return;  // unbalanced restore: ignored as the platform does
  state_ = stack_.back();
  stack_.pop_back();
  painter_.restore();
}

void GraphicsContext::setLineDash(std::vector<double> lengths, double phase) {
  state_.dash = std::move(lengths);
  state_.dashPhase = phase;
}

void GraphicsContext::setAlpha(double a) { painter_.setOpacity(std::clamp(a, 0.0, 1.0)); }
void GraphicsContext::setShouldAntialias(bool on) { painter_.setRenderHint(QPainter::Antialiasing, on); }

void GraphicsContext::translate(double x, double y) { painter_.translate(x, y); }
void GraphicsContext::scale(double sx, double sy) { painter_.scale(sx, sy); }
void GraphicsContext::rotate(double radians) { painter_.rotate(radians * 180.0 / 3.14159265358979323846); }
void GraphicsContext::concatenate(const AffineTransform& t) { painter_.setTransform(qtbridge::toQt(t), true); }

void GraphicsContext::clipToRect(const Rect& r) { painter_.setClipRect(qtbridge::toQt(r), Qt::IntersectClip); }
void GraphicsContext::clipToPath(const BezierPath& path, WindingRule rule) {
  QPainterPath qp = path.toQPainterPath();
  qp.setFillRule(rule == WindingRule::evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
  painter_.setClipPath(qp, Qt::IntersectClip);
}

QPen GraphicsContext::makePen(const Color& color, double width, const std::vector<double>& dash, double phase,
                              LineCap cap, LineJoin join, double miter) const {
  QPen pen(color.toQColor());
  // A zero width draws the thinnest visible line, as on the platform.
  pen.setWidthF(width > 0 ? width : 0.0);
  pen.setCosmetic(width <= 0);
  pen.setCapStyle(toQt(cap));
  pen.setJoinStyle(toQt(join));
  pen.setMiterLimit(miter / 2.0);  // Qt measures the miter from the line's half width
  bool anyPositive = false;
  for (double d : dash) anyPositive = anyPositive || d > 0;
  if (!dash.empty() && anyPositive) {
    // Qt measures dashes in units of the pen width; the platform in points.
    double unit = width > 0 ? width : 1.0;
    QList<qreal> pattern;
    for (double d : dash) pattern.append(std::max(d, 0.0) / unit);
    if (pattern.size() % 2 == 1) pattern.append(pattern);  // odd patterns repeat to even length
    pen.setDashPattern(pattern);
    pen.setDashOffset(phase / unit);
  }
  return pen;
}

void GraphicsContext::strokeQPath(const QPainterPath& path, double width, const std::vector<double>& dash,
                                  double phase, LineCap cap, LineJoin join, double miter) {
  painter_.save();
  painter_.setBrush(Qt::NoBrush);
  painter_.setPen(makePen(state_.stroke, width, dash, phase, cap, join, miter));
  painter_.drawPath(path);
  painter_.restore();
}

void GraphicsContext::fillRect(const Rect& r) { painter_.fillRect(qtbridge::toQt(r), state_.fill.toQColor()); }

void GraphicsContext::clearRect(const Rect& r) {
  painter_.save();
  painter_.setCompositionMode(QPainter::CompositionMode_Clear);
  painter_.fillRect(qtbridge::toQt(r), Qt::transparent);
  painter_.restore();
}

void GraphicsContext::strokeRect(const Rect& r) { strokePath(BezierPath::withRect(r)); }
void GraphicsContext::fillEllipse(const Rect& r) { fillPath(BezierPath::withOval(r), WindingRule::nonZero); }
void GraphicsContext::strokeEllipse(const Rect& r) { strokePath(BezierPath::withOval(r)); }

void GraphicsContext::strokeLine(Point from, Point to) {
  BezierPath p;
  p.moveTo(from);
  p.lineTo(to);
  strokePath(p);
}

void GraphicsContext::fillPath(const BezierPath& path, WindingRule rule) {
  QPainterPath qp = path.toQPainterPath();
  qp.setFillRule(rule == WindingRule::evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
  painter_.fillPath(qp, state_.fill.toQColor());
}

void GraphicsContext::strokePath(const BezierPath& path) {
  strokeQPath(path.toQPainterPath(), state_.lineWidth, state_.dash, state_.dashPhase, state_.cap, state_.join,
              state_.miterLimit);
}

void GraphicsContext::strokePathWithOwnStyle(const BezierPath& path) {
  strokeQPath(path.toQPainterPath(), path.lineWidth(), path.lineDash(), path.lineDashPhase(), path.lineCapStyle(),
              path.lineJoinStyle(), path.miterLimit());
}

template <typename Fn>
void GraphicsContext::upright(const Rect& rect, Fn&& fn) {
  Rect s = rect.standardized();
  painter_.save();
  if (flipped_) {
    painter_.translate(s.minX(), s.minY());
  } else {
    painter_.translate(s.minX(), s.maxY());
    painter_.scale(1, -1);
  }
  fn(QRectF(0, 0, s.width(), s.height()));
  painter_.restore();
}

void GraphicsContext::drawText(const std::string& text, const Rect& rect, const TextAttributes& attributes) {
  upright(rect, [&](const QRectF& box) { textrendering::draw(painter_, text, box, attributes); });
}

void GraphicsContext::drawText(const std::string& text, Point point, const TextAttributes& attributes) {
  Size size = measureText(text, attributes.font);
  Rect box{point, size};
  TextAttributes oneLine = attributes;
  oneLine.overflow = TextOverflow::clip;
  oneLine.alignment = TextAlignment::left;
  upright(box, [&](const QRectF& b) {
    textrendering::draw(painter_, text, QRectF(0, 0, b.width() + 1, b.height()), oneLine);
  });
}

void GraphicsContext::drawImage(const Image& image, const Rect& rect, double fraction, std::optional<Color> tint) {
  if (!image.isValid()) return;
  Rect s = rect.standardized();
  if (s.isEmpty()) return;
  // Render at device resolution so that icons stay sharp.
  double scale = painter_.device() ? painter_.device()->devicePixelRatioF() : 1.0;
  QTransform t = painter_.worldTransform();
  scale *= std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
  QSize px(std::max(1, int(std::lround(s.width() * scale))), std::max(1, int(std::lround(s.height() * scale))));
  QImage bitmap = image.render(px, image.isTemplate() ? std::optional<Color>(tint.value_or(state_.fill)) : std::nullopt);
  upright(s, [&](const QRectF& box) {
    painter_.save();
    painter_.setOpacity(painter_.opacity() * std::clamp(fraction, 0.0, 1.0));
    painter_.drawImage(box, bitmap);
    painter_.restore();
  });
}

}  // namespace nw::platform
