#include "engine/SampleIntervalClock.h"

#include <cmath>

#include "engine/FilterMath.h"

namespace nw {

double SampleIntervalClock::tick(double t) {
    if (!std::isfinite(t)) return step_;
    if (!hasLast_) {
        hasLast_ = true;
        lastTimestamp_ = t;
        return step_;
    }
    if (t == lastTimestamp_) return step_;  // another filter of the same sample
    const double d = t - lastTimestamp_;
    lastTimestamp_ = t;
    if (!(d > 0)) return step_;
    const double limit = atLeast(4 * step_, 0.06);
    if (d > limit) {
        afterGap_ = true;
        return step_;
    }
    if (afterGap_ && d < 0.5 * step_) return step_;
    afterGap_ = false;
    step_ = clamped(step_ + (d - step_) * 0.015625, 0.0005, 0.05);
    return step_;
}

}  // namespace nw
