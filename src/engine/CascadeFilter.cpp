#include "engine/CascadeFilter.h"

namespace nw {

namespace {
std::string cascadeLabel(const std::vector<std::unique_ptr<StylusFilter>>& stages) {
    return "Cascade[" + std::to_string(stages.size()) + "x" + (stages.empty() ? std::string("id") : stages.front()->name()) +
           "]";
}
}  // namespace

CascadeFilter::CascadeFilter(std::vector<std::unique_ptr<StylusFilter>> stages, std::optional<std::string> name)
    : name_(name ? std::move(*name) : cascadeLabel(stages)), stages_(std::move(stages)) {}

double CascadeFilter::process(double t, double value) {
    double v = value;
    for (const auto& stage : stages_) v = stage->process(t, v);
    return v;
}

void CascadeFilter::reset() {
    for (const auto& stage : stages_) stage->reset();
}

}  // namespace nw
