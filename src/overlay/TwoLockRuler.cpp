/*
 * Places a ruler by its two ends, lets the user move one end or the whole ruler, and keeps strokes
 * parallel to it. The states of the two ends decide what a pen event means: hover creates and
 * carries ends, mouseDown grabs or starts a stroke, mouseDragged moves or snaps, and mouseUp
 * settles the states. Two directions are kept: the member set by fix, which rules strokes, and the
 * one in the first end, which follows the ends while they move and serves the drawing. After a
 * change of the ends, fix has to run before strokes can follow the new line.
 */
#include "overlay/TwoLockRuler.h"

#include <cmath>

#include "overlay/GuideRules.h"
#include "overlay/OverlayView.h"
#include "platform/UserDefaults.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "settings/GeometryHelpers.h"
#include "settings/SettingsStore.h"

namespace nw {

using platform::Event;
using platform::EventType;
using platform::Point;
using platform::Rect;
using State = RulerPoint::State;

namespace {

// Points already stored are found under this key, so changing it would lose them.
constexpr const char* kTwoLockStoreKey = "twoLockRulerPoints";
// Tolerance of the ruler-line test (points of |pA| + |pB| - |AB|).
constexpr double kLineTolerance = 0.008;
// Same measure as above, but for grabbing the ruler. With a middle third 100 long it reaches about
// 3.2 points to each side at the centre.
constexpr double kMiddleTolerance = 0.2;

// The unit vector, or (0, 0) when it has none (coincident points).
Point unitOrZero(Point v) {
    // Coincident ends give (0, 0) instead of NaN, which would spread into positions and drawing.
    const double l = guides::length(v);
    return l > 0 && std::isfinite(l) ? Point(v.x / l, v.y / l) : Point();
}

}  // namespace

// ---- state, persistence ------------------------------------------------------------------------

void TwoLockRuler::clear() {
    // Only the ruler in memory goes; the stored points stay until the next save.
    ends = {};
    handles = {};
    direction.reset();
}

void TwoLockRuler::save(OverlayView& view) const {
    auto& settings = view.settings();
    auto& defaults = settings.defaults();
    std::optional<RulerPointList> list;
    // The list has three entries, the last an empty point that restore ignores. With an end
    // missing, no list is handed on.
    if (ends[0] && ends[1]) list = RulerPointList{ends[0], ends[1], std::make_shared<RulerPoint>()};
    guides::storeRulerPoints(defaults, kTwoLockStoreKey, list);
    // The setting is read back from the store, so it holds what was really stored.
    settings.setTwoLockRulerPoints(guides::storedRulerPoints(defaults, kTwoLockStoreKey));
}

void TwoLockRuler::restore(OverlayView& view, const RulerPointList& points) {
    if (points.size() < 2 || !points[0] || !points[1]) return;
    // The ends share the list's points rather than copy them, so later moves change those same
    // objects. Both are locked whatever state they were stored in, since a ruler may be saved
    // while an end is still being carried.
    ends = {points[0], points[1]};
    guides::setState(ends[0], State::Locked);
    guides::setState(ends[1], State::Locked);
    fix(view);
    createHandles();
    setAllHandles(State::LockedHandler);
    view.requestToolRedraw();
}

void TwoLockRuler::fix(OverlayView&) {
    // Cleared first, so missing or coincident ends leave no direction; isOnLine, footOnLine and
    // snapped then refuse, and strokes run free.
    direction.reset();
    if (!ends[0] || !ends[1]) return;
    const Point u = unitOrZero(ends[1]->position - ends[0]->position);
    if (u.x != 0 || u.y != 0) direction = u;
}

void TwoLockRuler::createHandles() {
    if (!ends[0] || !ends[1]) return;
    // These positions are provisional: placeHandles moves both handles at once when the ruler is
    // steep.
    handles[1] = guides::makeRulerPoint(ends[1]->position + Point(0, kHandleOffset), State::LockedHandler);
    handles[0] = guides::makeRulerPoint(ends[0]->position + Point(0, kHandleOffset), State::LockedHandler);
    placeHandles();
}

void TwoLockRuler::placeHandles() {
    if (!ends[0]) return;
    if (!ends[1]) {
        if (handles[0]) handles[0]->position = ends[0]->position + Point(0, kHandleOffset);
        return;
    }
    const Point d = ends[1]->position - ends[0]->position;
    const Point u = unitOrZero(d);
    Point offset(0, kHandleOffset);
    // Straight above its end, a handle of a steep ruler would lie on or close to the line, so from
    // about 44 degrees it moves out at a right angle, on the side that points up. For d = (3, 4),
    // u is (0.6, 0.8) and the offset runs along (-0.8, 0.6); for d = (-3, 4) it runs along (0.8,
    // 0.6). Coincident ends have u = (0, 0) and keep the handle above.
    if (std::abs(u.y) > 0.7)  // steep: beside the ends, never below
        offset = d.x >= 0 ? Point(-u.y, u.x) * kHandleOffset : Point(u.y, -u.x) * kHandleOffset;
    for (int i = 0; i < 2; ++i)
        if (handles[i]) handles[i]->position = ends[i]->position + offset;
}

void TwoLockRuler::setAllHandles(State state) {
    for (auto& h : handles) guides::setState(h, state);
}

void TwoLockRuler::localRedraw(OverlayView& view) const {
    const double r = view.displayState == OverlayViewDisplayState::TwoLockedRulers ? 50 : view._circleRadius;
    const Point f = ends[0] ? ends[0]->position : Point();
    // The negative inset grows the area by 200 on each side. Without a first end the square lies
    // around the origin.
    view.requestToolRedraw(Rect{f.x - r, f.y - r, 2 * r, 2 * r}.unionWith(view.outerRect).insetBy(-200, -200));
}

// ---- the ruler line --------------------------------------------------------------------------------

bool TwoLockRuler::isOnLine(const OverlayView& view, Point p) const {
    if (!direction || !ends[0] || !ends[1]) return false;
    const double w = guides::activeScreenSize(view).width;
    // The segment is lengthened by two screen widths at both ends, so the ruler counts as a line
    // across the screen. The tolerance is on the sum of distances, so the reach depends on the
    // length: with a width of 1000 and ends 200 apart the segment is 4200 long and the strip
    // reaches about 4 points to each side at its middle.
    return isPointOnSegment(ends[0]->position - *direction * (2 * w), ends[1]->position + *direction * (2 * w),
                            kLineTolerance, p);
}

// Crosses the lengthened ruler with a perpendicular through p. For ends (0, 0) and (100, 0), width
// 1000 and p = (50, 3), a is (-2000, 0), s is (4100, 0), c is (50, -1997) and t is (0, 4000); tt
// is then 0.5 and the foot (50, 0).
std::optional<Point> TwoLockRuler::footOnLine(const OverlayView& view, Point p) const {
    if (!direction || !ends[0] || !ends[1]) return std::nullopt;
    const double w = guides::activeScreenSize(view).width;
    const Point d = *direction;
    const Point a = ends[0]->position - d * (2 * w);
    const Point s = ends[1]->position + d * (2 * w) - a;
    const Point n(-d.y, d.x);
    // The crossing segment runs from C = p - 2W N to p + 2W N; T is its end minus its start.
    const Point c = p - n * (2 * w);
    const Point t = (p + n * (2 * w)) - c;
    const double den = guides::cross(s, t);
    // Written as a negated test so that NaN is refused along with segments that are parallel or
    // have no length.
    if (!(std::abs(den) >= 0.0001)) return std::nullopt;
    const double tt = guides::cross(c - a, t) / den;
    const double v = guides::cross(c - a, s) / den;
    // tt runs along the ruler and v along the perpendicular; outside 0 to 1 the two segments do
    // not meet.
    if (!(tt > 0 && tt < 1 && v > 0 && v < 1)) return std::nullopt;
    return a + s * tt;
}

std::optional<Point> TwoLockRuler::snapped(const OverlayView& view, Point p, double magnet) const {
    if (!direction || !view.rulerMouseStart) return std::nullopt;
    const Point s = *view.rulerMouseStart, d = *direction;
    // The line runs through the stroke's start, not through the ruler, so a stroke begun elsewhere
    // stays parallel: with start (10, 20), direction (1, 0) and pen (50, 26), q is (50, 20). The
    // magnet then decides between q and the pen.
    const Point q = s + d * (guides::dot(p - s, d) / guides::length(d));
    return guides::magnetBlend(q, p, magnet);
}

// ---- hover ---------------------------------------------------------------------------------------

void TwoLockRuler::hover(OverlayView& view, Point screenPoint) {
    view.displayState = OverlayViewDisplayState::TwoLockedRulers;
    const Point p = guides::screenToView(view, screenPoint);
    auto& first = ends[0];
    auto& second = ends[1];
    auto followSecond = [&] {
        // Keeps the drawn line turning with the ends; the direction that rules strokes waits for
        // fix at the pen-up.
        first->direction = unitOrZero(second->position - first->position);
        setAllHandles(State::Hidden);
    };
    if (!first) {
        first = guides::makeRulerPoint(p, State::Initialising);
        handles[0] = guides::makeRulerPoint(p + Point(0, kHandleOffset), State::Hidden);
    } else if (first->state == State::Initialising) {
        first->position = p;
    } else if (first->state == State::Locked) {
        // The first end is down, so the next hover starts the second under the pen.
        if (!second) {
            second = guides::makeRulerPoint(p, State::Initialising);
            handles[1] = guides::makeRulerPoint(p + Point(0, kHandleOffset), State::Hidden);
        } else if (guides::hasState(second, State::Initialising, State::RepositionHover)) {
            guides::moveRulerPoint(*second, p, *first);
            followSecond();
        } else if (second->state == State::Locked) {
            // With both ends down, hover shows the handles again and marks the one under the pen.
            // This also brings them back after the second end has been placed, when mouseUp leaves
            // them hidden.
            for (auto& h : handles)
                if (h) guides::setState(h, guides::inGrabSquare(p, h->position) ? State::Detected : State::LockedHandler);
        }
    } else if (first->state == State::RepositionHover && second) {
        // Both ends are carried when the whole ruler was picked up. The second goes first, because
        // the first is then moved with the second as its reference.
        if (second->state == State::RepositionHover) second->position = p - second->mouseOffset;
        guides::moveRulerPoint(*first, p, *second);
        followSecond();
    }
    view.requestToolRedraw();
}

// True in the states where an end follows the hovering pen. mouseDown then uses a press at any
// place for the ruler and turns it into a move, instead of starting a stroke.
bool TwoLockRuler::awaitsAnyPress() const {
    const auto& [first, second] = ends;
    if (guides::hasState(first, State::Initialising, State::RepositionHover)) return true;
    const bool secondFollows = guides::hasState(second, State::Initialising, State::RepositionHover);
    return secondFollows && guides::hasState(first, State::Locked);
}

bool TwoLockRuler::onMiddleThird(Point p) const {
    // Both ends must exist. For ends (0, 0) and (300, 0) the tested piece runs from (100, 0) to
    // (200, 0), which leaves the outer thirds free for strokes.
    const Point d = ends[1]->position - ends[0]->position;
    return isPointOnSegment(ends[0]->position + d * (1.0 / 3), ends[1]->position - d * (1.0 / 3), kMiddleTolerance, p);
}

void TwoLockRuler::appendMiddleArea(const OverlayView& view, std::vector<Rect>& out) const {
    // The same conditions under which mouseDown tests the middle third; in other states there is
    // nothing to grab there.
    if (!guides::hasState(ends[0], State::Locked) || !guides::hasState(ends[1], State::Locked) || !handles[0] ||
        !handles[1])
        return;
    const Point first = ends[0]->position, second = ends[1]->position;
    const Rect within = view.bounds();
    const double scale = guides::pointerScale(view);
    // The rectangles are kept until an end, the bounds or the pointer scale changes. Anything new
    // that affects the area has to join this comparison, or old rectangles would be handed out.
    if (!middleArea_ || !(middleArea_->first == first) || !(middleArea_->second == second) ||
        !(middleArea_->within == within) || middleArea_->scale != scale) {
        const Point d = second - first;
        const Point a = first + d * (1.0 / 3), b = second - d * (1.0 / 3);
        // The points whose distances to both ends of the middle third exceed its length by less
        // than the tolerance: a thin ellipse, at most this far from the line.
        const double l = guides::length(b - a);
        // From the ellipse's axes: for l = 100, the root of 100.2² - 100² is about 6.3, and half
        // of that is 3.2. The call below adds one point of slack.
        const double halfWidth = std::sqrt(std::max(0.0, (l + kMiddleTolerance) * (l + kMiddleTolerance) - l * l)) / 2;
        MiddleArea area{first, second, within, scale, {}};
        guides::appendMouseArea({a, b}, halfWidth + 1, within, scale, [this](Point p) { return onMiddleThird(p); }, area.rects);
        middleArea_ = std::move(area);
    }
    // Appended, so what the caller has already collected stays in the list.
    out.insert(out.end(), middleArea_->rects.begin(), middleArea_->rects.end());
}

// ---- pen down -----------------------------------------------------------------------------------

void TwoLockRuler::mouseDown(OverlayView& view, Event& event) {
    auto& first = ends[0];
    auto& second = ends[1];
    if (!first) return;
    const Point p = guides::viewLocation(view, event);
    // The end is already in hand; this press only begins the click that puts it down, and mouseUp
    // settles it.
    if (guides::hasState(first, State::RepositionHover, State::RepositionDrag)) {
        event.setType(EventType::MouseMoved);
    } else if (first->state == State::Initialising) {
        first->position = p;
        placeHandles();
        setAllHandles(State::Hidden);
        localRedraw(view);
        event.setType(EventType::MouseMoved);
    } else if (first->state == State::Locked && second) {
        if (guides::hasState(second, State::RepositionHover, State::RepositionDrag)) {
            event.setType(EventType::MouseMoved);
        } else if (second->state == State::Initialising) {
            second->position = p - second->mouseOffset;
            placeHandles();
            setAllHandles(State::Hidden);
            save(view);
            event.setType(EventType::MouseMoved);
        } else if (second->state == State::Locked && handles[0] && handles[1]) {
            // Remembers where on the end the pen took hold, so that moves can keep that distance.
            auto grab = [&](const std::shared_ptr<RulerPoint>& end) {
                guides::setState(end, State::RepositionDrag);
                end->mouseOffset = p - end->position;
            };
            // Handles come before the middle third, and the first handle before the second, so on
            // a short ruler where the areas overlap an end is grabbed rather than the whole ruler.
            if (guides::inGrabSquare(p, handles[0]->position)) {
                grab(first);
                setAllHandles(State::Hidden);
                event.setType(EventType::MouseMoved);
            } else if (guides::inGrabSquare(p, handles[1]->position)) {
                grab(second);
                setAllHandles(State::Hidden);
                event.setType(EventType::MouseMoved);
            } else if (onMiddleThird(p)) {
                // Both ends in RepositionDrag mean that the whole ruler moves; mouseDragged and
                // mouseUp read it from the two states.
                grab(first);
                grab(second);
                setAllHandles(State::Hidden);
                event.setType(EventType::MouseMoved);
            } else {
                // A stroke: one that starts on the ruler line starts exactly on it.
                const auto foot = isOnLine(view, p) ? footOnLine(view, p) : std::nullopt;
                // snapped draws its parallel through this point, so with the foot as start the
                // stroke runs along the ruler itself.
                view.rulerMouseStart = foot.value_or(p);
                event.setType(EventType::LeftMouseDown);
                if (foot) guides::writeLocation(view, event, *foot);
                setAllHandles(State::LockedHandler);
            }
            localRedraw(view);
        }
    }
}

// ---- pen dragged --------------------------------------------------------------------------------

void TwoLockRuler::stretch(OverlayView&, bool withinTap, Point p) {
    // Lets one press and drag lay the whole ruler. The first drag beyond the tap distance creates
    // the second end; the next one locks the first end and drags the second. If the pen lifts in
    // between, mouseUp locks the first end and the second goes on following the hover.
    if (withinTap) return;
    if (ends[1]) {
        guides::setState(ends[0], State::Locked);
        guides::setState(ends[1], State::RepositionDrag);
        guides::moveRulerPoint(*ends[1], p, *ends[0]);
    } else {
        ends[1] = guides::makeRulerPoint(p, State::Initialising);
        handles[1] = guides::makeRulerPoint(p + Point(0, kHandleOffset), State::Hidden);
    }
}

void TwoLockRuler::mouseDragged(OverlayView& view, Event& event) {
    auto& first = ends[0];
    auto& second = ends[1];
    if (!first) return;
    const Point p = guides::viewLocation(view, event);
    if (first->state == State::Initialising) {
        if (view.lastUserMouseDownEvent)
            stretch(view, guides::distance(event.location(), view.lastUserMouseDownEvent->location()) < guides::kTapDistance,
                    p);
        setAllHandles(State::Hidden);
        view.requestToolRedraw();
    }
    // Tested again rather than as an else, because stretch may just have locked the first end; the
    // same drag then goes on to move the second.
    if (guides::hasState(first, State::RepositionHover, State::RepositionDrag)) {
        if (!second) {
            first->position = p - first->mouseOffset;
        } else {
            // The second end moves before the first, which uses it as its reference.
            if (second->state == State::RepositionDrag) second->position = p - second->mouseOffset;
            first->direction = unitOrZero(second->position - first->position);
            guides::moveRulerPoint(*first, p, *second);
        }
        setAllHandles(State::Hidden);
        view.requestToolRedraw();
    } else if (first->state == State::Locked && second) {
        if (second->state == State::Locked) {
            // A stroke: the pen is drawn to its parallel by the magnet setting. Without a
            // direction or a start the event keeps its place.
            if (const auto out = snapped(view, p, view.rulerMagnetValue)) guides::writeLocation(view, event, *out);
        } else if (second->state == State::RepositionHover || second->state == State::RepositionDrag ||
                   second->state == State::Initialising) {
            guides::moveRulerPoint(*second, p, *first);
            first->direction = unitOrZero(second->position - first->position);
            setAllHandles(State::Hidden);
            view.requestToolRedraw();
        }
    }
}

// ---- pen up -------------------------------------------------------------------------------------

void TwoLockRuler::resetPlacement(Point p) {
    ends[1] = nullptr;
    guides::setState(ends[0], State::Initialising);
    ends[0]->position = p;
    // An offset left from an earlier grab would shift the end away from the pen.
    ends[0]->mouseOffset = Point();
    if (handles[0]) {
        handles[0]->position = p + Point(0, kHandleOffset);
        guides::setState(handles[0], State::Hidden);
    }
}

void TwoLockRuler::mouseUp(OverlayView& view, std::int64_t clickState, const guides::EventRewrite& rewrite,
                           Point location) {
    auto& first = ends[0];
    auto& second = ends[1];
    const Point p = view.globalToView(location);
    const bool doubleClick = clickState == 2;
    const auto travel = guides::distanceFromPenDown(view, location);
    auto moved = [&] { rewrite(EventType::MouseMoved, location); };
    auto fixAndSave = [&] {
        // With one end there is no ruler yet, so the stored one is left alone.
        if (!second) return;
        fix(view);
        save(view);
    };

    if (!first) {
        // nothing
    } else if (first->state == State::Initialising) {
        // The first end is down; with no second end yet, the next hover creates it.
        guides::setState(first, State::Locked);
        first->position = p;
        placeHandles();
        setAllHandles(State::Hidden);
        moved();
    } else if (first->state == State::RepositionHover) {
        if (doubleClick) {
            resetPlacement(p);
        } else {
            guides::setState(first, State::Locked);
            // The second end is locked too if the whole ruler was being carried.
            if (guides::hasState(second, State::RepositionHover)) guides::setState(second, State::Locked);
            fixAndSave();
            placeHandles();
            setAllHandles(State::LockedHandler);
        }
        moved();
    } else if (first->state == State::RepositionDrag) {
        if (travel) {
            // A real drag puts the end down where the pen lifts. A mere tap leaves it in
            // RepositionHover, so it follows the hovering pen until the next click.
            const bool drag = *travel >= guides::kTapDistance;
            const State state = drag ? State::Locked : State::RepositionHover;
            guides::setState(first, state);
            first->position = p - first->mouseOffset;
            if (guides::hasState(second, State::RepositionDrag)) {
                // The whole ruler was grabbed, so both ends take the same state; otherwise one
                // would be carried while the other stayed behind.
                guides::setState(second, state);
                guides::moveRulerPoint(*second, p, *first);
            }
            fixAndSave();
            placeHandles();
            setAllHandles(drag ? State::LockedHandler : State::Hidden);
            moved();
        }
    } else if (first->state == State::Locked && second) {
        switch (second->state) {
        case State::Initialising:
            guides::setState(second, State::Locked);
            guides::moveRulerPoint(*second, p, *first);
            fixAndSave();
            placeHandles();
            // The handles stay hidden until the next hover shows them.
            setAllHandles(State::Hidden);
            moved();
            break;
        case State::RepositionHover:
            if (doubleClick) {
                // A double click gives up the ruler in hand and starts placing again with the
                // first end under the pen.
                resetPlacement(p);
            } else {
                guides::setState(second, State::Locked);
                guides::moveRulerPoint(*second, p, *first);
                fixAndSave();
                placeHandles();
                setAllHandles(State::LockedHandler);
            }
            moved();
            break;
        case State::RepositionDrag:
            if (travel) {
                const bool drag = *travel >= guides::kTapDistance;
                guides::setState(second, drag ? State::Locked : State::RepositionHover);
                guides::moveRulerPoint(*second, p, *first);
                fixAndSave();
                placeHandles();
                setAllHandles(drag ? State::LockedHandler : State::Hidden);
                moved();
            }
            break;
        case State::Locked:
            // The end of a stroke lands exactly on its parallel.
            if (const auto q = snapped(view, p, 1.0); q && guides::isFinite(*q))
                rewrite(EventType::LeftMouseUp, view.viewToGlobal(*q));
            setAllHandles(State::LockedHandler);
            break;
        default: break;
        }
    }
    view.requestToolRedraw();
}

// ---- drawing ------------------------------------------------------------------------------------

std::optional<Point> TwoLockRuler::startEdge(const OverlayView& view, Point from, Point to) const {
    const auto size = guides::activeScreenSize(view);
    const Point e = ends[0]->direction;
    // Starts two screen widths behind the given point, so the search comes from outside the
    // screen: from (200, 300) with direction (1, 0) and width 1000 it starts at (-1800, 300).
    // endEdge does the same from the other side.
    return nearestRectBorderIntersection(from - e * (2 * size.width), to, Rect{0, 0, size.width, size.height}, 0);
}

std::optional<Point> TwoLockRuler::endEdge(const OverlayView& view, Point from, Point to) const {
    const auto size = guides::activeScreenSize(view);
    const Point e = ends[0]->direction;
    return nearestRectBorderIntersection(from + e * (2 * size.width), to, Rect{0, 0, size.width, size.height}, 0);
}

void TwoLockRuler::drawParallel(OverlayView& view, Point offset, Point first, Point second) const {
    auto* context = platform::GraphicsContext::current();
    // Relies on draw having checked the context and both ends. The first end's direction must be
    // up to date, since both edge searches use it.
    const auto a = startEdge(view, first + offset, second + offset);
    const auto b = endEdge(view, second + offset, first + offset);
    if (!a || !b) return;
    platform::BezierPath path;
    path.moveTo(*a);
    path.lineTo(*b);
    path.moveTo(first + offset);
    path.lineTo(second + offset);
    context->setStrokeColor(view.indicatorFillColor.withAlphaComponent(0.5));
    context->setLineWidth(0.25);
    context->strokePath(path);
}

void TwoLockRuler::draw(OverlayView& view) const {
    auto* context = platform::GraphicsContext::current();
    if (!context) return;
    view.fillIndicatorCircle(ends[0]);
    view.fillIndicatorCircle(ends[1]);
    if (!ends[0] || !ends[1]) return;
    const Point first = ends[0]->position, second = ends[1]->position;
    // Bad coordinates would spoil the edge searches and the path, so only the circles are drawn
    // then.
    if (!guides::isFinite(first) || !guides::isFinite(second) || !guides::isFinite(ends[0]->direction)) return;
    const auto a = startEdge(view, first, second);
    const auto b = endEdge(view, second, first);
    if (!a || !b) return;

    platform::BezierPath line;
    line.moveTo(*a);
    line.lineTo(*b);
    context->setStrokeColor(view.indicatorFillColor.withAlphaComponent(0.5));
    context->setLineWidth(0.25);
    context->strokePath(line);

    const double alpha = view.indicatorColor.alphaComponent();
    platform::BezierPath ruler;
    ruler.moveTo(first);
    ruler.lineTo(second);
    context->setStrokeColor(view.indicatorFillColor.withAlphaComponent(alpha));
    // The ruler between the ends takes its opacity from indicatorColor, and at exactly 0.5 it is
    // drawn as thin as the long line.
    context->setLineWidth(alpha == 0.5 ? 0.25 : 0.5);
    context->strokePath(ruler);

    view.fillIndicatorCircleUnlessHidden(handles[0]);
    view.fillIndicatorCircleUnlessHidden(handles[1]);

    const bool moving = guides::hasState(ends[0], State::RepositionHover, State::RepositionDrag) ||
                        guides::hasState(ends[1], State::RepositionHover, State::RepositionDrag) ||
                        ends[1]->state == State::Initialising;
    if (!moving) return;
    const Point u = unitOrZero(second - first);
    // Set before the parallels, whose edge searches read it. The method is const, but this writes
    // to the shared point and lasts beyond the drawing.
    ends[0]->direction = u;
    const Point n(-u.y, u.x);
    // One parallel on each side per step: i = 2 lies two spacings away, to the left and to the
    // right of the ruler's direction.
    for (int i = 1; i <= kParallelsPerSide; ++i) {
        drawParallel(view, n * (kParallelSpacing * i), first, second);
        drawParallel(view, n * (-kParallelSpacing * i), first, second);
    }
}

}  // namespace nw
