/*
 * Draws and edits pressure curves with the mouse, either as a line between two movable points or
 * as a row of bars with one value each. Curves are read from the user defaults as archives when an
 * editor is made, and replaced by a default curve when the stored one is unusable. Mouse events
 * change the points or values in place, ask for a redraw, tell the delegate through mapDidChange()
 * and, while dragging, write the curve back through saveMap(). The base editor does the hit
 * testing and dragging of points in view coordinates, while the stored coordinates are relative to
 * each point's map scale. The static map size has to be set before points are scaled, which the
 * base constructor sees to.
 */
#include "legacy/PressureMapView.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "legacy/LegacyColors.h"
#include "platform/UserDefaults.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/InkMarks.h"
#include "platform/ui/Window.h"
#include "settings/SettingsArchiving.h"

namespace nw {

using platform::BezierPath;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::UIEvent;
using platform::UserDefaults;

// ---- stored forms ---------------------------------------------------------------------------

namespace {

template <class T>
std::optional<T> readArchive(const UserDefaults& defaults, const char* key) {
    const auto data = defaults.dataForKey(key);
    if (!data) return std::nullopt;
    return unarchiveSetting<T>(*data);
}

// An empty optional removes the key, so the next read finds nothing and the editor falls back to
// its default curve.
template <class T>
void writeArchive(UserDefaults& defaults, const char* key, const std::optional<T>& value) {
    if (value) defaults.set(key, archiveSetting(*value));
    else defaults.removeObjectForKey(key);
}

// Passes a list on only if its first two entries exist and are not null, so callers may
// dereference both. A longer list comes back whole, not cut to two, and its later entries may
// still be null.
template <class List>
std::optional<List> atLeastTwo(std::optional<List> list) {
    if (!list || list->size() < 2 || !(*list)[0] || !(*list)[1]) return std::nullopt;
    return list;
}

}  // namespace

std::optional<BreakpointList> firstTwo(std::optional<BreakpointList> points) { return atLeastTwo(std::move(points)); }
std::optional<HandleList> firstTwo(std::optional<HandleList> handles) { return atLeastTwo(std::move(handles)); }

std::optional<BreakpointList> readBreakpoints(const UserDefaults& d, const char* key) {
    return readArchive<BreakpointList>(d, key);
}
std::optional<HandleList> readHandles(const UserDefaults& d, const char* key) { return readArchive<HandleList>(d, key); }
std::optional<std::vector<double>> readGraphValues(const UserDefaults& d, const char* key) {
    return readArchive<std::vector<double>>(d, key);
}
void writeCurve(UserDefaults& d, const char* key, const std::optional<BreakpointList>& v) { writeArchive(d, key, v); }
void writeCurve(UserDefaults& d, const char* key, const std::optional<HandleList>& v) { writeArchive(d, key, v); }
void writeCurve(UserDefaults& d, const char* key, const std::optional<std::vector<double>>& v) {
    writeArchive(d, key, v);
}

// ---- the base editor ----------------------------------------------------------------------------

Size PressureMapView::mapSize{0, 0};

PressureMapView::PressureMapView(const Rect& frame, UserDefaults& defaults) : View(frame), defaults_(defaults) {
    // One value shared by all editors, set anew by each constructor. It is the range of a marker's
    // corner, not of its centre, hence the marker's size and a margin of 3 are taken off the
    // frame.
    mapSize = Size{frame.size.width - kPointSize - 3, frame.size.height - kPointSize - 3};
}

// Gives the corner of the point's marker in view coordinates; a missing scale counts as 1. With x
// = 0.5 and a scale width of 100 the corner lies at 50.
Point PressureMapView::scaledPoint(const Breakpoint& p) {
    const Size scale = p.mapScale.value_or(Size{1, 1});
    return Point{p.coordinate.x * scale.width, p.coordinate.y * scale.height};
}

// Overwrites whatever scale the entries carried, so hit testing, dragging and drawing agree on
// this editor's size. Null entries, possible after the first two, are skipped.
void PressureMapView::scaleForEditor(BreakpointList& list) {
    for (auto& p : list) {
        if (!p) continue;
        p->sizeScale = kPointSize;
        p->mapScale = Size{mapSize.width, mapSize.width};
    }
}

bool PressureMapView::hasTwoPoints() const { return atLeastTwo(points).has_value(); }

// The offset from the marker's corner to the pointer is kept so that the point does not jump when
// the drag begins. A corner at (40, 40) pressed at (45, 47) gives (5, 7); dragging to (55, 57)
// then puts the corner at (50, 50).
void PressureMapView::selectPointIfHit(Breakpoint& p, Point location) {
    const Point s = scaledPoint(p);
    const double side = p.sizeScale.value_or(Breakpoint::defaultSizeScale);
    if (!Rect{s, Size{side, side}}.contains(location)) return;
    p.selected = true;
    p.mouseOffset = Point{location.x - s.x, location.y - s.y};
}

void PressureMapView::dragPoint(Breakpoint& a, Breakpoint& b, Point location) {
    if (!a.selected) return;
    // The max() keeps the upper bound from falling below 0 in a tiny frame, where std::clamp would
    // be undefined.
    const Point c{std::clamp(location.x - a.mouseOffset.x, 0.0, std::max(0.0, mapSize.width)),
                  std::clamp(location.y - a.mouseOffset.y, 0.0, std::max(0.0, mapSize.height))};
    const double otherSide = b.sizeScale.value_or(Breakpoint::defaultSizeScale);
    // A move that would make the markers overlap is dropped whole: the point stays at its last
    // accepted place until the pointer reaches a free one.
    if (Rect{c, Size{kPointSize, kPointSize}}.intersects(Rect{scaledPoint(b), Size{otherSide, otherSide}})) return;
    const Size scale = a.mapScale.value_or(Size{1, 1});
    // Reverses scaledPoint(); a scale of zero gives 0 instead of a division by zero.
    const Point moved{scale.width != 0 ? c.x / scale.width : 0, scale.height != 0 ? c.y / scale.height : 0};
    if (moved == a.coordinate) return;  // held still: nothing to store or report
    a.coordinate = moved;
    setNeedsDisplay();
    curveMoved();
}

// Within a drag event the change is only noted, so that several moves lead to one report when the
// outermost DragEventScope ends. Outside one it is reported at once.
void PressureMapView::curveMoved() {
    if (dragEventDepth_ > 0) movedInDragEvent_ = true;
    else mapDidChange();
}

PressureMapView::DragEventScope::~DragEventScope() {
    // The flag is cleared before the call, so a change made by the handler is not mixed up with
    // the one being reported.
    if (--view_.dragEventDepth_ == 0 && std::exchange(view_.movedInDragEvent_, false)) view_.mapDidChange();
}

void PressureMapView::drawBackground() {
    auto* g = GraphicsContext::current();
    if (!g) return;
    const auto shape = BezierPath::withRoundedRect(bounds(), 4, 4);
    g->setFillColor(legacyColor(legacy_color::pressureMapBackground));
    g->fillPath(shape);
    g->setStrokeColor(legacyColor(legacy_color::pressureMapInline));
    g->setLineWidth(1);
    g->strokePath(shape);
}

void PressureMapView::drawPointMarker(const Breakpoint& p) {
    auto* g = GraphicsContext::current();
    if (!g) return;
    const Point s = scaledPoint(p);
    // Half of the margin of 3 in mapSize goes on each side. At the far right the oval ends 1.5
    // before the frame's edge, which leaves room for the outer half of the 2 wide stroke.
    const auto oval = BezierPath::withOval(Rect{s.x + 1.5, s.y + 1.5, kPointSize, kPointSize});
    g->setFillColor(legacyColor(legacy_color::pressureMapHandleInner));
    g->fillPath(oval);
    g->setStrokeColor(legacyColor(legacy_color::pressureMapHandleOuter));
    g->setLineWidth(2);
    g->strokePath(oval);
}

void PressureMapView::draw(const Rect& dirtyRect) {
    View::draw(dirtyRect);
    drawBackground();
}

void PressureMapView::mouseDown(UIEvent& event) {
    if (!hasTwoPoints()) return;
    auto& list = *points;
    // Both are deselected first, so a press beside the markers leaves nothing selected and the
    // drag that follows moves nothing.
    list[0]->selected = false;
    list[1]->selected = false;
    const Point location = convertPointFromView(event.locationInWindow, nullptr);
    selectPointIfHit(*list[0], location);
    selectPointIfHit(*list[1], location);
}

void PressureMapView::mouseDragged(UIEvent& event) {
    // Destroyed at the end of the function, after saveMap(): the curve is already stored when
    // mapDidChange() runs.
    const DragEventScope once(*this);
    if (hasTwoPoints()) {
        auto list = *points;  // the handlers may replace the list
        const Point location = convertPointFromView(event.locationInWindow, nullptr);
        dragPoint(*list[0], *list[1], location);
        dragPoint(*list[1], *list[0], location);
    }
    saveMap();
}

void PressureMapView::mouseUp(UIEvent&) {
    if (!hasTwoPoints()) return;
    (*points)[0]->selected = false;
    (*points)[1]->selected = false;
}

// ---- linear -------------------------------------------------------------------------------------

LinearMapView::LinearMapView(const Rect& frame, UserDefaults& defaults) : PressureMapView(frame, defaults) {
    // The base constructor has set mapSize by now, which loadMap() needs for scaling.
    loadMap();
}

void LinearMapView::loadMap() {
    points = atLeastTwo(readBreakpoints(defaults(), curve_key::linear)).value_or(unitDiagonal());
    scaleForEditor(*points);
}

void LinearMapView::saveMap() { writeCurve(defaults(), curve_key::linear, points); }

void LinearMapView::mapDidChange() {
    if (delegate && points) delegate->linearMapDidChange(*points);
}

void LinearMapView::draw(const Rect& dirtyRect) {
    PressureMapView::draw(dirtyRect);
    // The drawing methods below dereference both points without checking. The markers come last so
    // that they cover the line ends.
    if (!hasTwoPoints()) return;
    drawOutsideLines();
    drawInsideLine();
    drawHandle(*(*points)[0]);
    drawHandle(*(*points)[1]);
}

void LinearMapView::drawOutsideLines() {
    auto* g = GraphicsContext::current();
    if (!g) return;
    const Point first = scaledPoint(*(*points)[0]), second = scaledPoint(*(*points)[1]);
    // The points can be dragged past each other, so left and right are decided by position, not by
    // list order. From the outer points the curve runs level to the edges.
    const bool firstIsLeft = first.x <= second.x;
    const Point left = firstIsLeft ? first : second, right = firstIsLeft ? second : first;
    const double half = kPointSize / 2;
    BezierPath path;
    path.moveTo({0, left.y + half});
    path.lineTo({left.x + half, left.y + half});
    path.moveTo({right.x + half, right.y + half});
    path.lineTo({frame().size.width, right.y + half});
    g->setStrokeColor(legacyColor(legacy_color::pressureMapLineOutside));
    g->setLineWidth(2);
    g->strokePath(path);
}

void LinearMapView::drawInsideLine() {
    auto* g = GraphicsContext::current();
    if (!g) return;
    const double half = kPointSize / 2;
    const Point a = scaledPoint(*(*points)[0]), b = scaledPoint(*(*points)[1]);
    drawOnValueCasing([&](const platform::Color& c, bool casing) {
        g->setStrokeColor(c);
        // The casing is twice as wide as the line, so 1 of it shows along each side.
        g->setLineWidth(casing ? 4 : 2);
        g->strokeLine({a.x + half, a.y + half}, {b.x + half, b.y + half});
    });
    const Point middle{(a.x + b.x) / 2 + half, (a.y + b.y) / 2 + half};
    platform::InkMarks::note(g->painter(), QRectF(middle.x - 3, middle.y - 3, 6, 6), platform::InkRole::glyph,
                             "pressure curve's line");
}

void LinearMapView::drawHandle(const Breakpoint& p) { drawPointMarker(p); }

// ---- hand-drawn ---------------------------------------------------------------------------------

GraphMapView::GraphMapView(const Rect& frame, UserDefaults& defaults) : PressureMapView(frame, defaults) {
    loadValues();
    setNeedsDisplay();
}

std::vector<double> GraphMapView::defaultGraphMapValues() {
    std::vector<double> values;
    // Gives 19 values from 0.05 to 0.95. Bar i stands at (i + 1) / 20 of the width, so its height
    // equals its position and the bars form a straight diagonal.
    for (int k = 1; k <= 19; ++k) values.push_back(k * 0.05);
    return values;
}

void GraphMapView::loadValues() {
    auto stored = readGraphValues(defaults(), curve_key::graph);
    // An empty stored list counts as none, since it would leave no bar to edit.
    values = stored && !stored->empty() ? *stored : defaultGraphMapValues();
}

void GraphMapView::saveMap() { writeCurve(defaults(), curve_key::graph, values); }

void GraphMapView::mapDidChange() {
    if (delegate && values) delegate->graphMapDidChange(*values);
}

// Finds the bar nearest to x, bars standing at (i + 1) * step. With a width of 200 and 19 bars the
// step is 10: 34 gives floor(2.9) = 2, the bar at 30, and 36 gives floor(3.1) = 3, the bar at 40.
// Positions beyond the ends go to the first or last bar. Without bars the result is -1, which must
// not be used as an index.
int GraphMapView::barIndex(double x, double insetMinX, double insetWidth, std::size_t count) {
    if (count == 0) return -1;
    const float dx = static_cast<float>(x - insetMinX);
    const float step = static_cast<float>(insetWidth) / static_cast<float>(count + 1);
    if (!(step > 0)) return 0;
    const float index = std::floor((dx - step / 2) / step);
    return static_cast<int>(std::clamp(index, 0.0f, static_cast<float>(count - 1)));
}

void GraphMapView::setValue(const UIEvent& event) {
    if (!values || values->empty()) return;
    const Point location = convertPointFromView(event.locationInWindow, nullptr);
    const Rect inset = bounds().insetBy(3, 3);
    const int index = barIndex(location.x, inset.minX(), inset.size.width, values->size());
    // The height within the inset as a fraction; a pointer dragged above or below the view gives
    // the nearest limit, 0 or 1.
    const double value =
        inset.size.height > 0 ? std::clamp((location.y - inset.minY()) / inset.size.height, 0.0, 1.0) : 0.0;
    (*values)[static_cast<std::size_t>(index)] = value;
}

void GraphMapView::drawValues() {
    auto* g = GraphicsContext::current();
    if (!g || !values) return;
    const Rect r = bounds().insetBy(3, 3).integral();
    g->saveGraphicsState();
    g->clipToPath(BezierPath::withRoundedRect(r, 2, 2));
    // One step more than there are bars leaves a gap before the first and after the last.
    // barIndex() relies on the same spacing, so change both together.
    const double step = r.size.width / static_cast<double>(values->size() + 1);
    drawOnValueCasing([&](const platform::Color& c, bool casing) {
        g->setFillColor(c);
        for (std::size_t i = 0; i < values->size(); ++i) {
            const Rect bar{r.minX() + static_cast<double>(i + 1) * step - 1, r.minY(), 2, r.size.height * (*values)[i]};
            // A bar of height zero is skipped, as its casing, grown by 1 on each side, would still
            // show as a small box.
            if (bar.size.height > 0) g->fillPath(BezierPath::withRoundedRect(casing ? bar.insetBy(-1, -1) : bar, 2, 2));
        }
    });
    const std::size_t middle = values->size() / 2;
    if (middle < values->size() && (*values)[middle] > 0) {
        const double x = r.minX() + static_cast<double>(middle + 1) * step - 1, top = r.minY() + r.size.height * (*values)[middle];
        platform::InkMarks::note(g->painter(), QRectF(x - 2, top - 6, 6, 6), platform::InkRole::glyph, "pressure curve's bar");
    }
    g->restoreGraphicsState();
}

void GraphMapView::draw(const Rect& dirtyRect) {
    PressureMapView::draw(dirtyRect);
    drawValues();
}

void GraphMapView::mouseDown(UIEvent& event) {
    // Presses in a window that is not key leave the values alone.
    if (!window() || !window()->isKeyWindow()) return;
    setValue(event);
    mapDidChange();
    setNeedsDisplay();
}

void GraphMapView::mouseDragged(UIEvent& event) {
    if (!window() || !window()->isKeyWindow()) return;
    setValue(event);
    mapDidChange();
    setNeedsDisplay();
    saveMap();
}

}  // namespace nw
