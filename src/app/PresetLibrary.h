#pragma once
// What the application core uses of the preset storage: looking presets up, the active preset
// and its edit baseline, folders, the legacy list that preset documents replace, and the
// one-time list migrations at launch. The program's library is the preset manager's; tests
// install their own.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Uuid.h"
#include "presets/PresetData.h"
#include "presets/PresetDataSnapshot.h"

namespace nw {

class PresetLibrary {
public:
    virtual ~PresetLibrary() = default;

    // The library of the program.
    static PresetLibrary& standard();

    virtual void migrateToCodable() = 0;
    virtual void migrateToEntries() = 0;
    // The first preset with this id, top-level or inside a folder, in list order.
    virtual std::optional<PresetDataSnapshot> preset(const platform::Uuid& id) = 0;
    // The list flattened in list order.
    virtual std::vector<PresetDataSnapshot> allPresets() = 0;
    virtual std::optional<PresetDataSnapshot> lastActivePresetSnapshot() = 0;
    virtual void setLastActivePresetSnapshot(const std::optional<PresetDataSnapshot>& preset) = 0;
    virtual void expandGroup(const platform::Uuid& containing) = 0;
    // (canonical snapshot data, preset id), or nothing to remove both keys.
    virtual void setActivePresetBaseline(const std::optional<std::pair<std::string, platform::Uuid>>& baseline) = 0;
    // Replaces the legacy preset list (keyed archive under "presets").
    virtual void saveLegacyPresets(const PresetDataList& presets) = 0;
};

}  // namespace nw
