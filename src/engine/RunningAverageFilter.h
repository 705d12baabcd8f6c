#pragma once
// Exponential moving average of one value; alpha is the weight of the previous output.
#include <string>

#include "engine/StylusFilter.h"

namespace nw {

class RunningAverageFilter final : public StylusFilter {
public:
    enum class SeedMode {
        seedFirst,     // the first sample passes through and becomes the average
        rampFromZero,  // the average starts at 0 and the first sample is blended into it
    };

    RunningAverageFilter(std::string name, double alpha, SeedMode seedMode)
        : name_(std::move(name)), alpha_(alpha), seedMode_(seedMode) {}

    const std::string& name() const override { return name_; }
    double process(double t, double value) override;
    void reset() override;

    double alpha() const { return alpha_; }
    SeedMode seedMode() const { return seedMode_; }

private:
    const std::string name_;
    double alpha_;
    const SeedMode seedMode_;
    double previous_ = 0;
    bool isFirst_ = true;
};

}  // namespace nw
