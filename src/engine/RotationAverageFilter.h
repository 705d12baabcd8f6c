#pragma once
// Average of the barrel rotation in degrees that stays continuous across the 0/360 seam: the raw
// angle is unwrapped by a turn counter that starts at 100 so the unwrapped angle stays positive.
#include <cstdint>
#include <string>

#include "engine/StylusFilter.h"

namespace nw {

class RotationAverageFilter final : public StylusFilter {
public:
    static constexpr std::int64_t initialCounterOffset = 100;

    RotationAverageFilter(std::string name, double alpha) : name_(std::move(name)), alpha_(alpha) {}

    const std::string& name() const override { return name_; }
    double process(double t, double degrees) override;
    void reset() override;

    double alpha() const { return alpha_; }
    std::int64_t counterOffset() const { return counterOffset_; }
    double previousRotation() const { return previousRotation_; }

private:
    const std::string name_;
    double alpha_;
    double previousRotation_ = 0;
    double previousRotationRaw_ = 0;
    bool hasPreviousRaw_ = false;
    std::int64_t counterOffset_ = initialCounterOffset;
};

}  // namespace nw
