#include "engine/ShoelaceCatchupA.h"

#include "engine/FilterMath.h"

namespace nw {

ShoelaceCatchupA::ShoelaceCatchupA(std::string name, double projectionHorizon, double hysteresisRatio,
                                   int blendRampSamples, FilterTiming::Mode timing,
                                   std::shared_ptr<SampleIntervalClock> clock, double baseAlpha)
    : name_(std::move(name)),
      projectionHorizon_(projectionHorizon),
      hysteresisRatio_(hysteresisRatio),
      blendRampSamples_(blendRampSamples),
      timing_(timing),
      clock_(std::move(clock)),
      baseAlpha_(baseAlpha) {}

FilterPoint ShoelaceCatchupA::process(double t, double x, double y) {
    const bool real = timing_ == FilterTiming::Mode::real;
    if (isFirst_) {
        isFirst_ = false;
        smoothX_ = previousRawX_ = x;
        smoothY_ = previousRawY_ = y;
        smoothSpeed_ = 0;
        speedTrendPerSecond_ = 0;
        state_ = ProjectionBlendState{};
        if (real) clock_->tick(t);  // records the timestamp
        return {x, y};
    }
    const double a = baseAlpha_;
    const double dt = real ? clock_->tick(t) : nominalStep;
    const double speed = length(x - previousRawX_, y - previousRawY_) / dt;
    previousRawX_ = x;
    previousRawY_ = y;
    const double sp = a * smoothSpeed_ + (1 - a) * speed;
    speedTrendPerSecond_ = a * speedTrendPerSecond_ + (1 - a) * (sp - smoothSpeed_) / dt;
    smoothSpeed_ = sp;
    smoothX_ = a * smoothX_ + (1 - a) * x;
    smoothY_ = a * smoothY_ + (1 - a) * y;
    state_.update(projectedTimeToZero(sp, speedTrendPerSecond_), projectionHorizon_, hysteresisRatio_,
                  blendRampSamples_);
    const double b = state_.blend;
    return {b * x + (1 - b) * smoothX_, b * y + (1 - b) * smoothY_};
}

void ShoelaceCatchupA::reset() {
    smoothX_ = smoothY_ = 0;
    previousRawX_ = previousRawY_ = 0;
    smoothSpeed_ = 0;
    speedTrendPerSecond_ = 0;
    state_ = ProjectionBlendState{};
    isFirst_ = true;
}

}  // namespace nw
