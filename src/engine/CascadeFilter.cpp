#include "engine/CascadeFilter.h"

#include <algorithm>

#include "platform/Log.h"

namespace nw {

namespace {
std::vector<std::unique_ptr<StylusFilter>> presentStages(std::vector<std::unique_ptr<StylusFilter>> stages) {
    const auto missing = std::count(stages.begin(), stages.end(), nullptr);
    if (missing == 0) return stages;
    platform::Log::error("[Engine] Kaskade mit " + std::to_string(missing) +
                         " fehlenden Stufen; sie werden übersprungen");
    std::erase(stages, nullptr);
    return stages;
}

std::string cascadeLabel(const std::vector<std::unique_ptr<StylusFilter>>& stages) {
    return "Cascade[" + std::to_string(stages.size()) + "x" + (stages.empty() ? std::string("id") : stages.front()->name()) +
           "]";
}
}  // namespace

CascadeFilter::CascadeFilter(std::vector<std::unique_ptr<StylusFilter>> stages, std::optional<std::string> name)
    : CascadeFilter(presentStages(std::move(stages)), std::move(name), Checked{}) {}

CascadeFilter::CascadeFilter(std::vector<std::unique_ptr<StylusFilter>> stages, std::optional<std::string> name, Checked)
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
