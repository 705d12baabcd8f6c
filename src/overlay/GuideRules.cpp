/*
 * Holds the shared arithmetic and event handling that the ruler and perspective tools call while a
 * pen stroke runs. What outlasts a call lives in the caller's point, in the view's per-stroke
 * cache or in one process-wide press counter. A made-up press goes from view to global coordinates
 * and out through the overlay's tap, and callers notice it by comparing the counter at two
 * moments. Each function that writes a location checks first that it is finite, so a degenerate
 * projection cannot reach an event.
 */
#include "overlay/GuideRules.h"

#include <algorithm>
#include <cstddef>

#include "overlay/OverlayView.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Screen.h"
#include "settings/SettingsArchiving.h"
#include "settings/SettingsStore.h"

namespace nw::guides {

using platform::Event;
using platform::EventField;
using platform::EventType;

namespace {
// Grows for the life of the process and is never reset, so only the difference between two
// readings means anything.
std::uint64_t syntheticPresses = 0;
// A mouse area larger than this many points is left out (a path far longer than a screen).
constexpr std::size_t kMostMouseAreaPoints = std::size_t(1) << 24;
}  // namespace

// Works in two passes: the first marks the pixels near the path in a byte grid, the second asks
// `takes` about the marked ones alone and joins neighbours into runs. Results are added to `out`;
// what it already holds stays.
void appendMouseArea(const std::vector<Point>& path, double reach, const platform::Rect& within, double scale,
                     const std::function<bool(Point)>& takes, std::vector<platform::Rect>& out) {
    // Written as a negation so that NaN, which fails every ordered comparison, is turned away too.
    if (!(reach >= 0) || !std::isfinite(reach)) return;
    if (!(scale >= 1) || !std::isfinite(scale)) scale = 1;
    // The box starts inside out, so the first point within the limits sets both of its ends.
    double minX = within.maxX(), maxX = within.minX(), minY = within.maxY(), maxY = within.minY();
    for (const Point& p : path) {
        // One bad point drops the whole path, as its coordinates could not be cast to int below.
        if (!isFinite(p)) return;
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    // The pointer's points are the pixels' i / scale; the work below counts in pixels.
    const int x0 = int(std::max(std::ceil((minX - reach) * scale), std::ceil(within.minX() * scale)));
    // Rounding inwards keeps only pixels whose points lie in range. At scale 2, a lone point at x
    // = 10.3 with reach 8 gives pixels 5 to 36, the points 2.5 to 18, if `within` is wider.
    const int x1 = int(std::min(std::floor((maxX + reach) * scale), std::floor(within.maxX() * scale)));
    const int y0 = int(std::max(std::ceil((minY - reach) * scale), std::ceil(within.minY() * scale)));
    const int y1 = int(std::min(std::floor((maxY + reach) * scale), std::floor(within.maxY() * scale)));
    if (x1 < x0 || y1 < y0) return;
    const std::size_t w = std::size_t(x1 - x0 + 1), h = std::size_t(y1 - y0 + 1);
    // The grid takes one byte per pixel, so 4096 x 4096 pixels just pass. Anything larger adds no
    // area at all, not a part of one.
    if (w * h > kMostMouseAreaPoints) return;
    // The points near the path (the path walked in steps of at most one pixel), then the test.
    std::vector<std::uint8_t> near(w * h, 0);
    // A column's pixels are adjacent bytes, so each column of the square is a single fill.
    const auto mark = [&](Point c) {
        const int ax = std::max(x0, int(std::ceil((c.x - reach) * scale))), bx = std::min(x1, int(std::floor((c.x + reach) * scale)));
        const int ay = std::max(y0, int(std::ceil((c.y - reach) * scale))), by = std::min(y1, int(std::floor((c.y + reach) * scale)));
        for (int x = ax; x <= bx; ++x)
            std::fill_n(near.begin() + std::ptrdiff_t(std::size_t(x - x0) * h + std::size_t(ay - y0)), std::max(0, by - ay + 1),
                        std::uint8_t(1));
    };
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (i == 0) {
            mark(path[0]);
            continue;
        }
        const Point a = path[i - 1], d = path[i] - a;
        // A segment 3 points long at scale 2 takes 6 steps of half a point. At least one step
        // keeps coincident points from dividing by zero.
        const int steps = std::max(1, int(std::ceil(length(d) * scale)));
        for (int k = 1; k <= steps; ++k) mark(a + d * (double(k) / steps));
    }
    const double pixel = 1 / scale;
    for (int x = x0; x <= x1; ++x) {
        const std::uint8_t* column = near.data() + std::size_t(x - x0) * h;
        bool inRun = false;
        int runStart = 0;
        // Goes one row past the end so that a run touching the last row is closed as well; `y <=
        // y1` is tested first, so the column is not read there. At scale 2, rows 4 to 7 become a
        // rectangle from 2 with height 2.
        for (int y = y0; y <= y1 + 1; ++y) {
            const bool taken = y <= y1 && column[y - y0] && takes(Point(x / scale, y / scale));
            if (taken && !inRun) runStart = y;
            // The run's points from its first up to its last, and none beyond.
            if (!taken && inRun) out.push_back({x / scale, runStart / scale, pixel, (y - runStart) / scale});
            inRun = taken;
        }
    }
}

std::optional<platform::Rect> areaBetween(double x0, double x1, double y0, double y1) {
    if (!(x1 > x0) || !(y1 > y0) || !std::isfinite(x1 - x0) || !std::isfinite(y1 - y0)) return std::nullopt;
    // The difference is rounded, so adding it back to x0 can land just short of x1. The size then
    // grows by one representable number at a time until it reaches.
    platform::Rect a{x0, y0, x1 - x0, y1 - y0};
    while (a.maxX() < x1) a.size.width = std::nextafter(a.size.width, INFINITY);
    while (a.maxY() < y1) a.size.height = std::nextafter(a.size.height, INFINITY);
    return a;
}

double pointerScale(const OverlayView& view) {
    const auto& screen = view.activeScreen();
    const double scale = screen ? screen->backingScaleFactor() : 1;
    return scale >= 1 && std::isfinite(scale) ? scale : 1;
}

std::shared_ptr<RulerPoint> makeRulerPoint(Point position, RulerPoint::State state) {
    auto point = std::make_shared<RulerPoint>();
    point->position = position;
    setState(point.get(), state);
    return point;
}

void setState(RulerPoint* point, RulerPoint::State s) {
    if (!point) return;
    point->state = s;
    point->updateAppearance();
}

void moveRulerPoint(RulerPoint& point, Point p, const RulerPoint& other) {
    if (grabSquaresOverlap(p, other.position)) {
        if (point.isColliding) {
            point.position = point.prevPosition;
        } else {
            point.prevPosition = p;
            point.isColliding = true;
        }
        return;
    }
    // Clearing the flag lets the next collision record a fresh position.
    point.isColliding = false;
    point.position = p - point.mouseOffset;
}

std::optional<Point> projectOntoRulerLine(Point p, const RulerPoint& point) {
    const Point d = point.direction;
    if (d.x == 0 && d.y == 0) return std::nullopt;
    const Point a = point.position;
    // A + d * ((p - A) . d) / |d|^2, multiplied before it is divided.
    const double along = dot(p - a, d);
    // The direction need not have unit length. From (0, 0) along (3, 4), the pen at (5, 0) gives
    // 15 / 25 and lands on (1.8, 2.4).
    const double lengthSquared = dot(d, d);
    return Point(a.x + d.x * along / lengthSquared, a.y + d.y * along / lengthSquared);
}

Point screenToView(const OverlayView& view, Point screenPoint) {
    const auto& screen = view.activeScreen();
    // Only the origin is subtracted: these locations already have y up, unlike event locations,
    // which need globalToView.
    return screen ? screenPoint - screen->frame().origin : screenPoint;
}

platform::Size activeScreenSize(const OverlayView& view) {
    const auto& screen = view.activeScreen();
    return screen ? screen->frame().size : view.bounds().size;
}

Point viewLocation(const OverlayView& view, const Event& event) { return view.globalToView(event.location()); }

bool writeLocation(const OverlayView& view, Event& event, Point viewPoint) {
    if (!isFinite(viewPoint)) return false;
    event.setLocation(view.viewToGlobal(viewPoint));
    return true;
}

void zeroPressure(Event& event) {
    event.setIntegerValue(EventField::TabletPressure, 0);
    event.setDoubleValue(EventField::MousePressure, 0.0);
}

bool allowSyntheticMouseEvents(const OverlayView& view) {
    auto& cached = view.allowSyntheticMouseEventsThisStroke;
    // The press handlers of the rulers and perspective tools empty this cache, so a setting
    // changed during a stroke counts from the next press.
    if (!cached) cached = view.settings().defaults().boolForKey("allowSyntheticMouseEvents");
    return *cached;
}

void postSyntheticPress(const OverlayView& view, Point viewPoint) {
    if (!isFinite(viewPoint)) return;
    if (view.applicationHoldsPress && view.applicationHoldsPress()) return;  // the stroke's press is open
    auto press = Event::mouseEvent(EventType::LeftMouseDown, view.viewToGlobal(viewPoint), platform::MouseButton::Left);
    if (!press) return;
    const auto subtype = view.cursorInputSyle == CursorInputStyle::Stylus ? platform::MouseSubtype::TabletPoint
                                                                          : platform::MouseSubtype::Default;
    press->setIntegerValue(EventField::MouseSubtype, static_cast<std::int64_t>(subtype));
    press->setIntegerValue(EventField::TabletPressure, 0);
    press->setIntegerValue(EventField::MousePressure, 0);
    ++syntheticPresses;
    if (view.eventTap) view.eventTap->post(*press);
}

std::uint64_t syntheticPressesPosted() { return syntheticPresses; }

// Expects global coordinates, where writeLocation takes a view point. A location that is not
// finite is skipped, but the type still changes.
void EventRewrite::operator()(EventType type, std::optional<Point> globalLocation) const {
    event_.setType(type);
    if (globalLocation && isFinite(*globalLocation)) event_.setLocation(*globalLocation);
}

std::optional<double> distanceFromPenDown(const OverlayView& view, Point global) {
    if (!view.lastUserMouseDownEvent) return std::nullopt;
    return distance(view.lastUserMouseDownEvent->location(), global);
}

std::optional<RulerPointList> storedRulerPoints(const platform::UserDefaults& defaults, const char* key) {
    const auto data = defaults.dataForKey(key);
    if (!data) return std::nullopt;
    return unarchiveSetting<RulerPointList>(*data);
}

void storeRulerPoints(platform::UserDefaults& defaults, const char* key, const std::optional<RulerPointList>& points) {
    // An empty list is still a value and is archived; only a missing one removes the key.
    if (points)
        defaults.set(key, archiveSetting(*points));
    else
        defaults.removeObjectForKey(key);
}

}  // namespace nw::guides
