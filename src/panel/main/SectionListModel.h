#pragma once
// Which sections the panel lists and how: hidden, a dimmed placeholder while detached, a row
// while collapsed (and for a tool section while its feature is off), a card of row and content
// otherwise; the expanded list persisted under "v4ExpandedSections"; the eight visibility
// settings; and whether a section's content is built at all. Plain rules over the settings
// store, so the list widget only draws what these say.
#include <set>
#include <string>
#include <vector>

#include "panel/controls/FeatureSection.h"

namespace nw {

class SettingsStore;

namespace section_list {

inline constexpr const char* kExpandedSectionsKey = "v4ExpandedSections";

enum class BlockKind { hidden, placeholder, row, card };

// Names that match no section are skipped (and stay stored).
std::set<FeatureSection> expandedSections(const SettingsStore& settings);
// Expanding appends the name when it is missing (nothing is written when it is there);
// collapsing removes every occurrence. The list goes to the store and to the user defaults.
void setExpanded(SettingsStore& settings, FeatureSection section, bool expanded);

bool isSectionVisible(const SettingsStore& settings, FeatureSection section);
// Stores plainly when unchanged (observers then hear nothing).
void setSectionVisibleValue(SettingsStore& settings, FeatureSection section, bool visible);

bool isSmoothingActive(const SettingsStore& settings);
// Whether the section's feature is on (never for presets and recording).
bool isSectionActive(const SettingsStore& settings, FeatureSection section);

// The visible sections in list order.
std::vector<FeatureSection> visibleSections(const SettingsStore& settings);

BlockKind blockKind(const SettingsStore& settings, FeatureSection section, bool detached);

// Whether the section contributes content with this expanded flag (forced for detached windows).
bool buildsContent(const SettingsStore& settings, FeatureSection section, bool isExpanded);

}  // namespace section_list
}  // namespace nw
