#include "panel/main/PanelSectionViews.h"

#include <array>

namespace nw {

namespace {
std::array<PanelSectionViews::Builder, 8>& builders() {
    static std::array<PanelSectionViews::Builder, 8> table;
    return table;
}
}  // namespace

void PanelSectionViews::setBuilder(FeatureSection s, Builder b) { builders()[static_cast<std::size_t>(s)] = std::move(b); }

const PanelSectionViews::Builder* PanelSectionViews::builder(FeatureSection s) {
    const auto& b = builders()[static_cast<std::size_t>(s)];
    return b ? &b : nullptr;
}

}  // namespace nw
