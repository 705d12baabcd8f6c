#pragma once
// A moving average pulled back toward the raw input by a fixed share and floored at zero.
#include <string>

#include "engine/StylusFilter.h"

namespace nw {

class ShoelaceCatchupB final : public StylusFilter {
public:
    static constexpr const char* label = "ShoelaceB";

    ShoelaceCatchupB(std::string name, double alpha, double counterWeight)
        : name_(std::move(name)), alpha_(alpha), counterWeight_(counterWeight) {}

    const std::string& name() const override { return name_; }
    double process(double t, double value) override;
    void reset() override;

    double alpha() const { return alpha_; }
    double counterWeight() const { return counterWeight_; }

private:
    const std::string name_;
    double alpha_;
    double counterWeight_;
    double previous_ = 0;
    bool isFirst_ = true;
};

}  // namespace nw
