#pragma once
// The graphics context of a draw pass: a QPainter underneath, in the coordinates of the view
// being drawn (y up unless the view is flipped). Fill and stroke colours, line width, dash,
// caps, joins and the miter limit persist through the pass and are saved and restored with the
// graphics state, together with the clip and the transform.
//
// GraphicsContext::current() is the context of the draw pass in progress (none outside one);
// Color::set(), BezierPath::fill() and the like draw into it.

#include <QPainter>
#include <optional>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"

namespace nw::platform {

class Image;

/// A colour of a gradient at a location from 0 (the start point) to 1 (the end point).
struct GradientStop {
  double location = 0;
  Color color;
};

/// A shadow cast by what is filled while it is set: `offset` in the context's coordinates (in an
/// unflipped view a negative height goes down), `blurRadius` in points.
struct Shadow {
  Color color = Color::black().withAlphaComponent(1.0 / 3.0);
  Size offset;
  double blurRadius = 0;
};

class GraphicsContext {
 public:
  /// A context over `painter` whose drawing area is `height` points high. When `flipped` is
  /// false the painter's y axis is turned so that y grows upwards from the bottom.
  GraphicsContext(QPainter& painter, double height, bool flipped);
  ~GraphicsContext();
  GraphicsContext(const GraphicsContext&) = delete;
  GraphicsContext& operator=(const GraphicsContext&) = delete;

  static GraphicsContext* current();

  bool isFlipped() const { return flipped_; }
  QPainter& painter() { return painter_; }

  // State.
  void saveGraphicsState();
  void restoreGraphicsState();
  void setFillColor(const Color& c) { state_.fill = c; }
  void setStrokeColor(const Color& c) { state_.stroke = c; }
  const Color& fillColor() const { return state_.fill; }
  const Color& strokeColor() const { return state_.stroke; }
  void setLineWidth(double w) { state_.lineWidth = w; }
  double lineWidth() const { return state_.lineWidth; }
  void setLineDash(std::vector<double> lengths, double phase);
  void setLineCap(LineCap c) { state_.cap = c; }
  void setLineJoin(LineJoin j) { state_.join = j; }
  void setMiterLimit(double m) { state_.miterLimit = m; }
  /// Fills (rects, ellipses, paths, gradients) cast this shadow until it is cleared or the state
  /// is restored.
  void setShadow(std::optional<Shadow> shadow) { state_.shadow = std::move(shadow); }
  const std::optional<Shadow>& shadow() const { return state_.shadow; }
  /// Global opacity multiplied into everything drawn.
  void setAlpha(double a);
  void setShouldAntialias(bool on);

  // Transform (applied before the current one, as the platform's context operations).
  void translate(double x, double y);
  void scale(double sx, double sy);
  void rotate(double radians);
  void concatenate(const AffineTransform& t);

  // Clipping (intersects with the current clip).
  /// `p` moved by at most half a pixel of the surface being drawn to where a straight line of
  /// `lineWidth` through it covers whole pixels: one of an odd number of pixels about a pixel's
  /// middle, one of an even number about a pixel's edge. A thin line then draws sharp, not
  /// spread over two pixels at half strength.
  Point pixelAligned(Point p, double lineWidth) const;

  void clipToRect(const Rect& r);
  void clipToPath(const BezierPath& path, WindingRule rule = WindingRule::nonZero);

  // Drawing with the context's state.
  void fillRect(const Rect& r);
  void clearRect(const Rect& r);
  void strokeRect(const Rect& r);
  void fillEllipse(const Rect& r);
  void strokeEllipse(const Rect& r);
  void strokeLine(Point from, Point to);
  void fillPath(const BezierPath& path, WindingRule rule);
  void fillPath(const BezierPath& path) { fillPath(path, path.windingRule()); }
  /// Fills the path with a linear gradient running from `start` to `end` (the colours before the
  /// first and after the last stop continue to the edges).
  void fillPath(const BezierPath& path, const std::vector<GradientStop>& stops, Point start, Point end);
  /// Stroked with the context's line width, dash, caps and joins.
  void strokePath(const BezierPath& path);
  /// Stroked with the path's own line width, dash, caps and joins (BezierPath::stroke()).
  void strokePathWithOwnStyle(const BezierPath& path);
  /// Filled under its own fill rule, or stroked with the context's style: a painter's path kept
  /// by its owner (a shape layer builds its path once for each change, not for each pass).
  void fillPath(const QPainterPath& path);
  void strokePath(const QPainterPath& path);

  /// Text laid out in `rect` from its top, upright whatever the flip.
  void drawText(const std::string& text, const Rect& rect, const TextAttributes& attributes);
  /// Text on one line starting at `point`: the top-left of its line box in a flipped context,
  /// the bottom-left otherwise.
  void drawText(const std::string& text, Point point, const TextAttributes& attributes);
  /// The image fills `rect`, upright whatever the flip; template images are drawn in `tint`, or
  /// in the fill colour when there is no tint.
  void drawImage(const Image& image, const Rect& rect, double fraction = 1.0,
                 std::optional<Color> tint = std::nullopt);

 private:
  struct State {
    Color fill = Color::black();
    Color stroke = Color::black();
    double lineWidth = 1.0;
    std::vector<double> dash;
    double dashPhase = 0;
    LineCap cap = LineCap::butt;
    LineJoin join = LineJoin::miter;
    double miterLimit = 10.0;
    std::optional<Shadow> shadow;
  };
  void fillQPath(const QPainterPath& path, const QBrush& brush);
  void castShadow(const QPainterPath& path);
  QPen makePen(const Color& color, double width, const std::vector<double>& dash, double phase, LineCap cap,
               LineJoin join, double miter) const;
  void strokeQPath(const QPainterPath& path, double width, const std::vector<double>& dash, double phase,
                   LineCap cap, LineJoin join, double miter);
  /// Runs `fn` with the painter's y axis pointing down and origin at the top-left of `rect`.
  template <typename Fn>
  void upright(const Rect& rect, Fn&& fn);

  QPainter& painter_;
  double height_;
  bool flipped_;
  State state_;
  std::vector<State> stack_;
  GraphicsContext* previous_;
};

}  // namespace nw::platform
