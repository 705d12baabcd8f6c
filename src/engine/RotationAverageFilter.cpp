#include "engine/RotationAverageFilter.h"

#include <cmath>

namespace nw {

double RotationAverageFilter::process(double, double r) {
    double out = r;
    if (!hasPreviousRaw_) {
        previousRotation_ = static_cast<double>(counterOffset_) * 360 + r;
    } else {
        const double d = r - previousRotationRaw_;
        if (std::fabs(d) > 270) counterOffset_ += d < 0 ? 1 : -1;  // crossed the seam
        const double unwrapped = static_cast<double>(counterOffset_) * 360 + r;
        const double x = alpha_ * previousRotation_ + (1 - alpha_) * unwrapped;
        previousRotation_ = x;
        out = std::fmod(x, 360.0);
    }
    previousRotationRaw_ = r;
    hasPreviousRaw_ = true;
    return out;
}

void RotationAverageFilter::reset() {
    previousRotation_ = 0;
    previousRotationRaw_ = 0;
    hasPreviousRaw_ = false;
    counterOffset_ = initialCounterOffset;
}

}  // namespace nw
