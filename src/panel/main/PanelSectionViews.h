#pragma once
// Where the panel gets the views of the editing sections and the preset browser, which their own
// subsystems register. A section without a registered view shows an empty card.
#include <QWidget>
#include <functional>

#include "panel/controls/FeatureSection.h"

namespace nw {

class SettingsStore;

class PanelSectionViews {
public:
    // Builds the section's view; `isExpanded` false asks for the compact form shown while the
    // section is collapsed but its feature is on.
    using Builder = std::function<QWidget*(bool isExpanded, SettingsStore& settings)>;
    static void setBuilder(FeatureSection section, Builder builder);
    static const Builder* builder(FeatureSection section);
};

}  // namespace nw
