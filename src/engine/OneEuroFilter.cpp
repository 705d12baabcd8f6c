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
      nominalSpeedFactor_(smoothingFactorForTimeConstant(dTimeConstant_, nominalStep)),
      timing_(timing),
      clock_(std::move(clock)) {}

FilterPoint OneEuroFilter::process(double t, double x, double y) {
    const bool real = timing_ == FilterTiming::Mode::real;
    const double dt = real ? clock_->tick(t) : nominalStep;
    // The speed's smoothing factor depends on the step only; the nominal step is fixed.
    const double ad = real ? smoothingFactorForTimeConstant(dTimeConstant_, dt) : nominalSpeedFactor_;
    if (!primed_) {
        // The first sample passes through; its speed is 0.
        primed_ = true;
        speedPrev_ = ad * 0.0 + (1 - ad) * speedPrev_;
        axisX_ = {x, x};
        axisY_ = {y, y};
        return {x, y};
    }
    const double vx = (x - axisX_.rawPrev) / dt;
    const double vy = (y - axisY_.rawPrev) / dt;
    const double speed = length(vx, vy);
    speedPrev_ = ad * speed + (1 - ad) * speedPrev_;
    const double cutoff = minCutoff_ + beta_ * speedPrev_;
    const double a = smoothingFactor(cutoff, dt);
    const double b = 1 - a;
    const double outX = a * x + b * axisX_.xPrev;
    const double outY = a * y + b * axisY_.xPrev;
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
