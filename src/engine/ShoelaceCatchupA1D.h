#pragma once
// Smooths one value with a moving average and, when the smoothed value is projected to fall to
// zero within the horizon (a pen lifting), blends the output toward the raw input.
#include <memory>
#include <string>

#include "engine/FilterTiming.h"
#include "engine/ProjectionBlendState.h"
#include "engine/SampleIntervalClock.h"
#include "engine/StylusFilter.h"

namespace nw {

class ShoelaceCatchupA1D final : public StylusFilter {
public:
    // Nominal timing counts each sample as this many time units.
    static constexpr double nominalStep = 0.0001;

    ShoelaceCatchupA1D(std::string name, double projectionHorizon, double hysteresisRatio, int blendRampSamples,
                       FilterTiming::Mode timing, std::shared_ptr<SampleIntervalClock> clock);

    const std::string& name() const override { return name_; }
    double process(double t, double value) override;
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
    const double baseAlpha_ = 0.7;
    double smooth_ = 0;
    double trendPerSecond_ = 0;
    ProjectionBlendState state_;
    bool isFirst_ = true;
};

}  // namespace nw
