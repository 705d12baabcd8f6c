#include "engine/EMAHoltFilter.h"

namespace nw {

double EMAHoltFilter::process(double, double v) {
    if (isFirst_) {
        isFirst_ = false;
        level_ = v;
        trend_ = 0;
        return v;
    }
    const double previousLevel = level_;
    level_ = alpha_ * v + (1 - alpha_) * (previousLevel + trend_);
    trend_ = beta_ * (level_ - previousLevel) + (1 - beta_) * trend_;
    return level_ + trend_;
}

void EMAHoltFilter::reset() {
    level_ = 0;
    trend_ = 0;
    isFirst_ = true;
}

}  // namespace nw
