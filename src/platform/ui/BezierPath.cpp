#include "platform/ui/BezierPath.h"

#include <QPainterPath>
#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/QtBridge.h"

namespace nw::platform {

namespace {
constexpr double kPi = 3.14159265358979323846;
// Control-point distance of a quarter circle approximated by one cubic curve.
constexpr double kKappa = 0.5522847498307936;

Point onArc(Point c, double r, double a) { return {c.x + r * std::cos(a), c.y + r * std::sin(a)}; }
}  // namespace

BezierPath BezierPath::withRect(const Rect& r) {
  BezierPath p;
  p.appendRect(r);
  return p;
}
BezierPath BezierPath::withOval(const Rect& r) {
  BezierPath p;
  p.appendOval(r);
  return p;
}
BezierPath BezierPath::withRoundedRect(const Rect& r, double xRadius, double yRadius) {
  BezierPath p;
  p.appendRoundedRect(r, xRadius, yRadius);
  return p;
}

bool BezierPath::hasCurrentPoint() const { return !elements_.empty(); }

Point BezierPath::currentPoint() const {
  // After a close the current point is the start of the closed subpath.
  for (auto it = elements_.rbegin(); it != elements_.rend(); ++it) {
    if (it->type == ElementType::closePath) {
      for (auto jt = it + 1; jt != elements_.rend(); ++jt)
        if (jt->type == ElementType::moveTo) return jt->points[0];
      return {};
    }
    return it->type == ElementType::curveTo ? it->points[2] : it->points[0];
  }
  return {};
}

void BezierPath::moveTo(Point p) { elements_.push_back({ElementType::moveTo, {p, {}, {}}}); }
void BezierPath::lineTo(Point p) {
  if (!hasCurrentPoint()) return moveTo(p);
  elements_.push_back({ElementType::lineTo, {p, {}, {}}});
}
void BezierPath::curveTo(Point end, Point c1, Point c2) {
  if (!hasCurrentPoint()) moveTo(c1);
  elements_.push_back({ElementType::curveTo, {c1, c2, end}});
}
void BezierPath::closePath() {
  if (hasCurrentPoint()) elements_.push_back({ElementType::closePath, {}});
}
void BezierPath::relativeLineTo(Point d) { lineTo(currentPoint() + d); }

void BezierPath::appendRect(const Rect& r) {
  Rect s = r.standardized();
  moveTo({s.minX(), s.minY()});
  lineTo({s.maxX(), s.minY()});
  lineTo({s.maxX(), s.maxY()});
  lineTo({s.minX(), s.maxY()});
  closePath();
}

void BezierPath::appendOval(const Rect& r) {
  Rect s = r.standardized();
  double rx = s.width() / 2, ry = s.height() / 2, cx = s.midX(), cy = s.midY();
  double kx = rx * kKappa, ky = ry * kKappa;
  moveTo({cx + rx, cy});
  curveTo({cx, cy + ry}, {cx + rx, cy + ky}, {cx + kx, cy + ry});
  curveTo({cx - rx, cy}, {cx - kx, cy + ry}, {cx - rx, cy + ky});
  curveTo({cx, cy - ry}, {cx - rx, cy - ky}, {cx - kx, cy - ry});
  curveTo({cx + rx, cy}, {cx + kx, cy - ry}, {cx + rx, cy - ky});
  closePath();
}

void BezierPath::appendRoundedRect(const Rect& r, double xRadius, double yRadius) {
  Rect s = r.standardized();
  double rx = std::clamp(xRadius, 0.0, s.width() / 2), ry = std::clamp(yRadius, 0.0, s.height() / 2);
  if (rx <= 0 || ry <= 0) return appendRect(s);
  double kx = rx * kKappa, ky = ry * kKappa;
  double x0 = s.minX(), x1 = s.maxX(), y0 = s.minY(), y1 = s.maxY();
  moveTo({x0 + rx, y0});
  lineTo({x1 - rx, y0});
  curveTo({x1, y0 + ry}, {x1 - rx + kx, y0}, {x1, y0 + ry - ky});
  lineTo({x1, y1 - ry});
  curveTo({x1 - rx, y1}, {x1, y1 - ry + ky}, {x1 - rx + kx, y1});
  lineTo({x0 + rx, y1});
  curveTo({x0, y1 - ry}, {x0 + rx - kx, y1}, {x0, y1 - ry + ky});
  lineTo({x0, y0 + ry});
  curveTo({x0 + rx, y0}, {x0, y0 + ry - ky}, {x0 + rx - kx, y0});
  closePath();
}

void BezierPath::appendArc(Point c, double radius, double startDeg, double endDeg, bool clockwise) {
  double start = startDeg * kPi / 180.0, end = endDeg * kPi / 180.0;
  double sweep = end - start;
  if (!clockwise) {
    while (sweep < 0) sweep += 2 * kPi;
    if (sweep > 2 * kPi) sweep = 2 * kPi;
  } else {
    while (sweep > 0) sweep -= 2 * kPi;
    if (sweep < -2 * kPi) sweep = -2 * kPi;
  }
  Point p0 = onArc(c, radius, start);
  if (hasCurrentPoint()) lineTo(p0);
  else moveTo(p0);
  int segments = std::max(1, int(std::ceil(std::fabs(sweep) / (kPi / 2) - 1e-9)));
  double step = sweep / segments;
  double k = 4.0 / 3.0 * std::tan(step / 4);
  double a = start;
  for (int i = 0; i < segments; ++i) {
    double b = a + step;
    Point s = onArc(c, radius, a), e = onArc(c, radius, b);
    Point c1{s.x - k * radius * std::sin(a), s.y + k * radius * std::cos(a)};
    Point c2{e.x + k * radius * std::sin(b), e.y - k * radius * std::cos(b)};
    curveTo(e, c1, c2);
    a = b;
  }
}

void BezierPath::appendArcFromPoint(Point p1, Point p2, double radius) {
  if (!hasCurrentPoint()) return;
  Point p0 = currentPoint();
  Point d0 = p0 - p1, d2 = p2 - p1;
  double l0 = std::hypot(d0.x, d0.y), l2 = std::hypot(d2.x, d2.y);
  if (l0 == 0 || l2 == 0 || radius <= 0) return lineTo(p1);
  Point u0{d0.x / l0, d0.y / l0}, u2{d2.x / l2, d2.y / l2};
  double cosTheta = u0.x * u2.x + u0.y * u2.y;
  double cross = u0.x * u2.y - u0.y * u2.x;
  if (std::fabs(cross) < 1e-12) return lineTo(p1);
  double theta = std::acos(std::clamp(cosTheta, -1.0, 1.0));  // angle at p1
  double t = radius / std::tan(theta / 2);                    // distance p1 -> tangent points
  Point t0 = p1 + u0 * t, t2 = p1 + u2 * t;
  // Centre on the bisector at radius / sin(theta / 2) from p1.
  Point bis{u0.x + u2.x, u0.y + u2.y};
  double lb = std::hypot(bis.x, bis.y);
  Point centre = p1 + Point{bis.x / lb, bis.y / lb} * (radius / std::sin(theta / 2));
  double a0 = std::atan2(t0.y - centre.y, t0.x - centre.x) * 180.0 / kPi;
  double a2 = std::atan2(t2.y - centre.y, t2.x - centre.x) * 180.0 / kPi;
  // Going from p0 via p1 to p2 turns left (cross < 0 of the reversed first leg) or right.
  bool clockwise = cross > 0;
  appendArc(centre, radius, a0, a2, clockwise);
}

void BezierPath::appendPath(const BezierPath& other) {
  elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
}

void BezierPath::transform(const AffineTransform& t) {
  for (auto& e : elements_)
    for (auto& p : e.points) p = t.apply(p);
}

BezierPath BezierPath::transformed(const AffineTransform& t) const {
  BezierPath copy = *this;
  copy.transform(t);
  return copy;
}

Rect BezierPath::controlPointBounds() const {
  Rect r = Rect::null();
  for (auto& e : elements_) {
    int n = e.type == ElementType::curveTo ? 3 : (e.type == ElementType::closePath ? 0 : 1);
    for (int i = 0; i < n; ++i) r = r.unionWith(Rect{e.points[i], Size{}});
  }
  return r;
}

Rect BezierPath::bounds() const {
  if (elements_.empty()) return Rect::null();
  return qtbridge::fromQt(toQPainterPath().boundingRect());
}

bool BezierPath::containsPoint(Point p) const { return toQPainterPath().contains(qtbridge::toQt(p)); }

void BezierPath::setLineDash(std::vector<double> pattern, double phase) {
  dash_ = std::move(pattern);
  dashPhase_ = phase;
}

QPainterPath BezierPath::toQPainterPath() const {
  QPainterPath qp;
  qp.setFillRule(winding_ == WindingRule::evenOdd ? Qt::OddEvenFill : Qt::WindingFill);
  for (auto& e : elements_) {
    switch (e.type) {
      case ElementType::moveTo: qp.moveTo(qtbridge::toQt(e.points[0])); break;
      case ElementType::lineTo: qp.lineTo(qtbridge::toQt(e.points[0])); break;
      case ElementType::curveTo:
        qp.cubicTo(qtbridge::toQt(e.points[0]), qtbridge::toQt(e.points[1]), qtbridge::toQt(e.points[2]));
        break;
      case ElementType::closePath: qp.closeSubpath(); break;
    }
  }
  return qp;
}

void BezierPath::fill() const {
  if (auto* ctx = GraphicsContext::current()) ctx->fillPath(*this, winding_);
}
void BezierPath::stroke() const {
  if (auto* ctx = GraphicsContext::current()) ctx->strokePathWithOwnStyle(*this);
}
void BezierPath::addClip() const {
  if (auto* ctx = GraphicsContext::current()) ctx->clipToPath(*this, winding_);
}

}  // namespace nw::platform
