/*
 * Turns presses and drags into moves of two points and two handles, stores them and draws their
 * cubic as a row of dots. Coordinates are kept as fractions of a map, and view positions come from
 * them through the scale that scaleLoaded() gives each object, so it has to run after loadMap(). A
 * press only sets flags and offsets on the objects; the drags that follow read these to decide
 * what moves, and the release clears the handles' flags. Event handling and drawing first go
 * through the base class, then stop at hasCurve() when a list is missing or short.
 */
#include "legacy/BezierMapView.h"

#include <algorithm>
#include <cmath>

#include "legacy/LegacyColors.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/InkMarks.h"
#include "settings/GeometryHelpers.h"

namespace nw {

using platform::BezierPath;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::UIEvent;
using platform::UserDefaults;

namespace {

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Clamped to 0...upper; a value that is not a number becomes 0.
double clampToMap(double value, double upper) {
    // std::clamp would return a NaN unchanged, because its comparisons with one are false.
    if (std::isnan(value)) return 0;
    // std::clamp needs a lower bound no greater than the upper one; the inner max keeps that true
    // for a view under 9 points wide or high, whose handle map is negative.
    return std::clamp(value, 0.0, std::max(0.0, upper));
}

}  // namespace

Size BezierMapView::handleMapSize{0, 0};

BezierMapView::BezierMapView(const Rect& frame, UserDefaults& defaults) : PressureMapView(frame, defaults) {
    // A frame 209 points wide gives a handle map 200 wide. This has to be set before
    // scaleLoaded(), which copies it into the handles.
    handleMapSize = Size{frame.size.width - kHandleSize - 3, frame.size.height - kHandleSize - 3};
    loadMap();
    scaleLoaded();
}

void BezierMapView::loadMap() {
    // Points and handles fall back separately, so stored points can meet default handles. The
    // default handles have x equal to y, which keeps them on the diagonal.
    points = firstTwo(readBreakpoints(defaults(), curve_key::bezierPoints)).value_or(unitDiagonal());
    handles = firstTwo(readHandles(defaults(), curve_key::bezierHandles))
                  .value_or(HandleList{std::make_shared<Handle>(Point{0.45, 0.45}),
                                       std::make_shared<Handle>(Point{0.55, 0.55})});
}

void BezierMapView::scaleLoaded() {
    if (points) scaleForEditor(*points);
    if (!handles) return;
    for (auto& h : *handles) {
        if (!h) continue;
        h->sizeScale = kHandleSize;
        h->mapScale = handleMapSize;
    }
}

void BezierMapView::saveMap() {
    writeCurve(defaults(), curve_key::bezierPoints, points);
    writeCurve(defaults(), curve_key::bezierHandles, handles);
}

void BezierMapView::mapDidChange() {
    if (delegate && points && handles) delegate->bezierMapDidChange(*points, *handles);
}

// Callers index both lists at 0 and 1 and dereference the entries with no check of their own,
// relying on this test.
bool BezierMapView::hasCurve() const { return hasTwoPoints() && firstTwo(handles).has_value(); }

// ---- the mouse ------------------------------------------------------------------------------------

void BezierMapView::deselectHandles() {
    if (!handles) return;
    for (auto& h : *handles) {
        if (!h) continue;
        h->selected = false;
        h->lineSelected = false;
    }
}

void BezierMapView::selectHandleLine(const Breakpoint& point, Handle& handle, Point location) {
    if (distance(location, markerCentre(point, kPointSize)) <= kArmClearance) return;
    const Point from = scaledPoint(point), to = scaledPoint(handle);
    if (!isPointOnSegment(from, to, kArmTolerance, location)) return;
    handle.lineSelected = true;
    // Keeps the part of the arm beyond the pointer: with the point at (100, 100) and the handle at
    // (150, 100), a press at (120, 100) stores 30.
    handle.lineLength = distance(location, to);
}

void BezierMapView::dragHandle(Handle& handle, const Breakpoint& point, Point location) {
    Point target;
    // A press close to the handle can set both flags, as the arm ends there; the handle itself
    // then wins and the arm's length is ignored.
    if (handle.selected) {
        target = location - handle.mouseOffset;
    } else if (handle.lineSelected) {
        // The handle stays on the ray from its point through the pointer, lineLength beyond it.
        const Point origin = scaledPoint(point);
        // Continuing with a stored length of 30 and the point at (100, 100): a pointer dragged to
        // (100, 120) gives a reach of 30 + 20 = 50 straight along y, so the target is (100, 150).
        // A pointer exactly on the point has angle 0, and the handle goes to its right.
        const double reach = handle.lineLength + distance(location, origin);
        const double angle = std::atan2(location.y - origin.y, location.x - origin.x);
        target = Point{origin.x + reach * std::cos(angle), origin.y + reach * std::sin(angle)};
    } else {
        return;
    }
    // Each axis is clamped alone, so at the border a handle turned by its arm leaves the ray and
    // slides along the edge. On a 200 by 100 map the target (230, 40) becomes (200, 40), stored as
    // (1, 0.4).
    const Point scaled{clampToMap(target.x, handleMapSize.width), clampToMap(target.y, handleMapSize.height)};
    const Size scale = handle.mapScale.value_or(Size{1, 1});
    // A side of zero gives coordinate 0, since dividing by it would put an infinity or a NaN into
    // the stored curve.
    const Point moved{scale.width != 0 ? scaled.x / scale.width : 0, scale.height != 0 ? scaled.y / scale.height : 0};
    if (moved == handle.coordinate) return;  // held still: nothing to store or report
    handle.coordinate = moved;
    setNeedsDisplay();
    curveMoved();
}

void BezierMapView::mouseDown(UIEvent& event) {
    PressureMapView::mouseDown(event);
    if (!hasCurve()) return;
    // Flags may remain from a press whose release never arrived, and selectHandleLine() sets
    // lineSelected but does not clear it, so both handles start clean before the hit tests.
    deselectHandles();
    const Point location = convertPointFromView(event.locationInWindow, nullptr);
    const auto list = *handles;
    // The four tests are independent: where the arms cross, one press can grab both, and both
    // handles then follow the drag.
    selectPointIfHit(*list[0], location);
    selectPointIfHit(*list[1], location);
    selectHandleLine(*(*points)[0], *list[0], location);
    selectHandleLine(*(*points)[1], *list[1], location);
}

void BezierMapView::mouseDragged(UIEvent& event) {
    const DragEventScope once(*this);  // points and handles moved by this event: one report
    PressureMapView::mouseDragged(event);
    if (!hasCurve()) return;
    // The delegate may replace the lists: the objects of this event are kept.
    const auto pointList = *points;
    const auto handleList = *handles;
    const Point location = convertPointFromView(event.locationInWindow, nullptr);
    dragHandle(*handleList[0], *pointList[0], location);
    dragHandle(*handleList[1], *pointList[1], location);
    // Writes the member lists as they stand now, not the copies kept above, and does so before
    // `once` goes out of scope at the end of the method.
    saveMap();
}

void BezierMapView::mouseUp(UIEvent& event) {
    PressureMapView::mouseUp(event);
    deselectHandles();
}

// ---- drawing --------------------------------------------------------------------------------------

Point BezierMapView::markerCentre(const Breakpoint& p, double side) {
    // scaledPoint() gives the marker's corner before the 1.5 inset, so the centre is half a side
    // plus 1.5 further on each axis. A handle at 0.5 on a map 200 wide has its corner at 100 and
    // its centre at 100 + 3 + 1.5 = 104.5.
    const Point s = scaledPoint(p);
    return Point{s.x + side / 2 + 1.5, s.y + side / 2 + 1.5};
}

std::vector<Point> BezierMapView::curveDots() const {
    std::vector<Point> dots;
    if (!hasCurve()) return dots;
    const Point p0 = markerCentre(*(*points)[0], kPointSize), p1 = markerCentre(*(*points)[1], kPointSize);
    const Point h0 = markerCentre(*(*handles)[0], kHandleSize), h1 = markerCentre(*(*handles)[1], kHandleSize);
    // The step is added up as a double, as the loop always did: 13 dots, the last at t = 0.96
    // (the sum passes 1.00001 before t reaches 1).
    double t = 0;
    do {
        const double u = 1 - t;
        // The cubic Bernstein weights of start point, first handle, second handle and end point.
        // They add up to 1: at t = 0 the dot lies on p0, and at t = 0.48 they are about 0.141,
        // 0.389, 0.359 and 0.111.
        const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
        dots.push_back(Point{a * p0.x + b * h0.x + c * h1.x + d * p1.x, a * p0.y + b * h0.y + c * h1.y + d * p1.y});
        t += kDotStep;
    } while (t <= 1.00001);
    return dots;
}

void BezierMapView::draw(const Rect& dirtyRect) {
    PressureMapView::draw(dirtyRect);
    if (!hasCurve() || !GraphicsContext::current()) return;
    // Painted from back to front: the dots cover the arms, and the markers cover the ends of both.
    drawHandleLines();
    drawCurve();
    drawBreakpoint(*(*points)[0]);
    drawBreakpoint(*(*points)[1]);
    drawHandle(*(*handles)[0]);
    drawHandle(*(*handles)[1]);
}

void BezierMapView::drawHandleLines() {
    auto* g = GraphicsContext::current();
    if (!g || !hasCurve()) return;
    BezierPath arms;
    arms.moveTo(markerCentre(*(*points)[0], kPointSize));
    arms.lineTo(markerCentre(*(*handles)[0], kHandleSize));
    arms.moveTo(markerCentre(*(*points)[1], kPointSize));
    arms.lineTo(markerCentre(*(*handles)[1], kHandleSize));
    g->setStrokeColor(legacyColor(legacy_color::pressureMapHandleInner));
    g->setLineWidth(1);
    g->strokePath(arms);
}

void BezierMapView::drawCurve() {
    auto* g = GraphicsContext::current();
    if (!g) return;
    const auto dots = curveDots();
    drawOnValueCasing([&](const platform::Color& c, bool casing) {
        g->setFillColor(c);
        // The casing's dots reach 1 point beyond the coloured ones, which leaves a rim around
        // each.
        const double r = casing ? 3 : 2;
        for (const Point dot : dots) g->fillEllipse(Rect{dot.x - r, dot.y - r, 2 * r, 2 * r});
    });
    if (!dots.empty()) {
        // Of 13 dots this is index 6, at t = 0.48; the box noted for it has the casing's full
        // width of 6.
        const Point dot = dots[dots.size() / 2];
        platform::InkMarks::note(g->painter(), QRectF(dot.x - 3, dot.y - 3, 6, 6), platform::InkRole::glyph,
                                 "pressure curve's dot");
    }
}

void BezierMapView::drawBreakpoint(const Breakpoint& p) {
    auto* g = GraphicsContext::current();
    if (!g) return;
    drawPointMarker(p);
    // The start point carries one bar, every other point two.
    const Point c = markerCentre(p, kPointSize);
    g->setFillColor(legacyColor(legacy_color::pressureMapHandleOuter));
    // The start is recognised by address, not by value, so the caller must pass the object held in
    // the list; a copy of it would get two bars.
    const bool isStart = points && !points->empty() && (*points)[0].get() == &p;
    if (isStart) {
        g->fillRect(Rect{c.x - 0.5, c.y - 3, 1, 6});
    } else {
        g->fillRect(Rect{c.x - 1.5, c.y - 3, 1, 6});
        g->fillRect(Rect{c.x + 1.5, c.y - 3, 1, 6});
    }
}

void BezierMapView::drawHandle(const Handle& h) {
    auto* g = GraphicsContext::current();
    if (!g) return;
    const Point s = scaledPoint(h);
    g->setFillColor(legacyColor(legacy_color::pressureMapHandleInner));
    // The centre of this ellipse must agree with markerCentre() for side kHandleSize, where the
    // arm ends and from which the curve is computed.
    g->fillEllipse(Rect{s.x + 1.5, s.y + 1.5, kHandleSize, kHandleSize});
}

}  // namespace nw
