/*
 * Runs the two tilt axes through separate averages with the same alpha, fed and reset together so
 * that neither axis keeps history the other has dropped.
 */
#include "engine/TiltAverageFilter.h"

namespace nw {

TiltAverageFilter::TiltAverageFilter(double alpha)
    : name_("TiltAverage"),
      filterX_("RunningAverage", alpha, RunningAverageFilter::SeedMode::rampFromZero),
      filterY_("RunningAverage", alpha, RunningAverageFilter::SeedMode::rampFromZero) {}

FilterPoint TiltAverageFilter::process(double t, double x, double y) {
    const double outX = filterX_.process(t, x);
    const double outY = filterY_.process(t, y);
    return {outX, outY};
}

void TiltAverageFilter::reset() {
    filterX_.reset();
    filterY_.reset();
}

}  // namespace nw
