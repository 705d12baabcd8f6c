/*
 * Provides the steps a vanishing-point tool is assembled from: state and hit tests, the collision
 * rule, the stages of a locked stroke, and drawing. A stroke passes through strokeStart,
 * strokeDrag, strokeEnd and finishStroke in that order, with the tracker's state telling held from
 * locked and view.perspectiveVector carrying the chosen direction. Each stage has two modes: if
 * synthetic events are allowed, the real press is withheld and posted later, otherwise it goes out
 * at once with zero pressure. Both modes must agree across all stages, or a press would be lost or
 * doubled.
 */
#include "overlay/VanishingPointRules.h"

#include <cmath>
#include <numbers>
#include <string>

#include "overlay/GuideRules.h"
#include "overlay/OverlayView.h"
#include "overlay/PreciseAngles.h"
#include "overlay/VanishingPointState.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/input/EventSystem.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"
#include "settings/SettingsStore.h"
#include "settings/ToolTypes.h"

namespace nw::vanishing {

using platform::Event;
using platform::EventType;
using State = RulerPoint::State;

// Gives degrees, which is why drawEdgeHandle converts before rotating. The vector is normalised
// first, so only its direction counts; callers should rule out a zero vector, as setDirection
// does.
double directionOf(Point v) { return preciseAngleOf(guides::unit(v)); }

// State and theta change together, so an Enabled angle set here always has a value. (3, 4) has
// length 5 and is enabled; (0, 0) has no direction and becomes None.
void setDirection(Angle& angle, Point d) {
    const bool usable = guides::length(d) > 1e-9;
    angle.state = usable ? GridRulersAngleState::Enabled : GridRulersAngleState::None;
    angle.theta = usable ? std::optional<double>(directionOf(d)) : std::nullopt;
}

Point lockDirection(double theta) { return guides::unit(preciseAngleVector(theta)); }

bool isSettled(const std::shared_ptr<RulerPoint>& point) { return guides::hasState(point, State::Locked, State::Detected); }

bool isMoving(const std::shared_ptr<RulerPoint>& point) {
    return guides::hasState(point, State::RepositionHover, State::RepositionDrag);
}

// Out-of-range indices never reach past the array: with two points anything but 0 means the
// second, with three anything but 0 or 1 means the third, so 7 and -1 both give the last. The
// result may be null if that point has not been placed.
std::shared_ptr<RulerPoint> addressedPoint(const VanishingPointState& g, PerspectiveToolType tool, int index) {
    switch (tool) {
    case PerspectiveToolType::PreciseAngles: return nullptr;
    case PerspectiveToolType::OnePoint: return g.onePointVanishingPoint;
    case PerspectiveToolType::TwoPoint: return g.twoPointVanishingPoints[index == 0 ? 0 : 1];
    case PerspectiveToolType::ThreePoint: return g.threePointVanishingPoints[index == 0 ? 0 : index == 1 ? 1 : 2];
    case PerspectiveToolType::FourPoint: return g.fourPointPerspectivePoints[index == 0 ? 0 : index == 1 ? 1 : 2];
    }
    return nullptr;
}

bool hits(Point p, const std::shared_ptr<RulerPoint>& point) { return point && guides::inGrabSquare(p, point->position); }

bool shiftKeyDown(const platform::EventSystem& keys) {
    return keys.isKeyDown(platform::KeyCode::Shift) || keys.isKeyDown(platform::KeyCode::RightShift);
}

// Without a modifier the point goes to the pen; with one it moves relative to itself and the pen
// position is ignored. From (100, 100) with a delta of (3, 0), Shift gives (106, 100) and Command
// (112, 100). Shift wins if both are held.
Point movedPosition(Point position, Point pen, platform::EventFlags flags, Point delta) {
    if (flags & platform::EventFlag::Shift) return position + delta * 2.0;
    if (flags & platform::EventFlag::Command) return position + delta * 4.0;
    return pen;
}

// The first overlapping candidate is only remembered and the point stays put; further overlapping
// ones set it to that remembered position, where it holds. The first candidate clear of the other
// point ends the collision and is taken directly, so the point can pass to the far side.
void collisionStep(RulerPoint& point, Point candidate, const RulerPoint& other) {
    if (!guides::grabSquaresOverlap(candidate, other.position)) {
        point.isColliding = false;
        point.position = candidate;
    } else if (!point.isColliding) {
        point.prevPosition = candidate;
        point.isColliding = true;
    } else {
        point.position = point.prevPosition;
    }
}

// Once retyped, the event no longer counts as a press, drag or release for whatever reads its type
// next.
void turnIntoMouseMoved(Event& event) { event.setType(EventType::MouseMoved); }

void postPress(const OverlayView& view, Point viewPoint) {
    guides::postSyntheticPress(view, viewPoint);
}

// In synthetic mode the press is held back here, and fixStroke or finishStroke posts it once the
// outcome is known.
void strokeStart(const OverlayView& view, Event& event) {
    if (guides::allowSyntheticMouseEvents(view)) return turnIntoMouseMoved(event);
    event.setType(EventType::LeftMouseDown);
    guides::zeroPressure(event);
}

// Pins the drag to the start with zero pressure, so the pen's wandering before a direction is
// chosen does not show in the event.
void holdStroke(const OverlayView& view, Event& event, Point start) {
    if (guides::allowSyntheticMouseEvents(view)) return turnIntoMouseMoved(event);
    event.setType(EventType::LeftMouseDragged);
    guides::writeLocation(view, event, start);
    guides::zeroPressure(event);
}

// Posts the press that strokeStart withheld, then puts this drag on the start as well, so the
// stroke begins exactly there and not where the pen left the hold radius.
void fixStroke(OverlayView& view, Event& event, Point start, double theta) {
    view.perspectiveVector = lockDirection(theta);
    if (guides::allowSyntheticMouseEvents(view)) postPress(view, start);
    event.setType(EventType::LeftMouseDragged);
    guides::writeLocation(view, event, start);
}

// RepositionHover means the pen is still within the hold radius, DrawingStart that the choice of
// direction has been made. It is made once per stroke, so later bends of the pen cannot switch to
// another direction.
void strokeDrag(OverlayView& view, Event& event, RulerPoint* tracker, const AngleList& directions, Point p) {
    if (!tracker) return;
    if (tracker->state == State::RepositionHover) {
        if (!view.rulerMouseStart) return;
        const Point start = *view.rulerMouseStart;
        tracker->position = p;
        if (guides::distance(p, start) <= kHoldRadius) return holdStroke(view, event, start);
        guides::setState(tracker, State::DrawingStart);
        const auto theta = nearestPreciseAngle(start, p, directions);
        if (!theta) return holdStroke(view, event, start);
        fixStroke(view, event, start, *theta);
    } else if (tracker->state == State::DrawingStart) {
        const auto locked = PreciseAngles::lockedPoint(view, p);
        if (!locked) return;
        // Keeps the pen's own position, while the event receives the locked one.
        view.lastUserMouseDragLocation = p;
        event.setType(EventType::LeftMouseDragged);
        guides::writeLocation(view, event, *locked);
    }
}

// Travel of at least kTapDistance is a drag and locks the point; less is a tap and leaves it
// picked up, to follow the pointer without a button. If the travel is unknown, neither the point
// nor the event changes.
void endPointDrag(const OverlayView& view, Event& event, RulerPoint& point) {
    const Point location = event.location();
    const auto travel = guides::distanceFromPenDown(view, location);
    if (!travel) return;
    const bool moved = *travel >= guides::kTapDistance;
    guides::setState(&point, moved ? State::Locked : State::RepositionHover);
    event.setType(moved ? EventType::MouseMoved : EventType::LeftMouseUp);
    event.setLocation(location);
}

// Returns true for a click, false for a stroke, and none if there is nothing to finish. Travel of
// exactly kTapDistance counts as a stroke, matching endPointDrag.
std::optional<bool> strokeEnd(const OverlayView& view, const Event& event, RulerPoint* tracker, Point p) {
    if (!tracker) return std::nullopt;
    if (tracker->state == State::DrawingStart) {
        // The tracker is made ready for the next stroke before the travel is checked, so it does
        // not stay in DrawingStart when the travel is unknown.
        guides::setState(tracker, State::RepositionHover);
        tracker->position = p;
    }
    if (tracker->state != State::RepositionHover) return std::nullopt;
    const auto travel = guides::distanceFromPenDown(view, event.location());
    if (!travel) return std::nullopt;
    return *travel < guides::kTapDistance;
}

void finishStroke(OverlayView& view, Event& event, Point p, bool asClick) {
    if (asClick) {
        // The pen never went far enough to have the withheld press posted, so it is posted now;
        // the release below then completes the click.
        if (guides::allowSyntheticMouseEvents(view)) postPress(view, p);
        event.setType(EventType::LeftMouseUp);
        guides::writeLocation(view, event, p);
        return;
    }
    const auto locked = PreciseAngles::lockedPoint(view, p);
    if (!locked) return;
    event.setType(EventType::LeftMouseUp);
    guides::writeLocation(view, event, *locked);
    // Cleared only after the release point has been computed, so the end of the stroke still lies
    // on its line.
    view.perspectiveVector.reset();
}

// ---- drawing ------------------------------------------------------------------------------------

bool showsRays(const std::shared_ptr<RulerPoint>& point) {
    // Wider than isMoving: points still being placed or calculated count too.
    return point && (point->state == State::RepositionHover || point->state == State::RepositionDrag ||
                     point->state == State::Initialising || point->state == State::Calculating);
}

std::int64_t rayCount(const OverlayView& view) {
    const auto& defaults = view.settings().defaults();
    const std::int64_t stored =
        defaults.objectForKey("perspectiveRayAmount") ? defaults.integerForKey("perspectiveRayAmount") : 0;
    // Nothing usable stored yet (a fresh profile before its first save, or the 0 an earlier version
    // stored): the settings' count, which is what the ray pickers show.
    const std::int64_t wanted = stored >= 1 ? stored : view.settings().perspectiveRayAmount();
    // A hand-edited count above the largest the pickers offer would have every refresh build that
    // many rays and the window cut around them; draw the largest offered instead.
    constexpr std::int64_t largest = rayCountId(allRayCounts.back());
    if (wanted <= largest) return wanted;
    // Drawing asks for the count on every refresh, so the same excessive value is reported once in
    // a row, not each time. The variable is shared by all views.
    static std::int64_t lastReported = 0;
    if (wanted != lastReported) {
        lastReported = wanted;
        platform::Log::error("[Overlay] perspectiveRayAmount " + std::to_string(wanted) + " liegt über " +
                             std::to_string(largest) + ", es werden " + std::to_string(largest) + " Strahlen gezeichnet");
    }
    return largest;
}

bool showsHelperLines(const OverlayView& view) { return view.settings().defaults().boolForKey("showHelperLines"); }

// firstRayAngle is in radians and turns the whole fan. The count can still be zero or negative if
// the settings supply such a value, hence the check before dividing by n.
void drawRays(OverlayView& view, const RulerPoint& point, double alpha, double firstRayAngle) {
    auto* context = platform::GraphicsContext::current();
    const std::int64_t n = rayCount(view);
    if (!context || n <= 0) return;
    const Point from = point.position;
    const double length = 4 * guides::activeScreenSize(view).width;
    platform::BezierPath rays;
    for (std::int64_t i = 0; i < n; ++i) {
        // Angle 0 points along +y because sine feeds x and cosine y: with n = 4 and no initial
        // turn the rays run to (0, 1), (1, 0), (0, -1) and (-1, 0).
        const double a = static_cast<double>(i) * 2 * std::numbers::pi / static_cast<double>(n) + firstRayAngle;
        rays.moveTo(from);
        rays.lineTo(from + Point(std::sin(a), std::cos(a)) * length);
    }
    const bool moving = point.state == State::RepositionHover || point.state == State::RepositionDrag;
    context->setLineWidth(0.5);
    // Helper lines dim the rays of a resting point to 0.2, whatever alpha the caller passed. A
    // point in Initialising does not count as moving here and is dimmed as well.
    context->setStrokeColor(view.indicatorFillColor.withAlphaComponent(!moving && showsHelperLines(view) ? 0.2 : alpha));
    context->strokePath(rays);
}

// d keeps its full length, so the reach grows with the gap: points 200 apart on a screen 1000 wide
// give 400000 to either side of a. Coinciding points leave a line of no length.
void drawLineThrough(OverlayView& view, const std::shared_ptr<RulerPoint>& a, const std::shared_ptr<RulerPoint>& b) {
    auto* context = platform::GraphicsContext::current();
    if (!context || !a || !b) return;
    const Point d = b->position - a->position;
    const double w = guides::activeScreenSize(view).width;
    platform::BezierPath line;
    line.moveTo(a->position - d * (2 * w));
    line.lineTo(a->position + d * (2 * w));
    context->setLineWidth(0.25);
    context->setStrokeColor(view.indicatorFillColor.withAlphaComponent(0.5));
    context->strokePath(line);
}

void drawEdgeHandle(OverlayView& view, const std::shared_ptr<RulerPoint>& handle) {
    auto* context = platform::GraphicsContext::current();
    if (!context || !handle) return;
    // An isosceles triangle, base (-8, -8) to (8, -8), tip (0, 8), corners rounded.
    platform::BezierPath shape;
    shape.moveTo({-8, -8});
    shape.appendArcFromPoint({8, -8}, {0, 8}, 4);
    shape.appendArcFromPoint({0, 8}, {-8, -8}, 2);
    shape.appendArcFromPoint({-8, -8}, {8, -8}, 4);
    // Turned so that the tip lies 8 pt ahead of the handle along its direction.
    const double theta = directionOf(handle->direction) * std::numbers::pi / 180;
    // The mirroring reverses the sense of the turn. The translation must come last; placed
    // earlier, the handle's position would itself be turned and mirrored.
    const auto place = platform::AffineTransform::rotation(theta)
                           .concatenating(platform::AffineTransform::scale(-1, 1))
                           .concatenating(platform::AffineTransform::translation(handle->position.x, handle->position.y));
    shape.transform(place);
    // The floor keeps a faded handle visible: 0.1 times an indicator alpha of 0.5 would be 0.05
    // and is raised to 0.1.
    context->setFillColor(
        view.indicatorFillColor.withAlphaComponent(std::max(handle->alpha * view.indicatorColor.alphaComponent(), 0.1)));
    context->fillPath(shape);
}

}  // namespace nw::vanishing
