#pragma once
// Pressure average over a short ring of samples whose weight grows with the pressure itself:
// the output leans toward the mean as the pen presses and follows the raw value as it lifts.
#include <array>
#include <string>

#include "engine/StylusFilter.h"

namespace nw {

class PressureBufferFilter final : public StylusFilter {
public:
    static constexpr int capacity = 50;

    // bufferSize is brought into 1...50.
    PressureBufferFilter(std::string name, int bufferSize);

    const std::string& name() const override { return name_; }
    double process(double t, double pressure) override;
    void reset() override;

    int bufferSize() const { return bufferSize_; }

private:
    const std::string name_;
    const int bufferSize_;
    std::array<double, capacity> buffer_{};
    int index_ = 0;
    int fill_ = 0;
};

}  // namespace nw
