#include "engine/OneEuroFilter.h"

#include "engine/FilterMath.h"

namespace nw {

OneEuroFilter::OneEuroFilter(std::string name, double minCutoff, double beta, double dCutoff,
                             FilterTiming::Mode timing, std::shared_ptr<SampleIntervalClock> clock)
    : name_(std::move(name)),
      minCutoff_(minCutoff),
      beta_(beta),
      dCutoff_(dCutoff),
      dTimeConstant_(timeConstant(dCutoff)),
      timing_(timing),
      clock_(std::move(clock)) {}

FilterPoint OneEuroFilter::process(double t, double x, double y) {
    const double dt = timing_ == FilterTiming::Mode::real ? clock_->tick(t) : nominalStep;
    double speed = 0;
    if (primed_) {
        const double vx = (x - axisX_.rawPrev) / dt;
        const double vy = (y - axisY_.rawPrev) / dt;
        speed = length(vx, vy);
    }
    const double ad = smoothingFactorForTimeConstant(dTimeConstant_, dt);
    speedPrev_ = ad * speed + (1 - ad) * speedPrev_;
    const double cutoff = minCutoff_ + beta_ * speedPrev_;
    const double a = smoothingFactor(cutoff, dt);
    double outX = x, outY = y;  // the first sample passes through
    if (primed_) {
        outX = a * x + (1 - a) * axisX_.xPrev;
        outY = a * y + (1 - a) * axisY_.xPrev;
    } else {
        primed_ = true;
    }
    axisX_ = {x, outX};
    axisY_ = {y, outY};
    return {outX, outY};
}

void OneEuroFilter::reset() {
    axisX_ = Axis{};
    axisY_ = Axis{};
    speedPrev_ = 0;
    primed_ = false;
}

}  // namespace nw
