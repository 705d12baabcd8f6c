#include "panel/sections/SectionRegistration.h"

#include "panel/main/PanelSectionViews.h"
#include "panel/sections/GridsSectionView.h"
#include "panel/sections/ModulationSectionView.h"
#include "panel/sections/PressureMappingSectionView.h"
#include "panel/sections/SmoothingSectionView.h"

namespace nw {

void registerEditingSections() {
    PanelSectionViews::setBuilder(FeatureSection::pressureMapping, [](bool isExpanded, SettingsStore& settings) {
        return new PressureMappingSectionView(isExpanded, settings);
    });
    PanelSectionViews::setBuilder(FeatureSection::smoothing, [](bool isExpanded, SettingsStore& settings) {
        return new SmoothingSectionView(isExpanded, settings);
    });
    PanelSectionViews::setBuilder(FeatureSection::modulation, [](bool isExpanded, SettingsStore& settings) {
        return new ModulationSectionView(isExpanded, settings);
    });
    GridsSectionView::registerWithPanel();
}

}  // namespace nw
