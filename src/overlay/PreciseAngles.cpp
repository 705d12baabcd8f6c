/*
 * Holds a stroke at its start until the pen shows a direction, then keeps it on the line through
 * that start. The press records the start in the view, a drag past the fixing distance stores a
 * direction vector there, and later drags and the pen-up project the pen onto it through
 * lockedPoint. A press has to come first, since no lock can be chosen without a start. Where
 * synthetic events are allowed, the press is held back as a move and another is posted once the
 * stroke's course is known.
 */
#include "overlay/PreciseAngles.h"

#include <cmath>
#include <numbers>

#include "overlay/GuideRules.h"
#include "overlay/OverlayView.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

namespace nw {

using platform::Event;
using platform::EventType;
using platform::Point;

namespace {

// Shortest way round the circle, from 0 to 180: 350 and 10 are 340 apart, which is over 180 and so
// counts as 20.
double circularDistance(double x, double y) {
    const double r = std::fmod(std::abs(x - y), 360.0);
    return r > 180 ? 360 - r : r;
}

}  // namespace

double preciseAngleOf(Point v) {
    // x goes in before y, so 0 is up and angles grow clockwise: (1, 0) gives 90, and (-1, 0) gives
    // -90, lifted to 270. Straight up comes out as 360, not 0.
    float a = std::atan2(static_cast<float>(v.x), static_cast<float>(v.y)) * kDegreesPerRadian;
    if (!(a > 0)) a += 360;
    return a;
}

Point preciseAngleVector(double degrees) {
    const double r = degrees * std::numbers::pi / 180;
    return {std::sin(r), std::cos(r)};
}

std::optional<double> nearestPreciseAngle(Point start, Point pen, const AngleList& angles) {
    const double a = preciseAngleOf(pen - start);
    std::optional<double> best;
    for (const auto& angle : angles) {
        if (!angle || angle->state != GridRulersAngleState::Enabled || !angle->theta) continue;
        double t = *angle->theta;
        if (t < 0) t += 360;
        double opposite = t - 180;
        if (opposite < 0) opposite += 360;
        const double d1 = circularDistance(a, t), d2 = circularDistance(a, opposite);
        // For a movement at 100 with 0 and 90 enabled, the first angle offers 0 and 180, and 180
        // wins at distance 80; then 90 is only 10 away and replaces it. Later angles must be
        // strictly nearer, so a tie keeps the earlier one.
        if (!best) {
            best = d1 < d2 ? t : opposite;
            continue;
        }
        const double c = circularDistance(a, *best);
        if (d1 < c)
            best = t;
        else if (d2 < c)
            best = opposite;
    }
    return best;
}

AngleList PreciseAngles::defaults() {
    AngleList list;
    list.push_back(std::make_shared<Angle>(GridRulersAngleState::Enabled, 0.0));
    list.push_back(std::make_shared<Angle>(GridRulersAngleState::Enabled, 90.0));
    for (int i = 0; i < 4; ++i) list.push_back(std::make_shared<Angle>(GridRulersAngleState::None, std::nullopt));
    return list;
}

std::optional<Point> PreciseAngles::lockedPoint(const OverlayView& view, Point p) {
    if (!view.rulerMouseStart || !view.perspectiveVector) return std::nullopt;
    const Point s = *view.rulerMouseStart, v = *view.perspectiveVector;
    // The foot of the pen on the line. Dividing once by the length is right only for a unit
    // vector, as preciseAngleVector returns; a zero vector gives NaN, which the finite check turns
    // into no point.
    const Point q = s + v * (guides::dot(p - s, v) / guides::length(v));
    const Point out = guides::magnetBlend(q, p, view.perspectiveMagnetValue);
    if (!guides::isFinite(out)) return std::nullopt;
    return out;
}

void PreciseAngles::mouseDown(OverlayView& view, Event& event) {
    view.rulerMouseStart = guides::viewLocation(view, event);
    // A stroke that ended as a click may have left its lock behind: every stroke picks its own.
    view.perspectiveVector.reset();
    // The pen-up ends on the lock of this stroke's last locked drag; one of an earlier stroke
    // would put the release where this pen never was.
    view.lastUserMouseDragLocation.reset();
    if (guides::allowSyntheticMouseEvents(view)) {
        event.setType(EventType::MouseMoved);
    } else {
        event.setType(EventType::LeftMouseDown);
        guides::zeroPressure(event);
    }
}

void PreciseAngles::mouseDragged(OverlayView& view, Event& event) {
    const Point p = guides::viewLocation(view, event);
    const bool synthetic = guides::allowSyntheticMouseEvents(view);
    if (view.perspectiveVector) {
        if (const auto locked = lockedPoint(view, p)) {
            // The raw pen point is kept, not the locked one, because mouseUp projects it itself.
            view.lastUserMouseDragLocation = p;
            guides::writeLocation(view, event, *locked);
        }
        return;
    }
    if (!view.rulerMouseStart) {
        if (!synthetic) guides::zeroPressure(event);
        return;
    }
    const Point s = *view.rulerMouseStart;
    auto hold = [&] {
        if (synthetic) return;
        guides::writeLocation(view, event, s);
        guides::zeroPressure(event);
    };
    if (guides::distance(p, s) <= kFixingDistance) return hold();
    const auto theta = nearestPreciseAngle(s, p, angles);
    if (!theta) return hold();
    view.perspectiveVector = preciseAngleVector(*theta);
    // The press held back in mouseDown goes out at the start. This drag is written there too, so
    // the stroke leaves from its start and follows the line from the next drag on.
    if (synthetic) guides::postSyntheticPress(view, s);
    guides::writeLocation(view, event, s);
}

void PreciseAngles::mouseUp(OverlayView& view, Event& event) {
    const Point p = guides::viewLocation(view, event);
    const Point q = view.lastUserMouseDragLocation.value_or(p);
    const auto travel = guides::distanceFromPenDown(view, event.location());
    const bool click = travel && *travel < kFixingDistance;
    if (!click) {
        if (const auto locked = lockedPoint(view, q)) {
            event.setType(EventType::LeftMouseUp);
            guides::writeLocation(view, event, *locked);
            view.perspectiveVector.reset();
            return;
        }
    }
    if (guides::allowSyntheticMouseEvents(view)) guides::postSyntheticPress(view, p);
    event.setType(EventType::LeftMouseUp);
    guides::writeLocation(view, event, p);
}

void PreciseAngles::reset(OverlayView& view) {
    view.perspectiveVector.reset();
    angles = defaults();
}

void PreciseAngles::drawAngleGuides(OverlayView& view) const {
    auto* context = platform::GraphicsContext::current();
    if (!context || angles.empty()) return;
    const auto size = guides::activeScreenSize(view);
    const Point c{size.width / 2, size.height / 2};
    // Long enough to leave the screen at any angle: at 1000 by 800 a corner is about 640 from the
    // centre and r is 2000.
    const double r = 2 * std::max(size.width, size.height);
    platform::BezierPath path;
    for (const auto& angle : angles) {
        if (!angle || angle->state != GridRulersAngleState::Enabled || !angle->theta) continue;
        path.moveTo(c + preciseAngleVector(*angle->theta + 180) * r);
        path.lineTo(c + preciseAngleVector(*angle->theta) * r);
    }
    context->setLineWidth(0.5);
    context->setStrokeColor(view.indicatorFillColor.withAlphaComponent(0.2));
    context->strokePath(path);
}

}  // namespace nw
