#pragma once
// Smooths a pair with a moving average and, as the smoothed pen speed is projected to fall to zero
// within the horizon (the pen coming to a stop), pulls the output onto the pen.
#include <memory>
#include <string>

#include "engine/FilterTiming.h"
#include "engine/ProjectionBlendState.h"
#include "engine/SampleIntervalClock.h"
#include "engine/StylusPositionFilter.h"

namespace nw {

class ShoelaceCatchupA final : public StylusPositionFilter {
public:
    static constexpr double nominalStep = 0.0001;

    // projectionHorizon: how far ahead the speed is projected, in the filter's time unit (seconds in
    // real timing; in nominal timing each sample counts nominalStep).
    ShoelaceCatchupA(std::string name, double projectionHorizon, double hysteresisRatio, int blendRampSamples,
                     FilterTiming::Mode timing, std::shared_ptr<SampleIntervalClock> clock, double baseAlpha);

    const std::string& name() const override { return name_; }
    FilterPoint process(double t, double x, double y) override;
    void reset() override;

    double projectionHorizon() const { return projectionHorizon_; }
    double hysteresisRatio() const { return hysteresisRatio_; }
    int blendRampSamples() const { return blendRampSamples_; }
    double baseAlpha() const { return baseAlpha_; }
    double blend() const { return state_.blend; }

private:
    const std::string name_;
    double projectionHorizon_;
    double hysteresisRatio_;
    int blendRampSamples_;
    const FilterTiming::Mode timing_;
    const std::shared_ptr<SampleIntervalClock> clock_;
    double baseAlpha_;
    double smoothX_ = 0;
    double smoothY_ = 0;
    double previousRawX_ = 0;
    double previousRawY_ = 0;
    double smoothSpeed_ = 0;
    double speedTrendPerSecond_ = 0;
    ProjectionBlendState state_;
    bool isFirst_ = true;
};

}  // namespace nw
