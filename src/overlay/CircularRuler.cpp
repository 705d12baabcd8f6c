/*
 * Places, reshapes and draws an ellipse guide, and bends a stroke onto an ellipse of the same
 * proportions. The guide is a centre and two axis points, A and B, held at right angles; axes,
 * radii, rotation and handles are derived from these three and must be refreshed after they move.
 * The pen methods branch on the states of the centre, then B, then A, which carry a gesture from
 * one call to the next. Events that edit the guide are retyped as mouse moves, while a stroke
 * keeps its down and up types. A stroke's radii are set at its press, before drags and the release
 * use them.
 */
#include "overlay/CircularRuler.h"

#include <cmath>
#include <numbers>

#include "overlay/GuideRules.h"
#include "overlay/OverlayView.h"
#include "overlay/PreciseAngles.h"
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

constexpr const char* kCircularStoreKey = "circularRulerPoints";
constexpr double kTwoPi = 2 * std::numbers::pi;

// The unit vector, or none for a zero or non-finite vector.
std::optional<Point> unitOf(Point v) {
    const Point u = guides::unit(v);
    if (!guides::isFinite(u)) return std::nullopt;
    return u;
}

struct EllipseFrame {
    double degrees;
    Rect rect;
};

}  // namespace

// ---- stored form ---------------------------------------------------------------------------------

std::optional<RulerPointList> CircularRuler::points() const {
    if (!center || !pointA || !pointB) return std::nullopt;
    // The order centre, A, B is part of the stored form: restore reads the entries back by index.
    return RulerPointList{center, pointA, pointB};
}

// The settings are given the list as read back from the defaults, not the live one, so both hold
// the same stored form. Until all three points exist, points() yields none and that is what gets
// stored.
void CircularRuler::save(OverlayView& view) const {
    auto& settings = view.settings();
    auto& defaults = settings.defaults();
    guides::storeRulerPoints(defaults, kCircularStoreKey, points());
    settings.setCircularRulerPoints(guides::storedRulerPoints(defaults, kCircularStoreKey));
}

// Nothing is saved here, so the stored list outlives the clearing.
void CircularRuler::clear() {
    center = pointA = pointB = handleA = handleB = nullptr;
    axisA = axisB = std::nullopt;
    rotation = radiusA = radiusB = std::nullopt;
}

void CircularRuler::restore(OverlayView& view, const RulerPointList& list) {
    // Lists from imported presets may be short: such a ruler is refused and the tool stays empty.
    if (list.size() < 3 || !list[0] || !list[1]) {
        clear();
        return;
    }
    center = list[0];
    pointA = list[1];
    pointB = list[2];
    guides::setState(center, State::Locked);
    guides::setState(pointA, State::Locked);
    guides::setState(pointB, State::Locked);
    // A list may hold a null third entry. B then starts on the centre as a placeholder, and
    // makeCircle moves it to A's distance, square to A.
    if (!pointB) {
        pointB = guides::makeRulerPoint(center->position, State::Locked);
        makeCircle(view, false);
    }
    createHandles();
    updateGeometry(view);
}

// ---- geometry --------------------------------------------------------------------------------------

void CircularRuler::updateGeometry(OverlayView& view) {
    // Recomputes everything derived from the three points and stores them. It belongs after any
    // move that changes the shape, because moveWithCenter, the align methods and ellipsePoint work
    // from these values and not from the positions.
    if (!center || !pointA || !pointB) return;
    const Point c = center->position;
    axisA = pointA->position - c;
    axisB = pointB->position - c;
    double r = signedAngleBetween(*axisA, Point(0, 1));
    // Folds a negative angle into the range 0 to 2 pi: -pi/2 becomes 3 pi/2.
    if (r < 0) r = kTwoPi - std::abs(r);
    rotation = r;
    radiusA = guides::distance(c, pointA->position);
    radiusB = guides::distance(c, pointB->position);
    save(view);
}

// Turns B square to A, at the remembered radiusB rather than at B's present distance, so a new
// radius must be set before the call. With the centre at (0, 0), A at (0, 10) and radiusB 20, the
// unit vector (0, 1) becomes (1, 0) and B lands on (20, 0).
void CircularRuler::alignPointB() {
    if (!center || !pointA || !pointB || !radiusB) return;
    const auto u = unitOf(pointA->position - center->position);
    if (!u) return;  // A on the centre: no direction to turn
    pointB->position = center->position + Point(u->y, -u->x) * *radiusB;
}

// The inverse turn of alignPointB, so the two never flip the guide over: B at (20, 0) with radiusA
// 10 puts A back on (0, 10). With B on the centre A stays where it is.
void CircularRuler::alignPointA() {
    if (!center || !pointA || !pointB || !radiusA) return;
    const auto v = unitOf(pointB->position - center->position);
    if (!v) return;
    pointA->position = center->position + Point(-v->y, v->x) * *radiusA;
}

// The chosen point keeps its place and the other is turned square to it at the same distance. Both
// radii are set first because the align methods read them; updateGeometry then derives everything
// again from the final positions.
void CircularRuler::makeCircle(OverlayView& view, bool throughB) {
    const auto& through = throughB ? pointB : pointA;
    if (!center || !through) return;
    const double r = guides::distance(center->position, through->position);
    radiusA = radiusB = r;
    if (throughB)
        alignPointA();
    else
        alignPointB();
    updateGeometry(view);
}

// Carries A and B along by their stored offsets, so the shape is kept. A pure shift changes no
// axis, radius or rotation, which is why saving is enough and updateGeometry is not needed. Does
// nothing before updateGeometry has set both axes.
void CircularRuler::moveWithCenter(OverlayView& view) {
    if (!center || !pointA || !pointB || !axisA || !axisB) return;
    pointA->position = center->position + *axisA;
    pointB->position = center->position + *axisB;
    save(view);
    updateHandles();
}

// Keeps a handle kHandleOffset beyond its axis point, on the ray from the centre. Once frozen, the
// handle keeps its direction even if the point crosses the centre; mouseUp lifts the freeze.
void CircularRuler::updateHandle(bool a) {
    const auto& point = a ? pointA : pointB;
    const auto& handle = a ? handleA : handleB;
    bool& frozen = a ? handleAFrozen : handleBFrozen;
    auto& frozenDirection = a ? handleAFrozenDirection : handleBFrozenDirection;
    if (!center || !point || !handle) return;
    if (frozen && frozenDirection) {
        handle->position = point->position + *frozenDirection * kHandleOffset;
    } else {
        const auto d = unitOf(point->position - center->position);
        // The point lies on the centre and gives no direction, so the handle and the mouse offset
        // stay as they were.
        if (!d) return;
        handle->position = point->position + *d * kHandleOffset;
        // Near the centre the direction would swing round: keep it until the pen lifts.
        if (guides::distance(center->position, point->position) < kHandleOffset) {
            frozen = true;
            frozenDirection = *d;
        }
    }
    // Drags and hovers place the point at the pen minus this offset. Refreshing it with the handle
    // keeps the pen on the handle while the axis turns; with the offset from the press the two
    // would drift apart.
    point->mouseOffset = handle->position - point->position;
}

void CircularRuler::updateHandles() {
    updateHandle(true);
    updateHandle(false);
}

void CircularRuler::createHandles() {
    if (!pointA || !pointB) return;
    // These positions are provisional: updateHandles moves each handle onto its axis at once,
    // unless its point lies on the centre and has no direction.
    handleA = guides::makeRulerPoint(pointA->position + Point(0, kHandleOffset), State::LockedHandler);
    handleB = guides::makeRulerPoint(pointB->position + Point(kHandleOffset, 0), State::LockedHandler);
    updateHandles();
}

void CircularRuler::setHandles(State state) {
    if (!handleA || !handleB) return;
    guides::setState(handleA, state);
    guides::setState(handleB, state);
}

void CircularRuler::snapAxis(bool b) {
    const auto& point = b ? pointB : pointA;
    if (center && point) OverlayView::snapToRightAngle(*point, *center);
}

// The point where the ray from the centre through p meets the ellipse with radius a along B's axis
// and b along A's, which is why callers pass the B radius first. It is not the nearest point of
// the ellipse. A p on the centre counts as angle 0 and still gives a point, but two zero radii
// give a non-finite one.
Point CircularRuler::ellipsePoint(Point p, double a, double b) const {
    const Point c = center ? center->position : Point();
    const Point d = p - c;
    float degrees = std::atan2(static_cast<float>(d.y), static_cast<float>(d.x)) * kDegreesPerRadian;
    // The angle ends up above 0 and at most 360; exactly 0 becomes 360, which is the same
    // direction.
    if (!(degrees > 0)) degrees += 360;
    double phi = degrees * std::numbers::pi / 180;
    if (rotation) {
        // Works in the ellipse's own frame, with B's axis as x. The subtraction can go below zero,
        // and the quadrant tests further down need an angle from 0 to 2 pi.
        phi -= *rotation;
        if (phi < 0) phi = kTwoPi - std::abs(phi);
    }
    // The tangent only knows the slope, so x and y come out as magnitudes and take their signs
    // from the quadrant. With a = 20, b = 10 and 45 degrees, t is 1 and both are 200 / sqrt(500),
    // about 8.94; at 135 degrees x becomes -8.94.
    const double t = std::tan(phi);
    // x = ab / sqrt(a^2 t^2 + b^2), y = ab / sqrt(b^2 / t^2 + a^2), each square formed on its own.
    double x = a * b / std::sqrt((a * a) * (t * t) + b * b);
    double y = a * b / std::sqrt((b * b) / (t * t) + a * a);
    if (phi > std::numbers::pi / 2 && phi < 3 * std::numbers::pi / 2) x = -x;
    if (phi > std::numbers::pi) y = -y;
    if (rotation) {
        // Turns the result from the ellipse's frame back into view directions.
        const double cs = std::cos(*rotation), sn = std::sin(*rotation);
        const double rx = x * cs - y * sn, ry = x * sn + y * cs;
        x = rx;
        y = ry;
    }
    return c + Point(x, y);
}

// Scales the guide about its centre until it passes through the pen-down, so the stroke runs on a
// concentric ellipse of the same proportions. If the guide is 12 from the centre in the pen's
// direction and the pen lands at 24, radii of 20 and 10 become 40 and 20.
void CircularRuler::beginStroke(OverlayView& view, Point s) {
    if (!center || !radiusA || !radiusB) return;
    const Point c = center->position;
    const Point e = ellipsePoint(s, *radiusB, *radiusA);
    const double ce = guides::distance(c, e), cs = guides::distance(c, s);
    strokeRadiusB = *radiusB / ce * cs;
    strokeRadiusA = *radiusA / ce * cs;
    save(view);
}

// Holds a Shift drag of the centre to a straight line along one of the guide's axes. The first
// call only records the start, a later one picks the axis nearest to the direction moved, and from
// then on the pen is projected onto that line.
Point CircularRuler::constrainedCenter(Point p) {
    if (!dragStart) {
        dragStart = p;
        return p;
    }
    const Point start = *dragStart;
    // The axis is chosen once and kept, so a wandering pen cannot make the centre jump from one
    // axis to the other.
    if (!dragDirection) {
        if (!axisA || !axisB) return p;
        AngleList axes;
        axes.push_back(std::make_shared<Angle>(GridRulersAngleState::Enabled, preciseAngleOf(*axisB)));
        axes.push_back(std::make_shared<Angle>(GridRulersAngleState::Enabled, preciseAngleOf(*axisA)));
        const auto theta = nearestPreciseAngle(start, p, axes);
        if (!theta) return p;
        const auto d = unitOf(preciseAngleVector(*theta));
        if (!d) return p;
        dragDirection = *d;
    }
    const Point d = *dragDirection;
    // Signed projection, so the centre can also move back past the start. From (0, 0) along (1,
    // 0), a pen at (30, 4) gives (30, 0).
    return start + d * (guides::dot(p - start, d) / guides::length(d));
}

// Lets one drag both place the centre and pull out the circle. The first drag beyond the tap
// distance creates A and B under the pen; the next locks the centre, after which mouseDragged
// handles the growing circle itself. Within the tap distance nothing is made, so a tap places only
// the centre.
void CircularRuler::buildDrag(OverlayView& view, bool nearPress, Point p) {
    if (nearPress) return;
    if (pointB) {
        guides::setState(center, State::Locked);
        guides::setState(pointB, State::Initialising);
        pointB->position = p - pointB->mouseOffset;
        updateGeometry(view);
        return;
    }
    pointB = guides::makeRulerPoint(p, State::Initialising);
    handleB = guides::makeRulerPoint(p + Point(kHandleOffset, 0), State::Hidden);
    pointA = guides::makeRulerPoint(p, State::Initialising);
    handleA = guides::makeRulerPoint(p + Point(0, kHandleOffset), State::Hidden);
}

// ---- hover ---------------------------------------------------------------------------------------

void CircularRuler::hover(OverlayView& view, Point screenPoint) {
    view.displayState = OverlayViewDisplayState::CircularRulers;
    const Point p = guides::screenToView(view, screenPoint);
    if (!center) {
        center = guides::makeRulerPoint(p, State::Initialising);
    } else if (center->state == State::Initialising) {
        center->position = p;
    } else if (center->state == State::RepositionHover) {
        // A tap on the centre has picked it up, and it follows the pen without a press until the
        // next release puts it down.
        center->position = p;
        moveWithCenter(view);
    } else if (center->state == State::Locked || center->state == State::Detected) {
        if (!pointA || !pointB) {
            pointA = guides::makeRulerPoint(p, State::Initialising);
            handleA = guides::makeRulerPoint(p + Point(0, kHandleOffset), State::Hidden);
            pointB = guides::makeRulerPoint(p, State::Initialising);
            handleB = guides::makeRulerPoint(p + Point(kHandleOffset, 0), State::Hidden);
        } else if (pointB->state == State::RepositionHover) {
            guides::moveRulerPoint(*pointB, p, *center);
            // Snap before aligning: A is turned from B's final direction, otherwise the axes would
            // not stay at right angles.
            snapAxis(true);
            alignPointA();
            updateGeometry(view);
            updateHandles();
            setHandles(State::Hidden);
        } else if (pointA->state == State::RepositionHover) {
            pointA->position = p - pointA->mouseOffset;
            snapAxis(false);
            alignPointB();
            updateGeometry(view);
            updateHandles();
            setHandles(State::Hidden);
        } else if (guides::hasState(pointB, State::RepositionDrag, State::Initialising) ||
                   pointA->state == State::RepositionDrag) {
            // being moved by the pen
        } else {
            // With the guide at rest, hovering only marks the grip under the pen.
            for (const auto& h : {handleB, handleA})
                if (h) guides::setState(h, guides::inGrabSquare(p, h->position) ? State::Detected : State::LockedHandler);
            guides::setState(center, guides::inGrabSquare(p, center->position) ? State::Detected : State::Locked);
        }
    }
    view.requestToolRedraw();
}

// True while something still follows the pen or waits to be placed, matching the branches of
// mouseDown that take a press without a grab test. At rest it is false, because a press away from
// the grips begins a stroke.
bool CircularRuler::awaitsAnyPress() const {
    if (guides::hasState(center, State::Initialising, State::RepositionHover)) return true;
    if (!center || !pointA || !pointB || !guides::hasState(center, State::Locked, State::Detected)) return false;
    return guides::hasState(pointB, State::Initialising, State::RepositionHover) ||
           (pointB->state == State::Locked && pointA->state == State::RepositionHover);
}

// ---- pen down -------------------------------------------------------------------------------------

void CircularRuler::mouseDown(OverlayView& view, Event& event) {
    if (!center) return;
    const Point p = guides::viewLocation(view, event);
    // A press that edits the guide is passed on as a plain move, so it does not count as the start
    // of a stroke.
    auto moved = [&] { event.setType(EventType::MouseMoved); };
    if (guides::hasState(center, State::RepositionHover, State::RepositionDrag)) {
        center->position = p;
        moveWithCenter(view);
        moved();
    } else if (center->state == State::Initialising) {
        center->position = p;
        moved();
    } else if ((center->state == State::Locked || center->state == State::Detected) && pointA && pointB) {
        if (guides::hasState(pointB, State::RepositionHover, State::RepositionDrag)) {
            moved();
        } else if (pointB->state == State::Locked) {
            if (guides::hasState(pointA, State::RepositionHover, State::RepositionDrag)) {
                moved();
            } else if (pointA->state == State::Locked && handleA && handleB) {
                // The tests run B's handle, A's handle, then the centre, so where the squares
                // overlap the earlier one wins.
                if (guides::inGrabSquare(p, handleB->position)) {
                    guides::setState(pointB, State::RepositionDrag);
                    // Remembers where the point was grabbed, so that it does not jump to the pen
                    // on the first drag.
                    pointB->mouseOffset = p - pointB->position;
                    // Only B is about to move. A's length is taken now so that alignPointA can
                    // turn A with B and keep that length.
                    radiusA = guides::distance(center->position, pointA->position);
                    moved();
                } else if (guides::inGrabSquare(p, handleA->position)) {
                    guides::setState(pointA, State::RepositionDrag);
                    pointA->mouseOffset = p - pointA->position;
                    radiusB = guides::distance(center->position, pointB->position);
                    moved();
                } else if (guides::inGrabSquare(p, center->position)) {
                    guides::setState(center, State::RepositionDrag);
                    moved();
                } else {
                    // A stroke: its pen-down lies on its own ellipse and passes unchanged.
                    beginStroke(view, p);
                    view.rulerMouseStart = p;
                    event.setType(EventType::LeftMouseDown);
                }
            }
        } else if (pointB->state == State::Initialising) {
            // The second press of the tap-by-tap way: the circle goes through this point, and a
            // drag from here can still resize it.
            pointB->position = p;
            makeCircle(view, true);
            updateGeometry(view);
            moved();
        }
    }
    view.requestToolRedraw();
}

// ---- pen dragged ---------------------------------------------------------------------------------

void CircularRuler::mouseDragged(OverlayView& view, Event& event, platform::EventFlags flags) {
    if (!center) return view.requestToolRedraw();
    const Point p = guides::viewLocation(view, event);
    const bool shift = (flags & platform::EventFlag::Shift) != 0;
    const bool space = view.isHoldingDownSpaceBar;
    if (guides::hasState(center, State::RepositionHover, State::RepositionDrag)) {
        if (shift) {
            center->position = constrainedCenter(p);
        } else {
            center->position = p;
            // Letting go of Shift forgets the line, so pressing it again starts a new one from
            // where the pen is then.
            dragStart = dragDirection = std::nullopt;
        }
        moveWithCenter(view);
        setHandles(State::Hidden);
    } else if (center->state == State::Initialising) {
        if (view.lastUserMouseDownEvent)
            buildDrag(view,
                      guides::distance(view.lastUserMouseDownEvent->location(), event.location()) < guides::kTapDistance,
                      p);
    } else if ((center->state == State::Locked || center->state == State::Detected) && pointA && pointB) {
        if (pointB->state == State::Initialising) {
            pointB->position = p - pointB->mouseOffset;
            // Equal radii keep the figure a circle while it is being pulled out; alignPointA then
            // places A at this new radius.
            radiusA = radiusB = guides::distance(center->position, pointB->position);
            if (space) {
                if (axisA && axisB) {
                    // Holding Space moves the whole figure instead of resizing it. The centre is
                    // found back from the dragged point by the last stored axis: with axisB (20,
                    // 0) and B at (50, 5), it goes to (30, 5).
                    center->position = pointB->position - *axisB;
                    pointA->position = center->position + *axisA;
                    pointB->position = center->position + *axisB;
                    updateGeometry(view);
                }
            } else {
                alignPointA();
                updateGeometry(view);
            }
        } else if (guides::hasState(pointB, State::RepositionHover, State::RepositionDrag) ||
                   guides::hasState(pointA, State::RepositionHover, State::RepositionDrag)) {
            // B is tested first, and whichever point moves keeps its place while the other follows
            // from it. mouseUp decides in the same order.
            const bool b = guides::hasState(pointB, State::RepositionHover, State::RepositionDrag);
            const auto& point = b ? pointB : pointA;
            const auto& axis = b ? axisB : axisA;
            point->position = p - point->mouseOffset;
            snapAxis(b);
            if (space) {
                if (axis) {
                    center->position = point->position - *axis;
                    moveWithCenter(view);
                }
            } else if (shift) {
                // This overwrites the other axis's radius too, so after Shift is let go in
                // mid-drag the guide goes on from the circle, not from its former proportions.
                makeCircle(view, b);
            } else if (b) {
                alignPointA();
            } else {
                alignPointB();
            }
            updateGeometry(view);
            // Must come after the points have their final positions, as it also sets the mouse
            // offset that the next drag subtracts.
            updateHandles();
            setHandles(State::Hidden);
        } else if (strokeRadiusA && strokeRadiusB) {
            // Reached with both axis points at rest, when the drag belongs to a stroke. The
            // ellipse is the one fixed by beginStroke, and the magnet value sets how the point on
            // it and the pen's own are blended.
            const Point e = ellipsePoint(p, *strokeRadiusB, *strokeRadiusA);
            guides::writeLocation(view, event, guides::magnetBlend(e, p, view.rulerMagnetValue));
        }
    }
    view.requestToolRedraw();
}

// ---- pen up ---------------------------------------------------------------------------------------

void CircularRuler::dropAxisPoint(OverlayView& view, bool b, Point p, bool shift) {
    const auto& point = b ? pointB : pointA;
    point->position = p - point->mouseOffset;
    if (shift) {
        makeCircle(view, b);
        updateHandles();
    }
    snapAxis(b);
    updateGeometry(view);
    updateHandles();
}

void CircularRuler::mouseUp(OverlayView& view, std::int64_t clickState, platform::EventFlags flags,
                            const guides::EventRewrite& rewrite, Point location) {
    // Cleared before anything else, even without a centre, so that the next gesture takes the
    // handles' directions from the axes again.
    handleAFrozen = handleBFrozen = false;
    handleAFrozenDirection = handleBFrozenDirection = std::nullopt;
    if (!center) return;
    const Point p = view.globalToView(location);
    const bool doubleClick = clickState == 2;
    const bool shift = (flags & platform::EventFlag::Shift) != 0;
    const auto travel = guides::distanceFromPenDown(view, location);
    auto moved = [&] { rewrite(EventType::MouseMoved, location); };

    if (center->state == State::RepositionHover) {
        dragStart = dragDirection = std::nullopt;
        // The first tap put the centre into its hover state, so the second release of a double
        // click arrives here. It starts the ruler over: the axis points go and the centre follows
        // the pen again.
        if (doubleClick) {
            guides::setState(center, State::Initialising);
            pointA = pointB = nullptr;
        } else {
            guides::setState(center, State::Locked);
            center->position = p;
            moveWithCenter(view);
            setHandles(State::LockedHandler);
        }
        moved();
        save(view);
    } else if (center->state == State::RepositionDrag) {
        dragStart = dragDirection = std::nullopt;
        if (travel) {
            const bool drag = *travel >= guides::kTapDistance;
            // A short press is a tap and picks the centre up to follow the hovering pen; a longer
            // one was a drag that has already moved it, so it is locked and the handles return.
            guides::setState(center, drag ? State::Locked : State::RepositionHover);
            setHandles(drag ? State::LockedHandler : State::Hidden);
            save(view);
            moved();
        }
    } else if (center->state == State::Initialising) {
        // Releasing the first press fixes the centre at the release point. The axis points are
        // still to be placed, so the handles stay hidden.
        guides::setState(center, State::Locked);
        center->position = p;
        setHandles(State::Hidden);
        moved();
    } else if ((center->state == State::Locked || center->state == State::Detected) && pointA && pointB) {
        // Which axis point the gesture moved: B first, then A.
        const bool bMoving = guides::hasState(pointB, State::RepositionHover, State::RepositionDrag);
        const bool aMoving = !bMoving && guides::hasState(pointA, State::RepositionHover, State::RepositionDrag);
        if (pointB->state == State::Initialising) {
            // The release that ends pulling out the circle: both points lock and the handles
            // appear for the first time.
            guides::setState(pointB, State::Locked);
            guides::setState(pointA, State::Locked);
            makeCircle(view, true);
            updateHandles();
            updateGeometry(view);
            setHandles(State::LockedHandler);
            moved();
        } else if (bMoving || aMoving) {
            const bool b = bMoving;
            const auto& point = b ? pointB : pointA;
            if (point->state == State::RepositionDrag) {
                if (travel) {
                    const bool drag = *travel >= guides::kTapDistance;
                    guides::setState(point, drag ? State::Locked : State::RepositionHover);
                    dropAxisPoint(view, b, p, shift);
                    setHandles(drag ? State::LockedHandler : State::Hidden);
                    moved();
                }
            } else if (doubleClick) {
                // A double click on a handle makes the guide a circle of that axis's radius: with
                // A at 10 and B at 20, double-clicking A's handle brings B in to 10.
                makeCircle(view, b);
                updateHandles();
                guides::setState(pointB, State::Locked);
                guides::setState(pointA, State::Locked);
                setHandles(State::LockedHandler);
                moved();
                save(view);
            } else {
                // A single click ends the hover that a tap began and drops the point here.
                guides::setState(point, State::Locked);
                dropAxisPoint(view, b, p, shift);
                setHandles(State::LockedHandler);
                moved();
                save(view);
            }
        } else if (pointB->state == State::Locked && pointA->state == State::Locked) {
            if (strokeRadiusA && strokeRadiusB) {
                const Point e = ellipsePoint(p, *strokeRadiusB, *strokeRadiusA);
                // Zero radii give no usable point; the release is then passed on without a new
                // location.
                if (guides::isFinite(e))
                    rewrite(EventType::LeftMouseUp, view.viewToGlobal(e));
                else
                    rewrite(EventType::LeftMouseUp);
            } else {
                rewrite(EventType::LeftMouseUp);
            }
        }
    }
    view.requestToolRedraw();
}

// ---- drawing --------------------------------------------------------------------------------------

void CircularRuler::draw(OverlayView& view) const {
    auto* context = platform::GraphicsContext::current();
    if (!context) return;
    view.fillIndicatorCircle(center);
    // Non-finite positions would spoil the path and its transform, so the ellipse is left out and
    // only the indicator circles remain.
    if (center && pointA && pointB && guides::isFinite(center->position) && guides::isFinite(pointA->position) &&
        guides::isFinite(pointB->position)) {
        const Point c = center->position;
        const Point toB = pointB->position - c;
        float degrees = std::atan2(static_cast<float>(toB.y), static_cast<float>(toB.x)) * kDegreesPerRadian;
        if (!(degrees > 0)) degrees += 360;
        // A collapsed or undefined radius is drawn as 1, which also keeps the ring proportions
        // below from dividing by zero.
        auto radius = [](double r) { return std::isnan(r) || r < 1 ? 1.0 : r; };
        const double rB = radius(guides::distance(c, pointB->position));
        const double rA = radius(guides::distance(c, pointA->position));
        // The ellipse is built around the origin with B's radius along x and A's along y, then
        // turned to B's direction, and only then moved to the centre. Moving it first would swing
        // it about the view's origin.
        const Rect frame{-rB, -rA, 2 * rB, 2 * rA};
        const auto place = platform::AffineTransform::rotation(degrees * std::numbers::pi / 180)
                               .concatenating(platform::AffineTransform::translation(c.x, c.y));

        auto ellipse = platform::BezierPath::withOval(frame);
        ellipse.transform(place);
        context->setLineWidth(0.5);
        context->setStrokeColor(view.indicatorFillColor.withAlphaComponent(view.indicatorColor.alphaComponent()));
        context->strokePath(ellipse);

        // The rings and the axis cross are aids shown only while the guide is being placed or
        // changed.
        const bool placed = pointA->state == State::Locked && pointB->state == State::Locked &&
                            center->state != State::RepositionHover && center->state != State::RepositionDrag;
        if (!placed) {
            const double w = frame.width(), h = frame.height();
            platform::BezierPath construction;
            for (int i = 0; i < kRings; ++i) {
                const double grow = kRingStep * i;
                // Grows the longer side by the full step and the shorter in proportion, so the
                // rings keep the ellipse's shape: a 40 by 20 frame grown by 6 becomes 52 by 26.
                // The first ring has no growth and lies on the ellipse itself.
                construction.appendOval(h > w ? frame.insetBy(-grow, -grow * h / w) : frame.insetBy(-grow * w / h, -grow));
            }
            construction.moveTo({-w / 2, 0});
            construction.lineTo({w / 2, 0});
            construction.moveTo({0, -h / 2});
            construction.lineTo({0, h / 2});
            construction.transform(place);
            context->setLineWidth(0.25);
            context->setStrokeColor(view.indicatorFillColor.withAlphaComponent(0.5));
            context->strokePath(construction);
        }
    }
    view.fillIndicatorCircleUnlessHidden(handleA);
    view.fillIndicatorCircleUnlessHidden(handleB);
}

}  // namespace nw
