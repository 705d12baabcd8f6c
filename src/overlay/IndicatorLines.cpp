/*
 * Advances a spring point and an averaging point by one step per timer tick and draws their lines
 * and dots. All the state lives in the view, so the methods here keep nothing between calls. The
 * spring tick leaves its output in averagingEndpoint, which the averaging tick then approaches, so
 * the two can run as a chain. A NaN x in a start point means there is nothing to follow yet: ticks
 * then only count it and the draw methods return.
 */
#include "overlay/IndicatorLines.h"

#include <cmath>

#include "overlay/GuideRules.h"
#include "overlay/OverlayView.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

namespace nw {

using platform::Event;
using platform::EventType;
using platform::Point;
using platform::Rect;

namespace {

// The older model's fixed time step of the spring (seconds).
constexpr double kSpringStep = 0.1;

void drawLinesAndDots(OverlayView& view, std::initializer_list<std::pair<Point, Point>> lines,
                      std::initializer_list<Point> dots) {
    auto* context = platform::GraphicsContext::current();
    if (!context) return;
    context->setFillColor(view.indicatorColor);
    for (const Point d : dots)
        if (guides::isFinite(d)) context->fillEllipse(Rect{d.x - 1, d.y - 1, 2, 2});
    platform::BezierPath path;
    // All lines share one path and one stroke; a line with a non-finite end is left out without
    // losing the others.
    for (const auto& [a, b] : lines) {
        if (!guides::isFinite(a) || !guides::isFinite(b)) continue;
        path.moveTo(a);
        path.lineTo(b);
    }
    context->setLineWidth(0.5);
    context->setStrokeColor(view.indicatorColor);
    context->strokePath(path);
}

void postDrag(OverlayView& view, Point global) {
    if (!guides::isFinite(global) || !view.eventTap) return;
    if (auto e = Event::mouseEvent(EventType::LeftMouseDragged, global, platform::MouseButton::Left))
        view.eventTap->post(*e);
}

}  // namespace

// The pull has the same strength at every distance, so the point can run past its target and be
// drawn back. With start (0,0), target (10,0), stiffness 100, mass 1, damping 0.5 and no velocity,
// the velocity becomes (0 + 100 * 0.1) * 0.5 = 5 and the point moves 0.5.
void IndicatorLines::springStep(OverlayView& view) {
    if (!view.physicsIsEnabled) return;
    const Point s = view.springStartpoint, e = view.springEndpoint;
    const double distance = guides::distance(s, e);
    // At its target the pull has no direction: the point stays instead of becoming a non-number.
    if (!(distance > 0)) return;
    const Point u{(e.x - s.x) / distance, (e.y - s.y) / distance};
    const Point acceleration{view.stiffness * u.x / view.mass, view.stiffness * u.y / view.mass};
    view.currentSpringVelocity = (view.currentSpringVelocity + acceleration * kSpringStep) * view.damping;
    view.currentDeltaPosition = view.currentSpringVelocity * kSpringStep;
    view.springStartpoint = s + view.currentDeltaPosition;
    // springAmount is the moving point's share of the output: 0 gives the target itself, 1 the
    // moving point. At 0.8, target 10 and point 0.5 give 10 * 0.2 + 0.5 * 0.8 = 2.4.
    const double keep = static_cast<double>(1.0f - view.springAmount);
    view.springFinalOutput = e * keep + view.springStartpoint * static_cast<double>(view.springAmount);
}

// The amount is the share of the old position that is kept. At 0.5, a point at 0 with its target
// at 8 goes to 4, 6, then 7; at 1 it would never move.
void IndicatorLines::averagingStep(OverlayView& view, float amount) {
    const double keep = static_cast<double>(1.0f - amount);
    view.averagingStartpoint = view.averagingStartpoint * static_cast<double>(amount) + view.averagingEndpoint * keep;
}

void IndicatorLines::physicsEngineTimer(OverlayView& view, const ControllerLink* controller) {
    if (!controller) return;
    if (std::isnan(view.springStartpoint.x)) {
        view.nanCounter += 1;
        return;
    }
    // With physics off or the point at its target this changes nothing, but the tick still goes on
    // with the previous output.
    springStep(view);
    view.requestToolRedraw();
    const Point g = view.viewToGlobal(view.springFinalOutput);
    // With averaging on, the spring posts no drag of its own; averagingEngineTimer posts the
    // smoothed position instead. The controller's locations below are updated either way.
    if (!controller->positionAverageEnabled) postDrag(view, g);
    if (controller->previousPositionStringLocation) *controller->previousPositionStringLocation = g;
    if (controller->previousLocation) *controller->previousLocation = g;
    view.averagingEndpoint = view.springFinalOutput;
    view.requestToolRedraw();
}

void IndicatorLines::averagingEngineTimer(OverlayView& view, const ControllerLink* controller) {
    if (!controller) return;
    if (std::isnan(view.startpoint.x)) {
        view.nanCounter += 1;
        return;
    }
    averagingStep(view, controller->positionAverageAmount);
    view.requestToolRedraw();
    const Point g = view.viewToGlobal(view.averagingStartpoint);
    postDrag(view, g);
    if (controller->previousLocation) *controller->previousLocation = g;
    view.requestToolRedraw();
}

void IndicatorLines::drawPositionPullLine(OverlayView& view) const {
    if (std::isnan(view.startpoint.x)) return;
    drawLinesAndDots(view, {{view.startpoint, view.endpoint}}, {});
}

void IndicatorLines::drawPositionAverageLine(OverlayView& view) const {
    if (std::isnan(view.startpoint.x)) return;
    drawLinesAndDots(view, {{view.averagingStartpoint, view.averagingEndpoint}}, {view.averagingStartpoint});
}

void IndicatorLines::drawPositionPullAndAverageLines(OverlayView& view) const {
    if (std::isnan(view.startpoint.x)) return;
    drawLinesAndDots(view, {{view.startpoint, view.endpoint}, {view.averagingStartpoint, view.averagingEndpoint}},
                     {view.averagingStartpoint});
}

void IndicatorLines::drawSpringAndAverage(OverlayView& view) const {
    if (std::isnan(view.startpoint.x)) return;
    drawLinesAndDots(view,
                     {{view.springEndpoint, view.springFinalOutput}, {view.averagingStartpoint, view.averagingEndpoint}},
                     {view.springFinalOutput, view.averagingStartpoint});
}

// Tests the spring's own start point, where the other draw methods test startpoint.
void IndicatorLines::drawSpring(OverlayView& view) const {
    if (std::isnan(view.springStartpoint.x)) return;
    drawLinesAndDots(view, {{view.springFinalOutput, view.springEndpoint}}, {view.springFinalOutput});
}

}  // namespace nw
