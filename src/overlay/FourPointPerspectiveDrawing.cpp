/*
 * Draws the perspective figure from the shared point state without changing it. An incomplete
 * figure gets its markers, lines and straight rays and ends there. A complete one adds the edge
 * handles and then decides for the centre and each axis whether its rays show. With bent rays on,
 * the axis rays become arcs whose circles come from one method, while the drawing method works out
 * which way round each arc runs.
 */
#include "overlay/FourPointPerspectiveDrawing.h"

#include <cmath>
#include <numbers>

#include "overlay/FourPointPerspective.h"
#include "overlay/GuideRules.h"
#include "overlay/OverlayView.h"
#include "overlay/VanishingPointRules.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

namespace nw {

using platform::Point;
using State = RulerPoint::State;

namespace {

// The mirrors exist only for the time of drawing, as temporary points that the marker and ray
// helpers can take like placed ones.
std::shared_ptr<RulerPoint> mirrorPoint(Point centre, const RulerPoint& point, State state) {
    return guides::makeRulerPoint(centre * 2.0 - point.position, state);
}

double degreesFrom(Point centre, Point p) { return std::atan2(p.y - centre.y, p.x - centre.x) * 180 / std::numbers::pi; }

// Brings an angle into the range from 0 up to but not including 360, so -90 becomes 270 and 360
// becomes 0.
double wrapped(double degrees) {
    while (degrees < 0) degrees += 360;
    while (degrees >= 360) degrees -= 360;
    return degrees;
}

}  // namespace

void FourPointPerspectiveDrawing::drawRays(OverlayView& view, const RulerPoint& point, double alpha) const {
    vanishing::drawRays(view, point, alpha, s_.fourPointFirstAxisAngle().value_or(0));
}

std::array<std::optional<PerspectiveCircle>, 6> FourPointPerspectiveDrawing::bentRayCircles(Point a, Point b, Point c,
                                                                                           Point d) const {
    // Slots 0 to 2 belong to c and 3 to 5 to d. Without a centre all six stay empty.
    std::array<std::optional<PerspectiveCircle>, 6> circles;
    const auto& centre = s_.fourPointPerspectivePoints[0];
    if (!centre) return circles;
    const Point o = centre->position;
    const Point towards[2] = {c, d};
    const double steps[3] = {1.0 / 3.0, 2.0 / 3.0, 1.0};
    for (std::size_t i = 0; i < 2; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            circles[i * 3 + j] = circleThrough(a, b, o + (towards[i] - o) * steps[j]);
    return circles;
}

void FourPointPerspectiveDrawing::drawBentRays(OverlayView& view, Point a, Point b, Point c, Point d) const {
    auto* context = platform::GraphicsContext::current();
    const auto& centre = s_.fourPointPerspectivePoints[0];
    if (!context || !centre) return;
    const Point o = centre->position;
    const Point towards[2] = {c, d};
    // These fractions must match those used for the circles, because each arc is steered through
    // the same point its circle was built on.
    const double steps[3] = {1.0 / 3.0, 2.0 / 3.0, 1.0};
    const auto circles = bentRayCircles(a, b, c, d);
    platform::BezierPath path;
    for (std::size_t i = 0; i < 6; ++i) {
        path.moveTo(a);
        const auto& circle = circles[i];
        if (!circle) {
            // An empty circle means the three points lie on a line, or nearly so, and the ray is
            // then the straight segment.
            path.lineTo(b);
            continue;
        }
        // The index is split back into side and step: 4 gives d and two thirds of the way.
        const Point through = o + (towards[i / 3] - o) * steps[i % 3];
        const double fromA = degreesFrom(circle->center, a), toB = degreesFrom(circle->center, b);
        // Both angles are counted from A in the same turning direction. With B at 180 and P at 90,
        // P comes first and the last argument is false. With P at 270 it lies on the other side,
        // and the arc is drawn the other way round.
        const double viaP = wrapped(degreesFrom(circle->center, through) - fromA), span = wrapped(toB - fromA);
        // The arc from A to B that passes through P.
        path.appendArc(circle->center, circle->radius, fromA, toB, !(viaP <= span));
    }
    path.moveTo(a);
    path.lineTo(b);
    context->setLineWidth(0.5);
    context->setStrokeColor(view.indicatorFillColor.withAlphaComponent(0.5));
    context->strokePath(path);
}

void FourPointPerspectiveDrawing::draw(OverlayView& view) const {
    const auto& [centre, first, second] = s_.fourPointPerspectivePoints;
    if (!centre) return;
    const Point c = centre->position;
    // Until both axis points exist, rays are always shown, whatever is highlighted, to help with
    // placing.
    if (!first || !second) {
        view.fillIndicatorCircle(centre);
        if (!first) return drawRays(view, *centre, 0.5);
        const auto m1 = mirrorPoint(c, *first, State::Locked);
        view.fillIndicatorCircle(first);
        view.fillIndicatorCircle(m1);
        vanishing::drawLineThrough(view, centre, first);
        vanishing::drawLineThrough(view, centre, m1);
        drawRays(view, *first, 0.5);
        drawRays(view, *m1, 0.5);
        drawRays(view, *centre, 0.5);
        return;
    }
    // The mirrors take the state of their placed point, so both ends of an axis are marked alike.
    const auto m1 = mirrorPoint(c, *first, first->state);
    const auto m2 = mirrorPoint(c, *second, second->state);
    for (const auto* point : {&centre, &first, &second, &m1, &m2}) view.fillIndicatorCircle(*point);
    for (const auto& handle : s_.fourPointEdgeHandles) vanishing::drawEdgeHandle(view, handle);
    vanishing::drawLineThrough(view, centre, first);
    vanishing::drawLineThrough(view, centre, m1);
    vanishing::drawLineThrough(view, centre, second);
    vanishing::drawLineThrough(view, centre, m2);

    bool centreRays = false, firstAxis = false, secondAxis = false;
    if (!s_.fourPointHighlightIndex) {
        // Without a highlight the three parts show or hide together: one point that shows its rays
        // is enough for all.
        centreRays = firstAxis = secondAxis = vanishing::showsRays(centre) || vanishing::showsRays(first) ||
                                              vanishing::showsRays(second) || vanishing::showsHelperLines(view);
    } else {
        centreRays = *s_.fourPointHighlightIndex == 0;
        firstAxis = *s_.fourPointHighlightIndex == 1;
        secondAxis = *s_.fourPointHighlightIndex == 2;
    }
    if (centreRays) drawRays(view, *centre, 0.5);
    const bool bent = s_.fourPointBentRaysEnabled;
    if (firstAxis) {
        if (bent) {
            // The axis's own ends come first, then the ends of the other axis, towards which the
            // arcs bulge.
            drawBentRays(view, first->position, m1->position, second->position, m2->position);
        } else {
            drawRays(view, *first, 0.5);
            drawRays(view, *m1, 0.5);
        }
    }
    if (secondAxis) {
        if (bent) {
            drawBentRays(view, second->position, m2->position, first->position, m1->position);
        } else {
            drawRays(view, *second, 0.5);
            drawRays(view, *m2, 0.5);
        }
    }
}

}  // namespace nw
