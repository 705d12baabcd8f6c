#pragma once
// Drags the output behind the pen on a string of fixed length: wobbles within the radius never
// reach the output, and a pen moving away is trailed at exactly the radius.
#include <string>

#include "engine/StylusPositionFilter.h"

namespace nw {

class PullFilter final : public StylusPositionFilter {
public:
    PullFilter(std::string name, double radius) : name_(std::move(name)), radius_(radius) {}

    const std::string& name() const override { return name_; }
    FilterPoint process(double t, double x, double y) override;
    void reset() override;

    double radius() const { return radius_; }

private:
    const std::string name_;
    double radius_;
    double previousX_ = 0;
    double previousY_ = 0;
    bool isFirst_ = true;
};

}  // namespace nw
