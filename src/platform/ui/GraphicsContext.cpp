/*
 * Draws shapes, text and images with a QPainter, in a y-up or y-down coordinate system. Colours,
 * line style and shadow are kept in state_ and read when something is drawn, while transform,
 * clip, opacity and antialiasing live in the painter, so saving and restoring must cover both
 * together. Path fills end in fillQPath(), which lays down the shadow first, and strokes in
 * strokeQPath(), which casts none. Text and images go through upright(), so that they read the
 * right way up in either system. The newest context on a thread is the current one until it is
 * destroyed.
 */
#include "platform/ui/GraphicsContext.h"

#include "platform/ui/InkMarks.h"

#include <QLinearGradient>
#include <QPaintDevice>
#include <QPainterPath>
#include <algorithm>
#include <QTextLayout>
#include <QTransform>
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

// For a y-up context the origin moves to the bottom and y is mirrored: with a height of 100, y =
// 10 lands at 90. The previous context is remembered and put back by the destructor, so nested
// contexts must be destroyed in reverse order.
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

// Moves a point so that a line of this width through it covers whole device pixels. An odd pixel
// width needs its centre in the middle of a pixel, an even one on the edge between two. At scale 1
// a width of 1 takes x = 3.3 to 3.5; at scale 2 the line is 2 pixels wide, and 3.3 goes to device
// 6.6, rounds to 7 and comes back as 3.5.
Point GraphicsContext::pixelAligned(Point p, double lineWidth) const {
  const QTransform toDevice = painter_.deviceTransform();
  bool invertible = false;
  const QTransform back = toDevice.inverted(&invertible);
  const double pixels = std::round(lineWidth * std::hypot(toDevice.m11(), toDevice.m12()));
  // A line that rounds to no pixels, or a transform that cannot be undone, leaves the point as it
  // was.
  if (!invertible || pixels < 1) return p;
  const double middle = std::fmod(pixels, 2.0) == 1.0 ? 0.5 : 0.0;
  const QPointF device = toDevice.map(QPointF(p.x, p.y));
  const QPointF aligned =
      back.map(QPointF(std::round(device.x() - middle) + middle, std::round(device.y() - middle) + middle));
  return Point{aligned.x(), aligned.y()};
}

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
    // With a width of 2, dashes {4, 2, 1} become {2, 1, 0.5} and then the same three again, since
    // Qt reads the entries in pairs of dash and gap.
    if (pattern.size() % 2 == 1) pattern.append(pattern);  // odd patterns repeat to even length
    pen.setDashPattern(pattern);
    pen.setDashOffset(phase / unit);
  }
  return pen;
}

void GraphicsContext::strokeQPath(const QPainterPath& path, double width, const std::vector<double>& dash,
                                  double phase, LineCap cap, LineJoin join, double miter) {
  // Only the pen and the brush change: set back, they cost less than the painter's whole state.
  const QPen pen = painter_.pen();
  const QBrush brush = painter_.brush();
  painter_.setBrush(Qt::NoBrush);
  painter_.setPen(makePen(state_.stroke, width, dash, phase, cap, join, miter));
  painter_.drawPath(path);
  painter_.setPen(pen);
  painter_.setBrush(brush);
}

void GraphicsContext::fillRect(const Rect& r) {
  // The direct fill casts no shadow, so with one set the rectangle goes through fillQPath() as a
  // path.
  if (state_.shadow) {
    QPainterPath qp;
    qp.addRect(qtbridge::toQt(r));
    return fillQPath(qp, state_.fill.toQColor());
  }
  painter_.fillRect(qtbridge::toQt(r), state_.fill.toQColor());
}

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
  fillQPath(qp, state_.fill.toQColor());
}

void GraphicsContext::fillPath(const BezierPath& path, const std::vector<GradientStop>& stops, Point start, Point end) {
  QPainterPath qp = path.toQPainterPath();
  qp.setFillRule(path.windingRule() == WindingRule::evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
  QLinearGradient gradient(qtbridge::toQt(start), qtbridge::toQt(end));
  for (const GradientStop& stop : stops) gradient.setColorAt(std::clamp(stop.location, 0.0, 1.0), stop.color.toQColor());
  gradient.setSpread(QGradient::PadSpread);
  fillQPath(qp, QBrush(gradient));
}

// The shadow goes down first so that the fill covers it. Its shape comes from the path and its
// colour from the shadow, not from the brush, so a gradient fill still casts a shadow of one
// colour.
void GraphicsContext::fillQPath(const QPainterPath& path, const QBrush& brush) {
  if (state_.shadow) castShadow(path);
  painter_.fillPath(path, brush);
}

namespace {
// Three box blurs approach a Gaussian; `radius` in pixels. Premultiplied pixels blur channel by
// channel without fringes.
void boxBlur(QImage& image, int radius) {
  if (radius < 1) return;
  int w = image.width(), h = image.height();
  // A copy of one line, four channels per pixel, long enough for rows and columns alike. The
  // sliding window still needs the old values of pixels already overwritten in the image.
  std::vector<int> line(std::size_t(std::max(w, h)) * 4);
  auto pass = [&](bool horizontal) {
    int n = horizontal ? w : h, lines = horizontal ? h : w;
    for (int l = 0; l < lines; ++l) {
      auto px = [&](int i) -> QRgb& {
        return horizontal ? reinterpret_cast<QRgb*>(image.scanLine(l))[i] : reinterpret_cast<QRgb*>(image.scanLine(i))[l];
      };
      for (int i = 0; i < n; ++i) {
        QRgb c = px(i);
        line[std::size_t(i) * 4] = qAlpha(c);
        line[std::size_t(i) * 4 + 1] = qRed(c);
        line[std::size_t(i) * 4 + 2] = qGreen(c);
        line[std::size_t(i) * 4 + 3] = qBlue(c);
      }
      int sum[4] = {0, 0, 0, 0};
      int window = 2 * radius + 1;
      auto value = [&](int i, int ch) { return (i < 0 || i >= n) ? 0 : line[std::size_t(i) * 4 + std::size_t(ch)]; };
      for (int i = -radius; i <= radius; ++i)
        for (int ch = 0; ch < 4; ++ch) sum[ch] += value(i, ch);
      for (int i = 0; i < n; ++i) {
        px(i) = qRgba(sum[1] / window, sum[2] / window, sum[3] / window, sum[0] / window);
        // Slides the window by one pixel, so the cost per pixel does not grow with the radius.
        // With radius 1 at i = 4 the sum covers 3 to 5; adding 6 and taking off 3 makes it 4 to 6
        // for the next pixel.
        for (int ch = 0; ch < 4; ++ch) sum[ch] += value(i + radius + 1, ch) - value(i - radius, ch);
      }
    }
  };
  for (int k = 0; k < 3; ++k) {
    pass(true);
    pass(false);
  }
}
}  // namespace

// Paints the path in the shadow's colour into an image of its own, blurs that and draws it
// shifted. The caller must have checked that state_.shadow is set.
void GraphicsContext::castShadow(const QPainterPath& path) {
  const Shadow& shadow = *state_.shadow;
  QTransform world = painter_.worldTransform();
  double dpr = painter_.device() ? painter_.device()->devicePixelRatioF() : 1.0;
  double scale = std::max(std::hypot(world.m11(), world.m12()), std::hypot(world.m21(), world.m22()));
  // A blur radius of 4 at scale 1 on a surface of ratio 2 gives 4 * 1 * 2 / 2 = 4 pixels. Under
  // uneven scaling the larger axis decides for both.
  int blur = int(std::lround(shadow.blurRadius * scale * dpr / 2));  // box radius per pass, device pixels
  QRectF area = world.map(path).boundingRect();
  if (area.isEmpty()) return;
  // Each of the three passes spreads the ink by blur pixels, so less room would cut off the soft
  // edge; a blur of 4 pads by 14.
  int pad = 3 * blur + 2;
  QRect pixels(int(std::floor(area.x() * dpr)) - pad, int(std::floor(area.y() * dpr)) - pad,
               int(std::ceil(area.width() * dpr)) + 2 * pad, int(std::ceil(area.height() * dpr)) + 2 * pad);
  QImage image(pixels.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Painter transforms act on a point in reverse order of the calls: first the world transform,
    // then the pixel ratio, then this shift, which brings the padded area to the image's corner.
    p.translate(-pixels.topLeft());
    p.scale(dpr, dpr);
    p.setTransform(world, true);
    p.fillPath(path, shadow.color.toQColor());
  }
  boxBlur(image, blur);
  // Taking away the mapped origin leaves the offset without the translation. In a y-up context
  // with no other transform, a height of -2 becomes +2, two points down the screen.
  QPointF offset = world.map(qtbridge::toQt(Point{shadow.offset.width, shadow.offset.height})) - world.map(QPointF(0, 0));
  painter_.save();
  // The image already holds the transformed shape, so the world transform must not apply again;
  // dividing by the ratio brings its pixels back to points.
  painter_.setWorldTransform(QTransform());
  painter_.drawImage(QRectF(pixels.x() / dpr + offset.x(), pixels.y() / dpr + offset.y(), pixels.width() / dpr,
                            pixels.height() / dpr),
                     image);
  painter_.restore();
}

void GraphicsContext::strokePath(const BezierPath& path) {
  strokeQPath(path.toQPainterPath(), state_.lineWidth, state_.dash, state_.dashPhase, state_.cap, state_.join,
              state_.miterLimit);
}

void GraphicsContext::fillPath(const QPainterPath& path) { fillQPath(path, state_.fill.toQColor()); }

void GraphicsContext::strokePath(const QPainterPath& path) {
  strokeQPath(path, state_.lineWidth, state_.dash, state_.dashPhase, state_.cap, state_.join, state_.miterLimit);
}

void GraphicsContext::strokePathWithOwnStyle(const BezierPath& path) {
  // Width, dashes, caps and joins come from the path, but the colour is still the context's stroke
  // colour.
  strokeQPath(path.toQPainterPath(), path.lineWidth(), path.lineDash(), path.lineDashPhase(), path.lineCapStyle(),
              path.lineJoinStyle(), path.miterLimit());
}

// Runs fn with the origin at the rectangle's visual top left and y pointing down, which text and
// bitmaps need. In a y-up context that corner is at maxY, and the second mirroring cancels the one
// from the constructor; without it they would appear upside down.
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

namespace {
// A recorded drawing (a picture) leaves its text out of its bounding box, by which a recorded layer
// finds where it changed: the box the text is laid in goes into the record as a drawing without
// ink, so that a label moved with its ticks is repainted where it was and where it is.
void recordTextBox(QPainter& painter, const QRectF& box) {
  if (!painter.device() || painter.device()->devType() != QInternal::Picture) return;
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(box);
  painter.restore();
}
}  // namespace

void GraphicsContext::drawText(const std::string& text, const Rect& rect, const TextAttributes& attributes) {
  upright(rect, [&](const QRectF& box) {
    recordTextBox(painter_, box);
    textrendering::draw(painter_, text, box, attributes);
  });
}

void GraphicsContext::drawText(const std::string& text, Point point, const TextAttributes& attributes) {
  Size size = measureText(text, attributes.font);
  // The point is the box's origin: the top left of the text in a flipped context, the bottom left
  // otherwise.
  Rect box{point, size};
  TextAttributes oneLine = attributes;
  oneLine.overflow = TextOverflow::clip;
  oneLine.alignment = TextAlignment::left;
  upright(box, [&](const QRectF& b) {
    recordTextBox(painter_, QRectF(0, 0, b.width() + 1, b.height()));
    textrendering::draw(painter_, text, QRectF(0, 0, b.width() + 1, b.height()), oneLine);
  });
}

void GraphicsContext::drawImage(const Image& image, const Rect& rect, double fraction, std::optional<Color> tint) {
  if (!image.isValid()) return;
  Rect s = rect.standardized();
  if (s.isEmpty()) return;
  // Render at device resolution so that icons stay sharp. The device transform holds the pixel
  // ratio of the surface really painted on (a view's painter may be redirected into an image of
  // another ratio, as in a grab).
  const QTransform t = painter_.deviceTransform();
  const double scale = std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22()));
  QSize px(std::max(1, int(std::lround(s.width() * scale))), std::max(1, int(std::lround(s.height() * scale))));
  QImage bitmap = image.render(px, image.isTemplate() ? std::optional<Color>(tint.value_or(state_.fill)) : std::nullopt);
  upright(s, [&](const QRectF& box) {
    painter_.save();
    // Multiplied in rather than set, so an image drawn after setAlpha(0.5) with a fraction of 0.5
    // comes out at 0.25.
    painter_.setOpacity(painter_.opacity() * std::clamp(fraction, 0.0, 1.0));
    painter_.drawImage(box, bitmap);
    if (image.isTemplate()) InkMarks::note(painter_, box, InkRole::glyph, image.symbolName());
    painter_.restore();
  });
}

}  // namespace nw::platform
