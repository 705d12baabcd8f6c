#pragma once
// Drawn paths: subpaths of lines and cubic curves with their own stroke style, filled and
// stroked into the current graphics context. Arcs and ovals become cubic curves.

#include <vector>

#include "platform/Geometry.h"

class QPainterPath;

namespace nw::platform {

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };
enum class WindingRule { nonZero, evenOdd };

/// Radii of a rectangle's corners, named as they appear on screen: in a path for an unflipped
/// view the top is at maxY, in one for a flipped view at minY.
struct CornerRadii {
  double topLeft = 0, topRight = 0, bottomLeft = 0, bottomRight = 0;
  static constexpr CornerRadii all(double r) { return {r, r, r, r}; }
  friend constexpr bool operator==(const CornerRadii&, const CornerRadii&) = default;
};

/// Circular corners are quarter circles; continuous corners begin further along the edges and
/// blend their curvature into the straight edges (no visible kink where the corner starts).
enum class CornerCurve { circular, continuous };

class BezierPath {
 public:
  enum class ElementType { moveTo, lineTo, curveTo, closePath };
  /// For curveTo: points[0] and points[1] are the control points, points[2] the end point.
  /// For moveTo and lineTo only points[0] is used.
  struct Element {
    ElementType type;
    Point points[3];
  };

  BezierPath() = default;
  static BezierPath withRect(const Rect& r);
  static BezierPath withOval(const Rect& r);
  static BezierPath withRoundedRect(const Rect& r, double xRadius, double yRadius);
  /// A rounded rectangle with its own radius per corner; `flipped` says that y grows downwards
  /// (so the top corners are those at minY). Radii larger than half a side are reduced.
  static BezierPath withRoundedRect(const Rect& r, const CornerRadii& radii, CornerCurve curve,
                                    bool flipped = false);

  void moveTo(Point p);
  void lineTo(Point p);
  void curveTo(Point end, Point control1, Point control2);
  void closePath();
  void relativeLineTo(Point delta);

  void appendRect(const Rect& r);
  void appendOval(const Rect& r);
  void appendRoundedRect(const Rect& r, double xRadius, double yRadius);
  void appendRoundedRect(const Rect& r, const CornerRadii& radii, CornerCurve curve, bool flipped = false);
  /// An arc around `center` from `startDegrees` to `endDegrees` (0 along +x, growing towards
  /// +y). Not clockwise means growing angles. A line joins the current point to the arc's start;
  /// without a current point the arc starts a new subpath.
  void appendArc(Point center, double radius, double startDegrees, double endDegrees, bool clockwise = false);
  /// A tangent arc: the arc of `radius` touching the line from the current point to `point1`
  /// and the line from `point1` to `point2`; a line leads from the current point to it.
  /// Without a current point nothing is added; with collinear points a line to point1.
  void appendArcFromPoint(Point point1, Point point2, double radius);
  void appendPath(const BezierPath& other);

  void transform(const AffineTransform& t);
  BezierPath transformed(const AffineTransform& t) const;

  bool isEmpty() const { return elements_.empty(); }
  std::size_t elementCount() const { return elements_.size(); }
  const Element& element(std::size_t i) const { return elements_[i]; }
  const std::vector<Element>& elements() const { return elements_; }
  /// The current point; (0, 0) for an empty path.
  Point currentPoint() const;
  /// Bounds of all points, control points included (the null rect for an empty path).
  Rect controlPointBounds() const;
  /// Bounds of the drawn curve.
  Rect bounds() const;
  /// Whether the filled path (under its winding rule) contains the point.
  bool containsPoint(Point p) const;
  void removeAllPoints() { elements_.clear(); }

  // Stroke style of this path (the platform keeps it on the path).
  double lineWidth() const { return lineWidth_; }
  void setLineWidth(double w) { lineWidth_ = w; }
  LineCap lineCapStyle() const { return cap_; }
  void setLineCapStyle(LineCap c) { cap_ = c; }
  LineJoin lineJoinStyle() const { return join_; }
  void setLineJoinStyle(LineJoin j) { join_ = j; }
  double miterLimit() const { return miterLimit_; }
  void setMiterLimit(double m) { miterLimit_ = m; }
  /// Dash lengths alternate drawn and skipped, in points; the phase shifts the pattern's start.
  void setLineDash(std::vector<double> pattern, double phase);
  const std::vector<double>& lineDash() const { return dash_; }
  double lineDashPhase() const { return dashPhase_; }
  WindingRule windingRule() const { return winding_; }
  void setWindingRule(WindingRule w) { winding_ = w; }

  /// Fill or stroke in the current graphics context's fill or stroke colour (nothing outside a
  /// draw pass); addClip intersects the context's clip with the path.
  void fill() const;
  void stroke() const;
  void addClip() const;

  QPainterPath toQPainterPath() const;
  /// The same into `into`, whose memory is kept for the elements (a path built at every refresh).
  void toQPainterPath(QPainterPath& into) const;

 private:
  bool hasCurrentPoint() const;
  std::vector<Element> elements_;
  double lineWidth_ = 1.0;
  LineCap cap_ = LineCap::butt;
  LineJoin join_ = LineJoin::miter;
  double miterLimit_ = 10.0;
  std::vector<double> dash_;
  double dashPhase_ = 0;
  WindingRule winding_ = WindingRule::nonZero;
};

}  // namespace nw::platform
