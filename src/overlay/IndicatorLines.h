#pragma once
// The older position model's two timer-driven pen followers and the lines that show them: a
// spring that pulls a point towards a target, and exponential averaging towards a target, both
// posting their output as left-mouse-dragged events through the overlay's tap. Nothing in the
// program starts their timers or selects their display states; they run only when driven.
#include "platform/Geometry.h"

namespace nw {

class OverlayView;

class IndicatorLines final {
public:
    // One spring step: the moving point is pulled by a constant force towards the target. A
    // point already at its target gets no direction: the step then leaves everything unchanged.
    static void springStep(OverlayView& view);
    static void averagingStep(OverlayView& view, float amount);
    // What a tick reads from and writes to the overlay's controller.
    struct ControllerLink {
        bool positionAverageEnabled = false;
        float positionAverageAmount = 0.5f;
        platform::Point* previousLocation = nullptr;
        platform::Point* previousPositionStringLocation = nullptr;
    };
    // One tick of each follower; nothing without the controller's link.
    static void physicsEngineTimer(OverlayView& view, const ControllerLink* controller);
    static void averagingEngineTimer(OverlayView& view, const ControllerLink* controller);

    void drawPositionPullLine(OverlayView& view) const;
    void drawPositionAverageLine(OverlayView& view) const;
    void drawPositionPullAndAverageLines(OverlayView& view) const;
    void drawSpringAndAverage(OverlayView& view) const;
    void drawSpring(OverlayView& view) const;
};

}  // namespace nw
