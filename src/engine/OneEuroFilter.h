#pragma once
// One-Euro low-pass on a pair: the cutoff rises with the smoothed pen speed, so the output is
// steady when the pen is slow and responsive when it is fast. One speed serves both axes.
#include <memory>
#include <string>

#include "engine/FilterTiming.h"
#include "engine/SampleIntervalClock.h"
#include "engine/StylusPositionFilter.h"

namespace nw {

class OneEuroFilter final : public StylusPositionFilter {
public:
    // Nominal timing uses a fixed step of 1 ms; real timing ticks the shared clock.
    static constexpr double nominalStep = 0.001;

    OneEuroFilter(std::string name, double minCutoff, double beta, double dCutoff, FilterTiming::Mode timing,
                  std::shared_ptr<SampleIntervalClock> clock);

    const std::string& name() const override { return name_; }
    FilterPoint process(double t, double x, double y) override;
    void reset() override;

    double minCutoff() const { return minCutoff_; }
    double beta() const { return beta_; }
    double dCutoff() const { return dCutoff_; }
    FilterTiming::Mode timing() const { return timing_; }

private:
    // Last raw input and last output of one axis. Both axes are seeded by the same sample and
    // cleared together, so one flag says whether they hold anything.
    struct Axis {
        double rawPrev = 0;
        double xPrev = 0;
    };

    const std::string name_;
    double minCutoff_;
    double beta_;
    double dCutoff_;
    double dTimeConstant_;       // of dCutoff
    double nominalSpeedFactor_;  // smoothing factor of dCutoff at the nominal step
    const FilterTiming::Mode timing_;
    const std::shared_ptr<SampleIntervalClock> clock_;
    Axis axisX_;
    Axis axisY_;
    double speedPrev_ = 0;
    bool primed_ = false;  // the axes hold a previous sample
};

}  // namespace nw
