#pragma once
// Per-axis position-and-velocity estimator (no covariance terms). In real timing the velocity
// decay and the process-noise scaling follow the measured sample interval.
#include <memory>
#include <string>

#include "engine/FilterTiming.h"
#include "engine/SampleIntervalClock.h"
#include "engine/StylusPositionFilter.h"

namespace nw {

class KalmanPositionFilter final : public StylusPositionFilter {
public:
    KalmanPositionFilter(std::string name, double processNoise, double measurementNoise, FilterTiming::Mode timing,
                         std::shared_ptr<SampleIntervalClock> clock);

    const std::string& name() const override { return name_; }
    FilterPoint process(double t, double x, double y) override;
    void reset() override;

    double processNoise() const { return processNoise_; }
    double measurementNoise() const { return measurementNoise_; }
    FilterTiming::Mode timing() const { return timing_; }

    struct AxisState {
        double position = 0;
        double velocity = 0;  // per prediction step
        double positionVariance = 1.0;
        double velocityVariance = 1.0;
    };
    const AxisState& axisX() const { return x_; }
    const AxisState& axisY() const { return y_; }

private:
    const std::string name_;
    double processNoise_;
    double measurementNoise_;
    const FilterTiming::Mode timing_;
    const std::shared_ptr<SampleIntervalClock> clock_;
    AxisState x_;
    AxisState y_;
    bool isFirst_ = true;
};

}  // namespace nw
