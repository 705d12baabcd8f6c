#include "engine/RunningAverageFilter.h"

namespace nw {

double RunningAverageFilter::process(double, double v) {
    double base = previous_;
    if (isFirst_) {
        isFirst_ = false;
        if (seedMode_ == SeedMode::seedFirst) {
            previous_ = v;
            return v;
        }
        base = 0;
    }
    const double out = alpha_ * base + (1 - alpha_) * v;
    previous_ = out;
    return out;
}

void RunningAverageFilter::reset() {
    previous_ = 0;
    isFirst_ = true;
}

}  // namespace nw
