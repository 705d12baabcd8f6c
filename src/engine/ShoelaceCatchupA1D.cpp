#include "engine/ShoelaceCatchupA1D.h"

namespace nw {

ShoelaceCatchupA1D::ShoelaceCatchupA1D(std::string name, double projectionHorizon, double hysteresisRatio,
                                       int blendRampSamples, FilterTiming::Mode timing,
                                       std::shared_ptr<SampleIntervalClock> clock)
    : name_(std::move(name)),
      projectionHorizon_(projectionHorizon),
      hysteresisRatio_(hysteresisRatio),
      blendRampSamples_(blendRampSamples),
      timing_(timing),
      clock_(std::move(clock)) {}

double ShoelaceCatchupA1D::process(double t, double v) {
    // Fixed weights: 0.7 and 1 - 0.7 as a double.
    constexpr double keep = 0.7;
    constexpr double take = 0.30000000000000004;
    if (isFirst_) {
        isFirst_ = false;
        smooth_ = 0;
        trendPerSecond_ = 0;
        state_ = ProjectionBlendState{};
    }
    const double dt = timing_ == FilterTiming::Mode::real ? clock_->tick(t) : nominalStep;
    const double s = keep * smooth_ + take * v;
    trendPerSecond_ = keep * trendPerSecond_ + take * (s - smooth_) / dt;
    smooth_ = s;
    state_.update(projectedTimeToZero(s, trendPerSecond_), projectionHorizon_, hysteresisRatio_, blendRampSamples_);
    return state_.blend * v + (1 - state_.blend) * s;
}

void ShoelaceCatchupA1D::reset() {
    smooth_ = 0;
    trendPerSecond_ = 0;
    state_ = ProjectionBlendState{};
    isFirst_ = true;
}

}  // namespace nw
