/*
 * Pulls a stored anchor toward each pen sample with a force whose size ignores the distance, mixes
 * in the raw sample, and returns the result, which is also the next anchor.
 */
#include "engine/SpringDamperFilter.h"

#include "engine/FilterMath.h"

namespace nw {

FilterPoint SpringDamperFilter::process(double, double x, double y) {
    if (isFirst_) {
        isFirst_ = false;
        anchorX_ = x;
        anchorY_ = y;
        velocityX_ = 0;
        velocityY_ = 0;
        return {x, y};
    }
    const double dx = x - anchorX_;
    const double dy = y - anchorY_;
    const double dist = length(dx, dy);
    if (!(dist > 1e-10)) return {anchorX_, anchorY_};  // resting on the anchor, or a NaN sample
    const double ux = dx / dist;
    const double uy = dy / dist;
    // With stiffness 0.07, damping 0.5 and springAmount 0.5, a pen 10 to the right of a resting
    // anchor at 0 gives velocity 0.05 and anchor 5.0025.
    velocityX_ = damping * (velocityX_ + stiffness * ux / mass * timestep);
    velocityY_ = damping * (velocityY_ + stiffness * uy / mass * timestep);
    anchorX_ = springAmount * (anchorX_ + velocityX_ * timestep) + (1 - springAmount) * x;
    anchorY_ = springAmount * (anchorY_ + velocityY_ * timestep) + (1 - springAmount) * y;
    return {anchorX_, anchorY_};
}

void SpringDamperFilter::reset() {
    velocityX_ = 0;
    velocityY_ = 0;
    anchorX_ = 0;
    anchorY_ = 0;
    isFirst_ = true;
}

}  // namespace nw
