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

bool PresetManager::saveEntries(const std::vector<PresetListEntry>& entries, std::string* why) {
    // A longer list would not come back whole: its export could not be imported again.
    if (const std::size_t count = presetCount(entries); count > kMaxPresetRecords) {
        std::string reason = "the list would hold " + std::to_string(count) + " presets, more than " +
                             std::to_string(kMaxPresetRecords);
        platform::Log::error(std::string("[PresetManager] Presetliste nicht gespeichert, \"") + entriesKey +
                             "\" bleibt unverändert: " + reason);
        if (why) *why = std::move(reason);
        return false;
    }
    if (storeJson(entriesKey, [&] { return PresetListEntry::listToJson(entries); }, "Presetliste")) return true;
    if (why) *why = "the list could not be encoded";
    return false;
}

std::size_t PresetManager::presetCount(const std::vector<PresetListEntry>& entries) {
    std::size_t count = 0;
    for (const auto& e : entries) count += e.isPreset() ? 1 : e.groupValue().presets.size();
    return count;
}

std::string PresetManager::listFullMessage(std::size_t inList, std::size_t adding) {
    return "A preset list holds at most " + std::to_string(kMaxPresetRecords) + " presets; this one holds " +
           std::to_string(inList) + (adding == 1 ? ", so no preset was added." : " and has no room for " +
           std::to_string(adding) + " more, so none were added.") +
           " Delete presets to make room; nothing stored was changed.";
}

std::vector<SetAsideReport> PresetManager::setAsideWhatCannotBeLoaded() {
    std::vector<SetAsideReport> reports;
    // The current list: the first kMaxPresetRecords presets in list order stay (a folder cut
    // through keeps its first members), the rest go aside; folders emptied by the cut go too.
    if (const auto data = defaults_->dataForKey(entriesKey)) {
        std::string error;
        auto entries = platform::decodeJson(textOf(*data), PresetListEntry::listFromJson, &error);
        SetAsideReport report;
        report.list = "panel";
        if (!entries) {
            report.reason = "the stored list could not be read: " + error;
            report.files = PresetSetAside::writeBytes(*data, "Panel presets (unreadable)", "json");
            if (report.files) defaults_->removeObjectForKey(entriesKey);
            reports.push_back(std::move(report));
        } else if (const std::size_t count = presetCount(*entries); count > kMaxPresetRecords) {
            std::vector<PresetListEntry> kept;
            PresetDataList aside;
            std::size_t room = kMaxPresetRecords;
            auto setAside = [&](const PresetDataSnapshot& p) {
                aside.push_back(std::make_shared<PresetData>(p.title, p.id, p.preset.makeLegacyPreset()));
            };
            for (auto& e : *entries) {
                if (e.isPreset()) {
                    if (room > 0) {
                        --room;
                        kept.push_back(std::move(e));
                    } else {
                        setAside(e.presetValue());
                    }
                    continue;
                }
                auto& members = e.groupValue().presets;
                const std::size_t keep = std::min(room, members.size());
                for (std::size_t i = keep; i < members.size(); ++i) setAside(members[i]);
                room -= keep;
                if (keep == 0 && !members.empty()) continue;
                members.resize(keep);
                kept.push_back(std::move(e));
            }
            report.presets = aside.size();
            report.kept = kMaxPresetRecords;
            report.reason = "the stored list holds " + std::to_string(count) + " presets, more than the " +
                            std::to_string(kMaxPresetRecords) + " a list holds";
            report.files = PresetSetAside::writeDocuments(aside, "Panel presets not loaded");
            if (report.files) saveEntries(kept);
            reports.push_back(std::move(report));
        }
    }
    // The older bar's list is read only when it is used (it may be long to read); one larger than
    // its reader takes cannot be read at all, and would slow every save of the defaults.
    if (const auto data = defaults_->dataForKey(legacyPresetsKey);
        data && data->size() > platform::UnarchiveOptions::kDefaultMaxBytes) {
        std::optional<SetAsideReport> report;
        setAsideUnreadableLegacyList(report);
        if (report) reports.push_back(std::move(*report));
    }
    for (const auto& r : reports) {
        if (r.files)
            platform::Log::error("[PresetManager] Gespeicherte Presetliste (" + r.list + ") nicht ganz geladen (" +
                                 r.reason + "): " + std::to_string(r.presets) + " Presets beiseitegelegt in " +
                                 PresetSetAside::describe(r.files));
        else
            platform::Log::error("[PresetManager] Gespeicherte Presetliste (" + r.list + ") nicht ganz ladbar (" +
                                 r.reason + ") und nicht beiseitelegbar, sie bleibt gespeichert: " + r.files.error);
    }
    return reports;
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

bool PresetManager::appendLegacyPreset(std::shared_ptr<PresetData> preset, std::string* why,
                                       std::optional<SetAsideReport>* setAside) {
    return appendLegacyPresets(PresetDataList{std::move(preset)}, why, setAside);
}

bool PresetManager::setAsideUnreadableLegacyList(std::optional<SetAsideReport>& report) {
    const auto data = defaults_->dataForKey(legacyPresetsKey);
    if (!data) return true;
    std::string error;
    if (data->size() <= platform::UnarchiveOptions::kDefaultMaxBytes && unarchivePresetList(*data, &error)) return true;
    if (error.empty())
        error = "the archived list takes " + std::to_string(data->size()) + " bytes, more than the " +
                std::to_string(platform::UnarchiveOptions::kDefaultMaxBytes) + " its reader takes";
    report.emplace();
    report->list = "menuBar";
    report->reason = "the stored list could not be read: " + error;
    // A list refused for its length alone still has its presets: they go aside as documents that
    // import again. Anything else is kept byte for byte.
    if (const auto whole = unarchiveOverlongPresetList(*data)) {
        report->presets = whole->size();
        report->files = PresetSetAside::writeDocuments(*whole, "Menu bar presets not loaded");
    } else {
        report->files = PresetSetAside::writeBytes(*data, "Menu bar presets (unreadable)", "nwv3");
    }
    if (!report->files) return false;
    defaults_->removeObjectForKey(legacyPresetsKey);
    return true;
}

bool PresetManager::appendLegacyPresets(const PresetDataList& presets, std::string* why,
                                        std::optional<SetAsideReport>* setAside) {
    std::optional<SetAsideReport> report;
    if (!setAsideUnreadableLegacyList(report)) {
        const std::string reason = report->reason + "; it could not be set aside (" + report->files.error +
                                   "), so it stays stored";
        platform::Log::error("[PresetManager] Preset-Liste nicht gespeichert: " + reason);
        if (why) *why = reason;
        if (setAside) *setAside = std::move(report);
        return false;
    }
    if (report)
        platform::Log::error("[PresetManager] Gespeicherte Preset-Liste der Menüleiste nicht lesbar (" + report->reason +
                             "), beiseitegelegt in " + PresetSetAside::describe(report->files));
    if (setAside) *setAside = report;
    PresetDataList list = legacyPresets();
    if (list.size() + presets.size() > kMaxPresetRecords) {
        std::string reason = listFullMessage(list.size(), presets.size());
        platform::Log::error("[PresetManager] Preset-Liste nicht gespeichert, die gespeicherte bleibt: " + reason);
        if (why) *why = std::move(reason);
        return false;
    }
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
