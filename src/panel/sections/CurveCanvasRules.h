#pragma once
// The rules the three pressure-curve editors share, apart from their widgets. A curve lives in
// the unit square (x the incoming, y the resulting pressure, y up); a canvas of W x H points shows
// it with y down. Lengths in points.
#include <array>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "settings/Breakpoint.h"
#include "settings/Handle.h"

namespace nw::curve_canvas {

inline constexpr double kPointRadius = 6;   // marker radius and the margin a dragged point keeps
inline constexpr double kHandleRadius = 4;  // radius of a Bézier handle's marker
inline constexpr double kHitRadius = 16;    // half the side of a point's square drag area
inline constexpr int kGridLines = 3;        // grid lines per direction
inline constexpr int kDotCount = 19;        // dots drawn along a curve's sloped part

inline constexpr platform::Point kLinearDefaults[2] = {{0.05, 0.05}, {0.95, 0.95}};
inline constexpr platform::Point kHandleDefaults[2] = {{0.25, 0.45}, {0.75, 0.55}};

platform::Point toView(platform::Point unit, platform::Size canvas);
platform::Point toUnit(platform::Point view, platform::Size canvas);

// Where a dragged point goes for the pointer at `view`: under the pointer, kept `radius` inside
// every edge.
platform::Point dragToPoint(platform::Point view, platform::Size canvas, double radius = kPointRadius);

// Where the marker of a point shown at `view` is drawn: a point on or near an edge (one stored by
// the older bar or a preset at the very corner) is drawn whole, as far in as a drag would put it;
// one outside the canvas stays where it is and is cut off at the edge.
platform::Point markerCentre(platform::Point view, platform::Size canvas, double radius = kPointRadius);

// The drag area a press at `view` grabs among points drawn bottom first (the last drawn wins
// where areas overlap); none outside them all.
std::optional<std::size_t> grabbedPoint(const std::vector<platform::Point>& viewPoints, platform::Point view,
                                        double hitRadius = kHitRadius);

// The two points the linear editor shows: the first two stored, or both defaults when fewer
// than two are stored.
std::array<platform::Point, 2> linearPoints(const std::optional<BreakpointList>& stored);
// P0, P1, H0, H1 of the Bézier editor, each falling back on its own default.
std::array<platform::Point, 4> bezierPoints(const std::optional<BreakpointList>& ends,
                                            const std::optional<HandleList>& handles);

// The list after moving element `index` to `unit` (a new object in its place), starting from the
// two defaults when nothing is stored; none when the list has no such element.
template <class T>
std::optional<std::vector<std::shared_ptr<T>>> movedPoint(const std::optional<std::vector<std::shared_ptr<T>>>& stored,
                                                          const platform::Point (&defaults)[2], std::size_t index,
                                                          platform::Point unit) {
    std::vector<std::shared_ptr<T>> list;
    if (stored) list = *stored;
    else list = {std::make_shared<T>(defaults[0]), std::make_shared<T>(defaults[1])};
    if (index >= list.size()) return std::nullopt;
    list[index] = std::make_shared<T>(unit);
    return list;
}

// The point of a cubic Bézier curve at t.
platform::Point bezierAt(platform::Point p0, platform::Point c0, platform::Point c1, platform::Point p1, double t);

// ---- the drawn curve ----
inline constexpr int kDrawnSampleCount = 40;
// The samples the drawn-curve editor works on: the stored ones, or 40 undrawn (−1).
std::vector<double> drawnSamples(const std::optional<std::vector<double>>& stored);
// Whether any sample is drawn (0 or more).
bool hasDrawnSample(const std::vector<double>& samples);
// The sample index and value a pointer at `view` writes; none when the canvas is empty or a stored
// list holds fewer than two samples.
struct DrawnSample {
    std::size_t index;
    double value;
};
std::optional<DrawnSample> drawnSampleAt(const std::optional<std::vector<double>>& stored, platform::Point view,
                                         platform::Size canvas);

}  // namespace nw::curve_canvas
