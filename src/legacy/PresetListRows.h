#pragma once
// The preset list as the older interface's presets popover shows it: one row per preset of the
// stored list (the one the panel's preset browser shows), the presets of each folder in the
// folder's place. The popover keeps no copy: every call reads the stored list again and every
// change stores the whole list at once, so the browser and the popover always show the same list.
//
// Rows hand their presets out in the older record form (title, identifier and the settings as a
// legacy Preset), which is what the bar applies and what preset documents hold. A change that
// cannot be stored leaves the stored list as it was and answers false. Main thread only.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "platform/Uuid.h"
#include "presets/PresetData.h"

namespace nw {

class PresetManager;
class SettingsStore;

class PresetListRows {
public:
    explicit PresetListRows(PresetManager& store) : store_(store) {}

    std::size_t count() const;
    // Every row's preset, in row order.
    PresetDataList records() const;
    // The row's preset; null outside the list.
    std::shared_ptr<PresetData> record(std::size_t row) const;
    // The row of the preset with this identifier.
    std::optional<std::size_t> rowOf(const platform::Uuid& id) const;

    // Adds the preset at the end of the list (outside every folder). False without settings.
    bool append(const PresetData& record);
    // Gives the row's preset a new title; its identifier and settings stay.
    bool rename(std::size_t row, const std::string& title);
    bool remove(std::size_t row);
    // Moves the row's preset to `to`, a gap counted before the move (0 = above the first row,
    // count() = below the last): it lands before the preset that follows the gap, in that
    // preset's folder, or at the end of the list.
    bool move(std::size_t from, std::size_t to);
    // Replaces the whole list with the records (a record without settings is left out).
    bool replaceAll(const PresetDataList& records);

    // The active preset: the one the browser shows selected.
    std::optional<platform::Uuid> activeID() const;
    // Makes the row's preset the active one in both of its stored forms.
    bool setActive(std::size_t row);
    // The same, after the preset was applied to `settings`: the browser takes what they hold now
    // as the preset's unmodified state.
    bool setApplied(std::size_t row, const SettingsStore& settings);

private:
    PresetManager& store_;
};

}  // namespace nw
