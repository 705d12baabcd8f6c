#include "engine/ProjectionBlendState.h"

#include <limits>

#include "engine/FilterMath.h"

namespace nw {

void ProjectionBlendState::update(double t, double h, double hysteresisRatio, int rampSamples) {
    const double ramp = rampSamples < 2 ? 1.0 : 1.0 / rampSamples;
    if (h > t) {
        aboveReleaseSamples = 0;
        const double target = 1 - atLeast(t / h, 0);
        blend = atMost(blend + ramp, atLeast(blend, target));
        return;
    }
    // Below 0.05 counts as 0.05; 0.999 and above, and NaN, count as 0.999.
    const double r = hysteresisRatio < 0.05 ? 0.05 : (hysteresisRatio < 0.999 ? hysteresisRatio : 0.999);
    const double release = h / r;
    if (t > release) {
        ++aboveReleaseSamples;
        if (aboveReleaseSamples >= rampSamples) blend = atLeast(blend - ramp, 0);
    }
}

double projectedTimeToZero(double value, double trend) {
    if (value > 0 && trend < -1e-9) return value / -trend;
    return std::numeric_limits<double>::infinity();
}

}  // namespace nw
