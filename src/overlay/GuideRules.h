#pragma once
// The rules every guide tool follows when it moves a point or rewrites a pen event: the magnet
// blend, the 16 pt grab squares, the guarded move of a point, the projection onto a ruler line,
// holding a stroke back, the synthetic press, and the stored point lists. Geometry is in overlay
// view coordinates (origin bottom-left of the active screen, y up); event locations are global.
//
// A point that is not a finite number is never written into an event: the event keeps its
// location instead (coincident points or a zero direction can produce one).
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/Geometry.h"
#include "platform/input/Event.h"
#include "settings/RulerPoint.h"

namespace nw::platform {
class UserDefaults;
}

namespace nw {

class OverlayView;

namespace guides {

using platform::Point;

// A release less than this far from its press is a tap (points).
inline constexpr double kTapDistance = 6;
// Half the side of the square a point or handle is grabbed by.
inline constexpr double kGrabHalfSide = 8;

inline bool isFinite(Point p) { return std::isfinite(p.x) && std::isfinite(p.y); }
inline double length(Point v) { return std::hypot(v.x, v.y); }
inline double distance(Point a, Point b) { return length(a - b); }
inline double dot(Point a, Point b) { return a.x * b.x + a.y * b.y; }
inline double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
// v / |v|; not finite for a zero vector.
inline Point unit(Point v) {
    const double l = length(v);
    return {v.x / l, v.y / l};
}

// The snapped point q pulled towards the pen p by the magnet strength m: 1 gives q, 0 gives p.
inline Point magnetBlend(Point q, Point p, double magnet) { return q + (p - q) * (1 - magnet); }

// The 16 x 16 square centred on `centre` holds p (lower edges inside, upper edges outside).
inline bool inGrabSquare(Point p, Point centre) {
    return p.x >= centre.x - kGrabHalfSide && p.x < centre.x + kGrabHalfSide && p.y >= centre.y - kGrabHalfSide &&
           p.y < centre.y + kGrabHalfSide;
}
// The 16 x 16 squares centred on a and b overlap.
inline bool grabSquaresOverlap(Point a, Point b) {
    return std::abs(a.x - b.x) < 2 * kGrabHalfSide && std::abs(a.y - b.y) < 2 * kGrabHalfSide;
}

// A new point at `position` in `state`, its appearance set.
std::shared_ptr<RulerPoint> makeRulerPoint(Point position, RulerPoint::State state);
// state := s, then updateAppearance(); nothing for a missing point.
void setState(RulerPoint* point, RulerPoint::State s);
inline void setState(const std::shared_ptr<RulerPoint>& point, RulerPoint::State s) { setState(point.get(), s); }
inline bool hasState(const std::shared_ptr<RulerPoint>& point, RulerPoint::State s) {
    return point && point->state == s;
}
inline bool hasState(const std::shared_ptr<RulerPoint>& point, RulerPoint::State a, RulerPoint::State b) {
    return point && (point->state == a || point->state == b);
}

// Moves `point` to the pen p less its mouse offset unless p's square meets `other`'s: then the
// point stops for one event and afterwards sits where the collision began until the pen leaves.
void moveRulerPoint(RulerPoint& point, Point p, const RulerPoint& other);

// The orthogonal projection of p onto the line through the point's position along its
// direction; none for a zero direction.
std::optional<Point> projectOntoRulerLine(Point p, const RulerPoint& point);

// ---- pen events ----

// A pointer location of the global monitor (screen coordinates) in view coordinates.
Point screenToView(const OverlayView& view, Point screenPoint);
// The active screen's size (the view's when there is none).
platform::Size activeScreenSize(const OverlayView& view);

// The event's location in view coordinates.
Point viewLocation(const OverlayView& view, const platform::Event& event);
// Writes the view point into the event's location; false (event unchanged) when not finite.
bool writeLocation(const OverlayView& view, platform::Event& event, Point viewPoint);
// Held events carry no pressure (tablet pressure 0, mouse pressure 0.0).
void zeroPressure(platform::Event& event);
// The "allowSyntheticMouseEvents" setting, read from the user defaults once per stroke (the
// defaults take a lock; the pen path reads this on every drag).
bool allowSyntheticMouseEvents(const OverlayView& view);
// Posts a left-mouse-down at the view point through the overlay's tap, behind the event being
// handled: no pressure, subtype from the stroke's input style. Nothing without a tap, nor while the
// application holds a press of the stroke.
void postSyntheticPress(const OverlayView& view, Point viewPoint);
// How many presses postSyntheticPress has made in this process (the stroke state compares the
// count before and after a handler to learn that the application got a press).
std::uint64_t syntheticPressesPosted();

// What the pen-up handlers that take one use to rewrite the pen-up event: its type and, when a
// location (global coordinates) is given, its location.
class EventRewrite {
public:
    explicit EventRewrite(platform::Event& event) : event_(event) {}
    void operator()(platform::EventType type, std::optional<Point> globalLocation = std::nullopt) const;

private:
    platform::Event& event_;
};

// ---- where the overlay takes the mouse ----

// The window system reports the mouse at the points of its pixels, i / scale of view coordinates
// (whole points at a scale of 1, whole and half points at 2). Appends those within `reach` (on
// both axes) of the path, inside `within`, for which `takes` holds, as rectangles one pixel wide,
// one per run of points up a column (the rectangle (x, y0, 1 / scale, y1 - y0 + 1 / scale) holds
// the points (x, y0) ... (x, y1) and no other pixel's): the overlay's window then takes the mouse
// exactly where the tool takes a press.
void appendMouseArea(const std::vector<Point>& path, double reach, const platform::Rect& within, double scale,
                     const std::function<bool(Point)>& takes, std::vector<platform::Rect>& out);
// The area of the points x0 <= x < x1, y0 <= y < y1, as hit tests read them: the size's rounding
// never gives back a far end (the area's maximum edges are x1 and y1, else the first numbers past
// them). None when empty.
std::optional<platform::Rect> areaBetween(double x0, double x1, double y0, double y1);
// The pixels a point of the view's window (its active screen's; 1 without one).
double pointerScale(const OverlayView& view);

// Distance between the stroke's pen-down location and `global`; none without a pen-down.
std::optional<double> distanceFromPenDown(const OverlayView& view, Point global);

// ---- stored point lists ----

// The list archived under `key`; none when absent or unreadable.
std::optional<RulerPointList> storedRulerPoints(const platform::UserDefaults& defaults, const char* key);
// Archives the list under `key`, or removes the key for none.
void storeRulerPoints(platform::UserDefaults& defaults, const char* key, const std::optional<RulerPointList>& points);

}  // namespace guides
}  // namespace nw
