#pragma once
// Runs one one-value filter on x and a separate one on y.
#include <memory>
#include <string>

#include "engine/StylusFilter.h"
#include "engine/StylusPositionFilter.h"

namespace nw {

class AxisPairFilter final : public StylusPositionFilter {
public:
    // A missing filter for an axis is logged and replaced by a pass-through for that axis.
    AxisPairFilter(std::string name, std::unique_ptr<StylusFilter> filterX, std::unique_ptr<StylusFilter> filterY);

    const std::string& name() const override { return name_; }
    FilterPoint process(double t, double x, double y) override;
    void reset() override;

    const StylusFilter& filterX() const { return *filterX_; }
    const StylusFilter& filterY() const { return *filterY_; }

private:
    const std::string name_;
    const std::unique_ptr<StylusFilter> filterX_;
    const std::unique_ptr<StylusFilter> filterY_;
};

}  // namespace nw
