/*
 * Maps feature sections to builders, functions that make a section's view from an expanded state
 * and a settings store. The views named here are not constructed during registration: each lambda
 * makes one when it is called.
 */
#include "panel/sections/SectionRegistration.h"

#include "panel/main/PanelSectionViews.h"
#include "panel/sections/GridsSectionView.h"
#include "panel/sections/ModulationSectionView.h"
#include "panel/sections/PerspectiveSectionView.h"
#include "panel/sections/PressureMappingSectionView.h"
#include "panel/sections/RulersSectionView.h"
#include "panel/sections/SmoothingSectionView.h"

namespace nw {

void registerEditingSections() {
    PanelSectionViews::setBuilder(FeatureSection::pressureMapping, [](bool isExpanded, SettingsStore& settings) {
        return new PressureMappingSectionView(isExpanded, settings);
    });
    // The view is made without a parent, and its SectionView base keeps the store by reference, so
    // the store has to outlive it.
    PanelSectionViews::setBuilder(FeatureSection::smoothing, [](bool isExpanded, SettingsStore& settings) {
        return new SmoothingSectionView(isExpanded, settings);
    });
    PanelSectionViews::setBuilder(FeatureSection::modulation, [](bool isExpanded, SettingsStore& settings) {
        return new ModulationSectionView(isExpanded, settings);
    });
    // The list goes to the constructor, so the choice of rulers is made here and not in the view.
    PanelSectionViews::setBuilder(FeatureSection::rulers, [](bool isExpanded, SettingsStore& settings) {
        using R = RulersToolType;
        return new RulersSectionView(isExpanded, settings,
                                     {R::Instant, R::OnePoint, R::TwoPoint, R::Bendy, R::Circular, R::Form});
    });
    PanelSectionViews::setBuilder(FeatureSection::perspective, [](bool isExpanded, SettingsStore& settings) {
        using P = PerspectiveToolType;
        return new PerspectiveSectionView(isExpanded, settings,
                                          {P::PreciseAngles, P::OnePoint, P::TwoPoint, P::ThreePoint, P::FourPoint});
    });
    GridsSectionView::registerWithPanel();
}

}  // namespace nw
