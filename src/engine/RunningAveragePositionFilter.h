#pragma once
// Exponential moving average of a pair; the first sample seeds the average.
#include <string>

#include "engine/StylusPositionFilter.h"

namespace nw {

class RunningAveragePositionFilter final : public StylusPositionFilter {
public:
    RunningAveragePositionFilter(std::string name, double alpha) : name_(std::move(name)), alpha_(alpha) {}

    const std::string& name() const override { return name_; }
    FilterPoint process(double t, double x, double y) override;
    void reset() override;

    double alpha() const { return alpha_; }

private:
    const std::string name_;
    double alpha_;
    double previousX_ = 0;
    double previousY_ = 0;
    bool isFirst_ = true;
};

}  // namespace nw
