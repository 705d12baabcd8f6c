/*
 * Answers how a section appears from what the settings store holds at the moment of the call;
 * nothing is cached here. The visibility settings are reached through one table indexed by the
 * section's enum value, the expanded list through stored names that are turned into sections on
 * reading. blockKind weighs visibility, detachment, expansion and the feature's state in a fixed
 * order, while buildsContent decides separately and looks at neither visibility nor detachment.
 */
#include "panel/main/SectionListModel.h"

#include <algorithm>

#include "platform/UserDefaults.h"
#include "settings/SettingsStore.h"

namespace nw::section_list {

namespace {

using VisibilityProperty = platform::Observable<bool>& (SettingsStore::*)();

// One visibility setting per section, in case order.
constexpr std::array<VisibilityProperty, 8> kVisibility{
    &SettingsStore::v4SectionVisiblePresetsProperty,         &SettingsStore::v4SectionVisibleRecordingPlaybackProperty,
    &SettingsStore::v4SectionVisibleSmoothingProperty,       &SettingsStore::v4SectionVisiblePressureMappingProperty,
    &SettingsStore::v4SectionVisibleModulationProperty,      &SettingsStore::v4SectionVisibleRulersProperty,
    &SettingsStore::v4SectionVisiblePerspectiveProperty,     &SettingsStore::v4SectionVisibleGridsProperty,
};

// The enum value is the index, so kVisibility has to follow the enumerators' order and grow with
// them. The index is not checked: a value of 8 or more must not get here.
platform::Observable<bool>& visibility(SettingsStore& s, FeatureSection section) {
    return (s.*kVisibility[static_cast<std::size_t>(section)])();
}

bool modulationActive(const SettingsStore& s) {
    const auto& config = s.v4ModulationConfig();
    return config && config->hasEnabledSlot();
}

}  // namespace

std::set<FeatureSection> expandedSections(const SettingsStore& settings) {
    std::set<FeatureSection> out;
    // Collecting into a set makes a name stored twice count once and gives the sections in enum
    // order, not in the order they were expanded.
    for (const auto& name : settings.v4ExpandedSectionsRaw())
        if (auto s = featureSectionFromRawValue(name)) out.insert(*s);
    return out;
}

void setExpanded(SettingsStore& settings, FeatureSection section, bool expanded) {
    auto list = settings.v4ExpandedSectionsRaw();
    const std::string name(rawValue(section));
    if (expanded) {
        if (std::find(list.begin(), list.end(), name) != list.end()) return;
        list.push_back(name);
    } else {
        // A name that is not in the list leaves it unchanged; it is still written below.
        list.erase(std::remove(list.begin(), list.end(), name), list.end());
    }
    // expandedSections reads the store's copy, so updating the defaults alone would leave the
    // panel on the old list.
    settings.setV4ExpandedSectionsRaw(list);
    settings.defaults().setStringArray(kExpandedSectionsKey, list);
}

// The property getters are non-const members, hence the cast; the value is only read through it.
bool isSectionVisible(const SettingsStore& settings, FeatureSection section) {
    return visibility(const_cast<SettingsStore&>(settings), section).get();
}

void setSectionVisibleValue(SettingsStore& settings, FeatureSection section, bool visible) {
    visibility(settings, section).set(visible);
}

// One enabled slot is enough. An empty pressure, tilt or rotation slot counts as off, and so does
// a missing configuration.
bool isSmoothingActive(const SettingsStore& settings) {
    const auto& slots = settings.v4SmoothingSlots();
    if (!slots) return false;
    if (std::any_of(slots->positionSlots.begin(), slots->positionSlots.end(), [](const auto& a) { return a.enabled; }))
        return true;
    for (const auto* slot : {&slots->pressureSlot, &slots->tiltSlot, &slots->rotationSlot})
        if (*slot && (*slot)->enabled) return true;
    return false;
}

bool isSectionActive(const SettingsStore& s, FeatureSection section) {
    switch (section) {
    case FeatureSection::presets:
    case FeatureSection::recordingPlayback: return false;
    case FeatureSection::smoothing: return isSmoothingActive(s);
    case FeatureSection::pressureMapping: return s.pressureMapEnabled();
    case FeatureSection::modulation: return modulationActive(s);
    case FeatureSection::rulers: return s.rulersEnabled();
    case FeatureSection::perspective: return s.perspectiveEnabled();
    case FeatureSection::grids: return s.frameEnabled() || s.gridEnabled();
    }
    return false;
}

std::vector<FeatureSection> visibleSections(const SettingsStore& settings) {
    std::vector<FeatureSection> out;
    for (auto s : allFeatureSections)
        if (isSectionVisible(settings, s)) out.push_back(s);
    return out;
}

// The order of the tests is the rule: hidden beats detached, detached beats expanded. A collapsed
// tool section is a card while its feature is on and a row once it is off.
BlockKind blockKind(const SettingsStore& settings, FeatureSection section, bool detached) {
    if (!isSectionVisible(settings, section)) return BlockKind::hidden;
    if (detached) return BlockKind::placeholder;
    const bool expanded = expandedSections(settings).count(section) > 0;
    if (expanded) return BlockKind::card;
    if (!isToolSection(section)) return BlockKind::row;
    return isSectionActive(settings, section) ? BlockKind::card : BlockKind::row;
}

// pressureMapping builds even when collapsed and switched off, so this does not follow from
// isSectionActive.
bool buildsContent(const SettingsStore& s, FeatureSection section, bool isExpanded) {
    switch (section) {
    case FeatureSection::presets:
    case FeatureSection::recordingPlayback: return isExpanded;
    case FeatureSection::smoothing: return isExpanded || isSmoothingActive(s);
    case FeatureSection::pressureMapping: return true;
    case FeatureSection::modulation: return isExpanded || modulationActive(s);
    case FeatureSection::rulers: return isExpanded || s.rulersEnabled();
    case FeatureSection::perspective: return isExpanded || s.perspectiveEnabled();
    case FeatureSection::grids: return isExpanded || s.frameEnabled() || s.gridEnabled();
    }
    return false;
}

}  // namespace nw::section_list
