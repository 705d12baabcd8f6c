#include "overlay/GuideRules.h"

#include "overlay/OverlayView.h"
#include "platform/UserDefaults.h"
#include "settings/SettingsArchiving.h"
#include "settings/SettingsStore.h"

namespace nw::guides {

using platform::Event;
using platform::EventField;
using platform::EventType;

namespace {
std::uint64_t syntheticPresses = 0;
}  // namespace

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
    point.isColliding = false;
    point.position = p - point.mouseOffset;
}

std::optional<Point> projectOntoRulerLine(Point p, const RulerPoint& point) {
    const Point d = point.direction;
    if (d.x == 0 && d.y == 0) return std::nullopt;
    const Point a = point.position;
    // A + d * ((p - A) . d) / |d|^2, multiplied before it is divided.
    const double along = dot(p - a, d);
    const double lengthSquared = dot(d, d);
    return Point(a.x + d.x * along / lengthSquared, a.y + d.y * along / lengthSquared);
}

Point screenToView(const OverlayView& view, Point screenPoint) {
    const auto& screen = view.activeScreen();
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
    if (points)
        defaults.set(key, archiveSetting(*points));
    else
        defaults.removeObjectForKey(key);
}

}  // namespace nw::guides
