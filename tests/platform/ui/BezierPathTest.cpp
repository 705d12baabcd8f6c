// The box of what a path draws.
#include <gtest/gtest.h>

#include <QPainterPath>
#include <functional>
#include <limits>
#include <vector>

#include "platform/ui/BezierPath.h"

namespace nw::platform {
namespace {

// The box a path reports is the box of what the painter draws for it, for curves that turn back
// between their ends, moves that replace moves, lines that go nowhere, closed subpaths that go on
// and points the painter cannot place.
TEST(Paths, BoundsAreThoseOfWhatIsDrawn) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::function<void(BezierPath&)> build;
  };
  const std::vector<Case> cases = {
      {"oval", [](BezierPath& p) { p.appendOval({-7.5, 3.25, 12, 9}); }},
      {"s-curve turning back in x and y",
       [](BezierPath& p) {
         p.moveTo({0, 0});
         // The end point comes first, then the two control points. Both ends lie at y 0, yet the
         // curve swings to about 11.5 on either side, so a box of the ends alone is too small.
         p.curveTo({10, 0}, {-20, 40}, {30, -40});
       }},
      {"curve whose turn is straight in one axis",
       [](BezierPath& p) {
         p.moveTo({0, 0});
         // The x values 0, 10, 20, 30 are evenly spaced, so x never turns. For y, with 0, 20, 20,
         // 0, the squared term of the derivative cancels out, so solving it as a quadratic would
         // divide by zero. The one turn is at the middle of the curve, where y is 15, not the
         // control points' 20.
         p.curveTo({30, 0}, {10, 20}, {20, 20});
       }},
      {"moves replacing moves and a trailing move",
       [](BezierPath& p) {
         p.moveTo({-50, -50});
         // Takes the place of the move before it, so (-50, -50) must not widen the box.
         p.moveTo({5, 5});
         p.lineTo({10, 7});
         p.moveTo({80, 90});
       }},
      {"a line that goes nowhere leaves its move replaceable",
       [](BezierPath& p) {
         p.moveTo({-30, 40});
         p.lineTo({-30, 40});
         p.moveTo({1, 2});
         p.lineTo({3, 4});
       }},
      {"closed subpaths going on from their start",
       [](BezierPath& p) {
         p.moveTo({0, 0});
         p.lineTo({10, 0});
         p.lineTo({10, 10});
         p.closePath();
         // Closing went back to the subpath's start, so this curve begins at (0, 0), not at (10,
         // 10), and bulges to x -11.25.
         p.curveTo({0, 20}, {-15, 5}, {-15, 15});
         p.closePath();
         p.closePath();
         p.lineTo({-4, -9});
       }},
      {"points the painter leaves out",
       [nan](BezierPath& p) {
         p.moveTo({2, 3});
         p.lineTo({nan, 4});
         // Finite, yet beyond what the painter takes, so a check for NaN and infinity alone would
         // not match it.
         p.lineTo({1e200, 4});
         // One bad control point drops the whole curve with its end (5, 6), so the next line
         // starts at (2, 3).
         p.curveTo({5, 6}, {nan, 0}, {1, 1});
         p.lineTo({6, -1});
         p.moveTo({std::numeric_limits<double>::infinity(), 0});
       }},
      {"a lone move", [](BezierPath& p) { p.moveTo({12, -4}); }},
      {"the smoothing visual's line",
       [](BezierPath& p) {
         // The first oval gives the left edge 94 and the bottom 206, the last line the right edge
         // 161 and the top 171.75.
         p.appendOval({94, 194, 12, 12});
         p.moveTo({100, 200});
         p.lineTo({140.25, 188.5});
         p.appendOval({138.25, 186.5, 4, 4});
         p.moveTo({140.25, 188.5});
         p.lineTo({161, 171.75});
       }},
  };
  for (const Case& c : cases) {
    BezierPath path;
    c.build(path);
    // boundingRect() follows the curve itself, unlike controlPointRect(), which would take in the
    // control points.
    const QRectF drawnBox = path.toQPainterPath().boundingRect();
    const Rect b = path.bounds();
    EXPECT_NEAR(b.minX(), drawnBox.left(), 1e-9) << c.name;
    EXPECT_NEAR(b.maxX(), drawnBox.right(), 1e-9) << c.name;
    EXPECT_NEAR(b.minY(), drawnBox.top(), 1e-9) << c.name;
    EXPECT_NEAR(b.maxY(), drawnBox.bottom(), 1e-9) << c.name;
  }
  EXPECT_TRUE(BezierPath().bounds().isNull());
}

}  // namespace
}  // namespace nw::platform
