#pragma once
// The eight sections of the panel, the one key by which the panel names them (order, expanded
// list, detached windows, visibility settings, guide entries), with each section's title, icon
// and guide texts; and the icon and short title of every smoothing algorithm.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "settings/FilterAlgorithmID.h"

namespace nw {

enum class FeatureSection {
    presets,
    recordingPlayback,
    smoothing,
    pressureMapping,
    modulation,
    rulers,
    perspective,
    grids,
};

struct FeatureSectionGuide {
    std::string summary;
    std::vector<std::string> tips;
    std::string closingTip;
};

inline constexpr std::array<FeatureSection, 8> allFeatureSections{
    FeatureSection::presets,         FeatureSection::recordingPlayback, FeatureSection::smoothing,
    FeatureSection::pressureMapping, FeatureSection::modulation,        FeatureSection::rulers,
    FeatureSection::perspective,     FeatureSection::grids,
};

// The case name; also the section's id and its name in the stored expanded list.
std::string_view rawValue(FeatureSection section);
// Exact, case-sensitive.
std::optional<FeatureSection> featureSectionFromRawValue(std::string_view raw);
// Shown verbatim.
std::string_view title(FeatureSection section);
// A system symbol, or for perspective the template image asset of the application.
std::string_view iconName(FeatureSection section);
bool iconIsAsset(FeatureSection section);
const FeatureSectionGuide& guideContent(FeatureSection section);
// Tool sections are the six after presets and recording.
inline bool isToolSection(FeatureSection s) {
    return s != FeatureSection::presets && s != FeatureSection::recordingPlayback;
}

std::string_view symbolName(FilterAlgorithmID id);
std::string_view displayName(FilterAlgorithmID id);

}  // namespace nw
