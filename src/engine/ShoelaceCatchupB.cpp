#include "engine/ShoelaceCatchupB.h"

namespace nw {

double ShoelaceCatchupB::process(double, double v) {
    const double base = isFirst_ ? 0.0 : previous_;
    isFirst_ = false;
    const double avg = alpha_ * base + (1 - alpha_) * v;
    double out = avg - counterWeight_ * (avg - v);
    if (!(out >= 0)) out = 0;  // negative or NaN
    previous_ = out;
    return out;
}

void ShoelaceCatchupB::reset() {
    previous_ = 0;
    isFirst_ = true;
}

}  // namespace nw
