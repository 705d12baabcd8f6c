#pragma once
// The user's presets in the application's user defaults. Three generations of the list are kept
// side by side:
//   "presetEntriesV3"  JSON array of PresetListEntry: the current list (with folders)
//   "presetsV2"        JSON array of PresetDataSnapshot: the flat list of the previous generation
//   "presets"          keyed archive of a PresetData array: the legacy list (older popover
//                      interface, preset documents), with "lastActivePreset" (one PresetData)
// and the active preset: "lastActivePresetV2" (JSON PresetDataSnapshot) with its baseline, the
// canonical JSON of a capture taken right after it was applied ("v4ActivePresetBaseline", the
// preset's id in "v4ActivePresetBaselineID").
//
// Nothing is cached: every read goes to the user defaults and every write replaces the stored
// value at once. Reads never report errors: a value that cannot be read counts as absent.
// A list or preset that cannot be encoded (a number that is not finite) is never stored and
// never removes or replaces what is stored; the save says so and logs. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Uuid.h"
#include "presets/PresetData.h"
#include "presets/PresetDataSnapshot.h"
#include "presets/PresetListEntry.h"

namespace nw {

namespace platform {
class UserDefaults;
}
class SettingsStore;

struct ActivePresetBaseline {
    platform::Uuid id;
    std::string data;  // canonical snapshot JSON
    friend bool operator==(const ActivePresetBaseline&, const ActivePresetBaseline&) = default;
};

class PresetManager {
public:
    static constexpr const char* entriesKey = "presetEntriesV3";
    static constexpr const char* flatPresetsKey = "presetsV2";
    static constexpr const char* lastActivePresetSnapshotKey = "lastActivePresetV2";
    static constexpr const char* baselineKey = "v4ActivePresetBaseline";
    static constexpr const char* baselineIDKey = "v4ActivePresetBaselineID";
    static constexpr const char* legacyPresetsKey = "presets";
    static constexpr const char* legacyLastActivePresetKey = "lastActivePreset";
    static constexpr const char* migratedToCodableKey = "presetsMigratedToCodable";
    static constexpr const char* migratedToEntriesKey = "presetsMigratedToEntries";

    // The single store over the standard user defaults.
    static PresetManager& shared();
    // A store over the given defaults (the standard ones when null). Tests make their own.
    explicit PresetManager(platform::UserDefaults* defaults = nullptr);
    PresetManager(const PresetManager&) = delete;
    PresetManager& operator=(const PresetManager&) = delete;
    virtual ~PresetManager() = default;

    // Position in the legacy list of the legacy active preset, as last set; not persisted.
    std::int64_t lastActivePresetIndex = 0;

    // ---- the current list ----
    std::vector<PresetListEntry> loadEntries() const;
    // False (stored list kept, reason logged) when the list cannot be encoded.
    bool saveEntries(const std::vector<PresetListEntry>& entries);
    // Presets of the list in order, each folder's presets in its place.
    std::vector<PresetDataSnapshot> allPresets() const;
    // The first preset with the id, inside open or closed folders too.
    std::optional<PresetDataSnapshot> preset(const platform::Uuid& id) const;
    // Opens the first closed folder holding the id and saves the list; nothing otherwise.
    void expandGroup(const platform::Uuid& presetID);

    // ---- the active preset ----
    std::optional<PresetDataSnapshot> lastActivePresetSnapshot() const;
    // None removes the key. False (stored value kept, logged) when the preset cannot be encoded.
    bool setLastActivePresetSnapshot(const std::optional<PresetDataSnapshot>& preset);
    // Present only when both keys are there and the id text is a UUID.
    std::optional<ActivePresetBaseline> activePresetBaseline() const;
    // None removes both keys.
    void setActivePresetBaseline(const std::optional<ActivePresetBaseline>& baseline);
    // The baseline of the preset with this id from a capture of the settings as they are now (just
    // applied or saved); both keys go when the capture cannot be encoded.
    void setActivePresetBaseline(const platform::Uuid& id, const SettingsStore& settings);
    // True when a baseline for this id exists and a fresh capture of the settings differs from it
    // in any byte. False without a baseline, for another id, or when the capture cannot be encoded.
    bool isPresetModified(const platform::Uuid& id, const SettingsStore& settings) const;

    // ---- the legacy list (keyed archives) ----
    PresetDataList legacyPresets() const;
    // False (stored list kept, `why` says why, logged) for a list the reader would refuse: more
    // than kMaxPresetRecords presets, or an archive larger than the unarchiver takes.
    bool saveLegacyPresets(const PresetDataList& presets, std::string* why = nullptr);
    void appendLegacyPreset(std::shared_ptr<PresetData> preset);
    // The presets after the stored ones, saved once; false as saveLegacyPresets.
    bool appendLegacyPresets(const PresetDataList& presets, std::string* why = nullptr);
    std::shared_ptr<PresetData> lastActivePreset() const;
    // With a value also sets lastActivePresetIndex (its position in the legacy list, else 0);
    // null removes the key and leaves the index.
    void setLastActivePreset(const std::shared_ptr<PresetData>& preset);

    // ---- the flat list and the one-time migrations ----
    std::vector<PresetDataSnapshot> loadFlatPresets() const;
    // False (stored list kept, logged) when the list cannot be encoded. Virtual so that a test can
    // make the first migration's save fail: the archive reader refuses every value that could.
    virtual bool saveFlatPresets(const std::vector<PresetDataSnapshot>& presets);
    // Legacy archives -> flat JSON list (and the active preset); once, marked by its key. A failed
    // save leaves the marker unset so that the next start tries again.
    void migrateToCodable();
    // Flat list -> entries, unless entries exist already; once, marked by its key. Runs only after
    // migrateToCodable has completed (its marker is set), so a retried first migration is always
    // followed by this one.
    void migrateToEntries();

    platform::UserDefaults& defaults() const { return *defaults_; }

private:
    template <class Encode>
    bool storeJson(const char* key, Encode&& encode, const char* what);

    platform::UserDefaults* defaults_;
};

}  // namespace nw
