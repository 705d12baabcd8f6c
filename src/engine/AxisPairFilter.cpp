#include "engine/AxisPairFilter.h"

#include "engine/CascadeFilter.h"
#include "platform/Log.h"

namespace nw {

namespace {
std::unique_ptr<StylusFilter> orPassThrough(std::unique_ptr<StylusFilter> filter, const std::string& pair,
                                            const char* axis) {
    if (filter) return filter;
    platform::Log::error("[Engine] \"" + pair + "\" ohne Filter für " + axis + "; die Achse wird unverändert durchgereicht");
    return std::make_unique<CascadeFilter>(std::vector<std::unique_ptr<StylusFilter>>{});
}
}  // namespace

AxisPairFilter::AxisPairFilter(std::string name, std::unique_ptr<StylusFilter> filterX,
                               std::unique_ptr<StylusFilter> filterY)
    : name_(std::move(name)),
      filterX_(orPassThrough(std::move(filterX), name_, "x")),
      filterY_(orPassThrough(std::move(filterY), name_, "y")) {}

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
