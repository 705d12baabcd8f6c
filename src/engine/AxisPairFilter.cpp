#include "engine/AxisPairFilter.h"

namespace nw {

AxisPairFilter::AxisPairFilter(std::string name, std::unique_ptr<StylusFilter> filterX,
                               std::unique_ptr<StylusFilter> filterY)
    : name_(std::move(name)), filterX_(std::move(filterX)), filterY_(std::move(filterY)) {}

FilterPoint AxisPairFilter::process(double t, double x, double y) {
    const double outX = filterX_->process(t, x);
    const double outY = filterY_->process(t, y);
    return {outX, outY};
}

void AxisPairFilter::reset() {
    filterX_->reset();
    filterY_->reset();
}

}  // namespace nw
