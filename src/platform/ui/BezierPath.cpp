#include "platform/ui/BezierPath.h"

#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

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

BezierPath BezierPath::withRoundedRect(const Rect& r, const CornerRadii& radii, CornerCurve curve, bool flipped) {
  BezierPath p;
  p.appendRoundedRect(r, radii, curve, flipped);
  return p;
}

namespace {
// One corner in a frame of its own: the corner point at the origin, x running back along the
// edge that arrives at it, y along the edge that leaves it. A continuous corner follows the
// smoothed-corner construction: two cubic transitions of length (a + b + c) around a circular
// arc of (90 * (1 - smoothing)) degrees; smoothing 0 gives the plain quarter circle.
struct CornerShape {
  double p = 0;                // distance along each edge where the corner begins
  double a = 0, b = 0, c = 0, d = 0;
  double radius = 0;
};

CornerShape cornerShape(double radius, double maxExtent, CornerCurve curve) {
  constexpr double kSmoothing = 0.6;
  CornerShape k;
  double r = std::clamp(radius, 0.0, maxExtent);
  if (r <= 0) return k;
  double s = curve == CornerCurve::continuous ? kSmoothing : 0.0;
  double p = std::min((1 + s) * r, maxExtent);
  s = std::clamp(p / r - 1, 0.0, s);  // a short side takes smoothing away first
  double arcDegrees = 90 * (1 - s);
  double arcSection = std::sin(arcDegrees / 2 * kPi / 180) * r * std::sqrt(2.0);
  double alpha = (90 - arcDegrees) / 2;
  double p3ToP4 = r * std::tan(alpha / 2 * kPi / 180);
  double beta = 45 * s;
  k.c = p3ToP4 * std::cos(beta * kPi / 180);
  k.d = k.c * std::tan(beta * kPi / 180);
  k.b = std::max(0.0, (p - arcSection - k.c - k.d) / 3);
  k.a = 2 * k.b;
  k.p = p;
  k.radius = r;
  return k;
}

// Adds one corner (after a line to its start) to `path`; `corner` is the corner point, `back`
// and `ahead` unit vectors along the arriving and the leaving edge as seen from the corner.
void appendCorner(BezierPath& path, Point corner, Point back, Point ahead, const CornerShape& k) {
  auto at = [&](double x, double y) { return Point{corner.x + x * back.x + y * ahead.x, corner.y + x * back.y + y * ahead.y}; };
  if (k.radius <= 0) {
    path.lineTo(corner);
    return;
  }
  double q = k.p - k.a - k.b - k.c;  // where the arc begins along the first edge
  path.lineTo(at(k.p, 0));
  if (k.p - q > 1e-9) path.curveTo(at(q, k.d), at(k.p - k.a, 0), at(k.p - k.a - k.b, 0));
  // The arc around (r, r) from (q, d) to (d, q), as one cubic (it spans at most 90 degrees).
  double r = k.radius;
  Point v0{q - r, k.d - r}, v3{k.d - r, q - r};
  double angle = std::abs(std::atan2(v0.x * v3.y - v0.y * v3.x, v0.x * v3.x + v0.y * v3.y));
  double kappa = 4.0 / 3.0 * std::tan(angle / 4);
  Point t0{-v0.y, v0.x}, t3{v3.y, -v3.x};  // tangents, turning from the first edge to the second
  if (t0.x * (v3.x - v0.x) + t0.y * (v3.y - v0.y) < 0) t0 = {-t0.x, -t0.y};
  if (t3.x * (v0.x - v3.x) + t3.y * (v0.y - v3.y) < 0) t3 = {-t3.x, -t3.y};
  path.curveTo(at(k.d, q), at(q + kappa * t0.x, k.d + kappa * t0.y), at(k.d + kappa * t3.x, q + kappa * t3.y));
  if (k.p - q > 1e-9) path.curveTo(at(0, k.p), at(0, k.p - k.a - k.b), at(0, k.p - k.a));
}
}  // namespace

void BezierPath::appendRoundedRect(const Rect& r, const CornerRadii& radii, CornerCurve curve, bool flipped) {
  Rect s = r.standardized();
  double maxExtent = std::min(s.width(), s.height()) / 2;
  // Corners in path order: (minX, minY), (maxX, minY), (maxX, maxY), (minX, maxY).
  double atMinY[2] = {flipped ? radii.topLeft : radii.bottomLeft, flipped ? radii.topRight : radii.bottomRight};
  double atMaxY[2] = {flipped ? radii.bottomRight : radii.topRight, flipped ? radii.bottomLeft : radii.topLeft};
  struct Corner {
    Point at, back, ahead;
    double radius;
  } corners[4] = {
      {{s.minX(), s.minY()}, {0, 1}, {1, 0}, atMinY[0]},
      {{s.maxX(), s.minY()}, {-1, 0}, {0, 1}, atMinY[1]},
      {{s.maxX(), s.maxY()}, {0, -1}, {-1, 0}, atMaxY[0]},
      {{s.minX(), s.maxY()}, {1, 0}, {0, -1}, atMaxY[1]},
  };
  CornerShape first = cornerShape(corners[0].radius, maxExtent, curve);
  moveTo({corners[0].at.x + first.p * corners[0].ahead.x, corners[0].at.y + first.p * corners[0].ahead.y});
  for (int i = 1; i < 4; ++i) appendCorner(*this, corners[i].at, corners[i].back, corners[i].ahead,
                                           cornerShape(corners[i].radius, maxExtent, curve));
  appendCorner(*this, corners[0].at, corners[0].back, corners[0].ahead, first);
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

namespace {
// The box of what a path draws, worked out from its elements as the painter takes them in (a
// layer's changed area asks for it at every refresh of the display: building the painter's path
// for it cost more than the rest of the change).
class DrawnBox {
 public:
  void add(Point p) {
    minX_ = std::min(minX_, p.x);
    maxX_ = std::max(maxX_, p.x);
    minY_ = std::min(minY_, p.y);
    maxY_ = std::max(maxY_, p.y);
  }
  // A cubic curve's end and the points where it turns back in x or in y between its ends.
  void addCurve(Point p0, Point p1, Point p2, Point p3) {
    add(p3);
    addTurns(p0, p1, p2, p3, p0.x, p1.x, p2.x, p3.x);
    addTurns(p0, p1, p2, p3, p0.y, p1.y, p2.y, p3.y);
  }
  Rect rect() const { return Rect{minX_, minY_, maxX_ - minX_, maxY_ - minY_}; }

 private:
  static Point at(Point p0, Point p1, Point p2, Point p3, double t) {
    const double m = 1 - t;
    auto coordinate = [m, t](double a, double b, double c, double d) {
      double ab = a * m + b * t, bc = b * m + c * t;
      const double cd = c * m + d * t;
      ab = ab * m + bc * t;
      bc = bc * m + cd * t;
      return ab * m + bc * t;
    };
    return {coordinate(p0.x, p1.x, p2.x, p3.x), coordinate(p0.y, p1.y, p2.y, p3.y)};
  }
  void addAt(Point p0, Point p1, Point p2, Point p3, double t) {
    if (t >= 0 && t <= 1) add(at(p0, p1, p2, p3, t));
  }
  // The roots of the coordinate's derivative, a t^2 + b t + c (divided by 3).
  void addTurns(Point p0, Point p1, Point p2, Point p3, double a0, double a1, double a2, double a3) {
    const double a = -a0 + 3 * a1 - 3 * a2 + a3;
    const double b = 2 * a0 - 4 * a1 + 2 * a2;
    const double c = -a0 + a1;
    if (std::abs(a) <= 1e-12) {
      if (std::abs(b) > 1e-12) addAt(p0, p1, p2, p3, -c / b);
      return;
    }
    const double discriminant = b * b - 4 * a * c;
    if (discriminant < 0) return;
    const double root = std::sqrt(discriminant);
    const double half = 1 / (2 * a);
    addAt(p0, p1, p2, p3, (-b + root) * half);
    addAt(p0, p1, p2, p3, (-b - root) * half);
  }
  double minX_ = std::numeric_limits<double>::infinity(), maxX_ = -std::numeric_limits<double>::infinity();
  double minY_ = std::numeric_limits<double>::infinity(), maxY_ = -std::numeric_limits<double>::infinity();
};

// Points the painter leaves out with the element that has them.
bool placeable(Point p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::abs(p.x) < 1e128 && std::abs(p.y) < 1e128;
}
// The painter's own test of two points being the same (relative, near zero absolute).
bool sameCoordinate(double a, double b) {
  if (a == 0 || b == 0) return std::abs(a - b) <= 1e-12;
  return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}
bool samePlace(Point a, Point b) { return sameCoordinate(a.x, b.x) && sameCoordinate(a.y, b.y); }
}  // namespace

Rect BezierPath::bounds() const {
  if (elements_.empty()) return Rect::null();
  // As the painter's path holds them: it starts with a move to the origin, a move right after a
  // move takes its place, a line or curve that goes nowhere adds nothing, and after a close the
  // path goes on from its subpath's start.
  DrawnBox box;
  Point current{}, start{};
  bool lastIsMove = true;  // `current` is a move not followed by anything yet
  auto follow = [&] {
    if (lastIsMove) box.add(current);
    lastIsMove = false;
  };
  for (const Element& e : elements_) {
    switch (e.type) {
      case ElementType::moveTo:
        if (!placeable(e.points[0])) break;
        current = start = e.points[0];
        lastIsMove = true;
        break;
      case ElementType::lineTo:
        if (!placeable(e.points[0]) || samePlace(e.points[0], current)) break;
        follow();
        box.add(e.points[0]);
        current = e.points[0];
        break;
      case ElementType::curveTo:
        if (!placeable(e.points[0]) || !placeable(e.points[1]) || !placeable(e.points[2])) break;
        if (samePlace(current, e.points[0]) && samePlace(e.points[0], e.points[1]) && samePlace(e.points[1], e.points[2]))
          break;
        follow();
        box.addCurve(current, e.points[0], e.points[1], e.points[2]);
        current = e.points[2];
        break;
      case ElementType::closePath:
        current = start;
        break;
    }
  }
  if (lastIsMove) box.add(current);
  return box.rect();
}

bool BezierPath::containsPoint(Point p) const { return toQPainterPath().contains(qtbridge::toQt(p)); }

void BezierPath::setLineDash(std::vector<double> pattern, double phase) {
  dash_ = std::move(pattern);
  dashPhase_ = phase;
}

QPainterPath BezierPath::toQPainterPath() const {
  QPainterPath qp;
  toQPainterPath(qp);
  return qp;
}

void BezierPath::toQPainterPath(QPainterPath& qp) const {
  qp.clear();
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
