#pragma once
// Tilt average: two one-value averages that start every stroke from zero and glide toward the
// real tilt.
#include <string>

#include "engine/RunningAverageFilter.h"
#include "engine/StylusPositionFilter.h"

namespace nw {

class TiltAverageFilter final : public StylusPositionFilter {
public:
    explicit TiltAverageFilter(double alpha);

    const std::string& name() const override { return name_; }
    FilterPoint process(double t, double x, double y) override;
    void reset() override;

    double alpha() const { return filterX_.alpha(); }

private:
    const std::string name_;
    RunningAverageFilter filterX_;
    RunningAverageFilter filterY_;
};

}  // namespace nw
