#include "presets/PresetManager.h"

#include <string_view>

#include "platform/Json.h"
#include "platform/KeyedArchive.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "presets/PresetSnapshot.h"

namespace nw {

namespace {

platform::PlistData bytesOf(std::string_view text) { return platform::PlistData(text.begin(), text.end()); }

std::string_view textOf(const platform::PlistData& data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

// The JSON stored under the key, decoded; nothing when missing or undecodable.
template <class F>
auto readJson(const platform::UserDefaults& defaults, const char* key, F&& decode)
    -> decltype(platform::decodeJson(std::string_view{}, decode)) {
    const auto data = defaults.dataForKey(key);
    if (!data) return std::nullopt;
    return platform::decodeJson(textOf(*data), decode);
}

std::optional<PresetDataSnapshot> snapshotOfLegacy(const PresetData& legacy) {
    if (!legacy.preset) return std::nullopt;
    return PresetDataSnapshot{legacy.identifier, legacy.title.value_or("Untitled"),
                              PresetSnapshot::fromLegacyPreset(*legacy.preset)};
}

}  // namespace

PresetManager& PresetManager::shared() {
    static PresetManager* manager = new PresetManager();
    return *manager;
}

PresetManager::PresetManager(platform::UserDefaults* defaults)
    : defaults_(defaults ? defaults : &platform::UserDefaults::standard()) {}

template <class Encode>
bool PresetManager::storeJson(const char* key, Encode&& encode, const char* what) {
    std::string error;
    std::optional<std::string> text;
    try {
        text = platform::tryEncodeJsonCanonical(encode(), &error);
    } catch (const std::exception& e) {
        error = e.what();
    }
    if (!text) {
        platform::Log::error(std::string("[PresetManager] ") + what + " konnte nicht kodiert werden, \"" + key +
                             "\" bleibt unverändert: " + error);
        return false;
    }
    defaults_->set(key, bytesOf(*text));
    return true;
}

// ---- the current list ----------------------------------------------------------------------------------

std::vector<PresetListEntry> PresetManager::loadEntries() const {
    return readJson(*defaults_, entriesKey, PresetListEntry::listFromJson).value_or(std::vector<PresetListEntry>{});
}

bool PresetManager::saveEntries(const std::vector<PresetListEntry>& entries) {
    return storeJson(entriesKey, [&] { return PresetListEntry::listToJson(entries); }, "Presetliste");
}

std::vector<PresetDataSnapshot> PresetManager::allPresets() const {
    std::vector<PresetDataSnapshot> out;
    for (auto& entry : loadEntries()) {
        if (entry.isPreset()) {
            out.push_back(std::move(entry.presetValue()));
        } else {
            for (auto& p : entry.groupValue().presets) out.push_back(std::move(p));
        }
    }
    return out;
}

std::optional<PresetDataSnapshot> PresetManager::preset(const platform::Uuid& id) const {
    for (auto& p : allPresets())
        if (p.id == id) return std::move(p);
    return std::nullopt;
}

void PresetManager::expandGroup(const platform::Uuid& presetID) {
    std::vector<PresetListEntry> entries = loadEntries();
    for (auto& entry : entries) {
        if (!entry.isGroup() || !entry.groupValue().collapsed) continue;
        for (const auto& p : entry.groupValue().presets) {
            if (p.id != presetID) continue;
            entry.groupValue().collapsed = false;
            saveEntries(entries);
            return;
        }
    }
}

// ---- the active preset -----------------------------------------------------------------------------------

std::optional<PresetDataSnapshot> PresetManager::lastActivePresetSnapshot() const {
    return readJson(*defaults_, lastActivePresetSnapshotKey, PresetDataSnapshot::fromJson);
}

bool PresetManager::setLastActivePresetSnapshot(const std::optional<PresetDataSnapshot>& preset) {
    if (!preset) {
        defaults_->removeObjectForKey(lastActivePresetSnapshotKey);
        return true;
    }
    return storeJson(lastActivePresetSnapshotKey, [&] { return preset->toJson(); }, "Aktives Preset");
}

std::optional<ActivePresetBaseline> PresetManager::activePresetBaseline() const {
    const auto data = defaults_->dataForKey(baselineKey);
    const auto idText = defaults_->stringForKey(baselineIDKey);
    if (!data || !idText) return std::nullopt;
    // Only a stored string counts (stringForKey also renders numbers as text).
    const auto stored = defaults_->objectForKey(baselineIDKey);
    if (!stored || !stored->isString()) return std::nullopt;
    const auto id = platform::Uuid::fromString(*idText);
    if (!id) return std::nullopt;
    return ActivePresetBaseline{*id, std::string(textOf(*data))};
}

void PresetManager::setActivePresetBaseline(const std::optional<ActivePresetBaseline>& baseline) {
    if (!baseline) {
        defaults_->removeObjectForKey(baselineKey);
        defaults_->removeObjectForKey(baselineIDKey);
        return;
    }
    defaults_->set(baselineKey, bytesOf(baseline->data));
    defaults_->setString(baselineIDKey, baseline->id.string());
}

void PresetManager::setActivePresetBaseline(const platform::Uuid& id, const SettingsStore& settings) {
    const auto data = PresetSnapshot::capturePresetSnapshot(settings).canonicalSnapshotData();
    if (data)
        setActivePresetBaseline(ActivePresetBaseline{id, *data});
    else
        setActivePresetBaseline(std::nullopt);
}

bool PresetManager::isPresetModified(const platform::Uuid& id, const SettingsStore& settings) const {
    const auto baseline = activePresetBaseline();
    if (!baseline || baseline->id != id) return false;
    const auto current = PresetSnapshot::capturePresetSnapshot(settings).canonicalSnapshotData();
    if (!current) return false;
    return *current != baseline->data;
}

// ---- the legacy list -------------------------------------------------------------------------------------

PresetDataList PresetManager::legacyPresets() const {
    const auto data = defaults_->dataForKey(legacyPresetsKey);
    if (!data) return {};
    return unarchivePresetList(*data).value_or(PresetDataList{});
}

bool PresetManager::saveLegacyPresets(const PresetDataList& presets, std::string* why) {
    std::string reason;
    platform::PlistData bytes;
    if (presets.size() > kMaxPresetRecords) {
        reason = "the list would hold " + std::to_string(presets.size()) + " presets, more than " +
                 std::to_string(kMaxPresetRecords);
    } else {
        bytes = archivePresetList(presets);
        if (bytes.size() > platform::UnarchiveOptions::kDefaultMaxBytes)
            reason = "the archived list would take " + std::to_string(bytes.size()) + " bytes, more than the " +
                     std::to_string(platform::UnarchiveOptions::kDefaultMaxBytes) + " its reader takes";
    }
    if (!reason.empty()) {
        platform::Log::error("[PresetManager] Preset-Liste nicht gespeichert, die gespeicherte bleibt: " + reason);
        if (why) *why = std::move(reason);
        return false;
    }
    defaults_->set(legacyPresetsKey, std::move(bytes));
    return true;
}

void PresetManager::appendLegacyPreset(std::shared_ptr<PresetData> preset) {
    PresetDataList list = legacyPresets();
    list.push_back(std::move(preset));
    saveLegacyPresets(list);
}

bool PresetManager::appendLegacyPresets(const PresetDataList& presets, std::string* why) {
    PresetDataList list = legacyPresets();
    list.insert(list.end(), presets.begin(), presets.end());
    return saveLegacyPresets(list, why);
}

std::shared_ptr<PresetData> PresetManager::lastActivePreset() const {
    const auto data = defaults_->dataForKey(legacyLastActivePresetKey);
    if (!data) return nullptr;
    return unarchivePresetData(*data);
}

void PresetManager::setLastActivePreset(const std::shared_ptr<PresetData>& preset) {
    if (!preset) {
        defaults_->removeObjectForKey(legacyLastActivePresetKey);
        return;
    }
    defaults_->set(legacyLastActivePresetKey, archivePresetData(preset));
    lastActivePresetIndex = 0;
    const PresetDataList list = legacyPresets();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i]->identifier == preset->identifier) {
            lastActivePresetIndex = static_cast<std::int64_t>(i);
            break;
        }
    }
}

// ---- the flat list and the migrations --------------------------------------------------------------------

std::vector<PresetDataSnapshot> PresetManager::loadFlatPresets() const {
    return readJson(*defaults_, flatPresetsKey, PresetDataSnapshot::listFromJson)
        .value_or(std::vector<PresetDataSnapshot>{});
}

bool PresetManager::saveFlatPresets(const std::vector<PresetDataSnapshot>& presets) {
    return storeJson(flatPresetsKey, [&] { return PresetDataSnapshot::listToJson(presets); }, "Flache Presetliste");
}

void PresetManager::migrateToCodable() {
    if (defaults_->boolForKey(migratedToCodableKey)) return;
    bool complete = true;
    const PresetDataList legacy = legacyPresets();
    if (!legacy.empty()) {
        std::vector<PresetDataSnapshot> converted;
        for (const auto& p : legacy)
            if (auto s = snapshotOfLegacy(*p)) converted.push_back(std::move(*s));
        if (saveFlatPresets(converted))
            platform::Log::info("[PresetManager] Migrated " + std::to_string(converted.size()) +
                                " presets from NSCoding to Codable JSON");
        else
            complete = false;
    }
    if (const auto active = lastActivePreset()) {
        if (auto s = snapshotOfLegacy(*active)) complete = setLastActivePresetSnapshot(*s) && complete;
    }
    if (complete) defaults_->setBool(migratedToCodableKey, true);
}

void PresetManager::migrateToEntries() {
    if (defaults_->boolForKey(migratedToEntriesKey)) return;
    // The flat list is this migration's input: while the first migration has not completed, it may
    // be missing or stale, and marking this one as run would keep a later retry of the first from
    // ever reaching the current list. Wait for the first to complete.
    if (!defaults_->boolForKey(migratedToCodableKey)) {
        platform::Log::info("[PresetManager] Umstellung auf PresetListEntry wartet auf die Umstellung nach JSON");
        return;
    }
    if (loadEntries().empty()) {
        std::vector<PresetDataSnapshot> flat = loadFlatPresets();
        if (!flat.empty()) {
            const std::size_t count = flat.size();
            std::vector<PresetListEntry> entries;
            entries.reserve(count);
            for (auto& p : flat) entries.push_back(PresetListEntry::preset(std::move(p)));
            if (!saveEntries(entries)) return;
            platform::Log::info("[PresetManager] Migrated " + std::to_string(count) +
                                " flat presets to PresetListEntry format");
        }
    }
    defaults_->setBool(migratedToEntriesKey, true);
}

}  // namespace nw
