#pragma once
// Moves the output toward the pen with a damped spring of constant pull and blends it with the
// raw pen position. The time step is per sample.
#include <string>

#include "engine/StylusPositionFilter.h"

namespace nw {

class SpringDamperFilter final : public StylusPositionFilter {
public:
    SpringDamperFilter(double springAmount, double stiffness, double damping)
        : springAmount(springAmount), stiffness(stiffness), damping(damping) {}

    const std::string& name() const override { return name_; }
    FilterPoint process(double t, double x, double y) override;
    void reset() override;

    double springAmount;  // share of the spring-driven point in the output, 0...1
    double stiffness;     // magnitude of the constant pulling force
    double damping;       // share of the velocity kept per sample
    static constexpr double timestep = 0.1;
    static constexpr double mass = 0.07;

private:
    const std::string name_ = "SpringDamper";
    double velocityX_ = 0;
    double velocityY_ = 0;
    double anchorX_ = 0;
    double anchorY_ = 0;
    bool isFirst_ = true;
};

}  // namespace nw
