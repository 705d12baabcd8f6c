#include "presets/PresetManager.h"

#include <string_view>
#include <unordered_map>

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

// The texts of the elements of a JSON array, as they stand in it (whitespace between them left
// out); empty when the text is no array. Strings are skipped whole, escapes included.
std::vector<std::string> topLevelTexts(std::string_view json) {
    std::vector<std::string> out;
    std::size_t i = json.find_first_not_of(" \t\r\n");
    if (i == std::string_view::npos || json[i] != '[') return {};
    int depth = 0;
    bool inString = false;
    std::size_t start = std::string_view::npos;
    for (++i; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (start == std::string_view::npos && c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != ']' &&
            c != ',')
            start = i;
        if (c == '"') inString = true;
        else if (c == '{' || c == '[') ++depth;
        else if (c == '}' || c == ']') {
            if (depth == 0) {  // the array's own end
                if (start != std::string_view::npos) {
                    auto text = json.substr(start, i - start);
                    text.remove_suffix(text.size() - (text.find_last_not_of(" \t\r\n") + 1));
                    out.emplace_back(text);
                }
                return out;
            }
            --depth;
        } else if (c == ',' && depth == 0) {
            auto text = json.substr(start, i - start);
            text.remove_suffix(text.size() - (text.find_last_not_of(" \t\r\n") + 1));
            out.emplace_back(text);
            start = std::string_view::npos;
        }
    }
    return {};
}

// Same ids, titles, names, folder state and members in the same order: all of an entry but its
// presets' settings.
bool sameOutline(const PresetListEntry& a, const PresetListEntry& b) {
    if (a.isPreset() != b.isPreset() || a.id() != b.id()) return false;
    if (a.isPreset()) return a.presetValue().title == b.presetValue().title;
    const auto& g = a.groupValue();
    const auto& h = b.groupValue();
    if (g.name != h.name || g.collapsed != h.collapsed || g.presets.size() != h.presets.size()) return false;
    for (std::size_t i = 0; i < g.presets.size(); ++i)
        if (g.presets[i].id != h.presets[i].id || g.presets[i].title != h.presets[i].title) return false;
    return true;
}

bool touches(const PresetListEntry& entry, const std::vector<platform::Uuid>& ids) {
    for (const auto& id : ids) {
        if (entry.id() == id) return true;
        if (entry.isGroup())
            for (const auto& p : entry.groupValue().presets)
                if (p.id == id) return true;
    }
    return false;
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

const std::vector<PresetListEntry>& PresetManager::currentEntries() const {
    static const std::vector<PresetListEntry> none;
    auto data = defaults_->dataForKey(entriesKey);
    if (!data) return none;
    if (entriesCache_ && entriesCache_->bytes == *data) return entriesCache_->entries;
    auto entries = platform::decodeJson(textOf(*data), PresetListEntry::listFromJson);
    if (!entries) return none;
    auto texts = topLevelTexts(textOf(*data));
    if (texts.size() != entries->size()) texts.clear();
    entriesCache_ = EntriesCache{std::move(*data), std::move(*entries), std::move(texts)};
    return entriesCache_->entries;
}

std::vector<PresetListEntry> PresetManager::loadEntries() const { return currentEntries(); }

bool PresetManager::saveEntries(const std::vector<PresetListEntry>& entries, std::string* why) {
    return storeEntries(entries, nullptr, why);
}

bool PresetManager::saveEntriesReusing(const std::vector<PresetListEntry>& entries,
                                       const std::vector<platform::Uuid>& settingsChanged, std::string* why) {
    return storeEntries(entries, &settingsChanged, why);
}

bool PresetManager::storeEntries(const std::vector<PresetListEntry>& entries,
                                 const std::vector<platform::Uuid>* settingsChanged, std::string* why) {
    // A longer list would not come back whole: its export could not be imported again.
    if (const std::size_t count = presetCount(entries); count > kMaxPresetRecords) {
        std::string reason = "the list would hold " + std::to_string(count) + " presets, more than " +
                             std::to_string(kMaxPresetRecords);
        platform::Log::error(std::string("[PresetManager] Presetliste nicht gespeichert, \"") + entriesKey +
                             "\" bleibt unverändert: " + reason);
        if (why) *why = std::move(reason);
        return false;
    }
    // Each entry's text: the stored one where the entry is still what it was, else encoded anew.
    std::unordered_map<platform::Uuid, std::size_t> before;
    const bool reuse = settingsChanged && entriesCache_ && !entriesCache_->texts.empty();
    if (reuse) {
        before.reserve(entriesCache_->entries.size());
        for (std::size_t i = 0; i < entriesCache_->entries.size(); ++i) before.emplace(entriesCache_->entries[i].id(), i);
    }
    std::vector<std::string> texts;
    texts.reserve(entries.size());
    std::size_t length = 2;
    for (const auto& entry : entries) {
        std::optional<std::string> text;
        if (reuse)
            if (const auto found = before.find(entry.id()); found != before.end()) {
                const auto& old = entriesCache_->entries[found->second];
                if (sameOutline(old, entry) && !touches(entry, *settingsChanged)) text = entriesCache_->texts[found->second];
            }
        if (!text) {
            std::string error;
            try {
                text = platform::tryEncodeJsonCanonical(entry.toJson(), &error);
            } catch (const std::exception& e) {
                error = e.what();
            }
            if (!text) {
                platform::Log::error(std::string("[PresetManager] Presetliste konnte nicht kodiert werden, \"") +
                                     entriesKey + "\" bleibt unverändert: " + error);
                if (why) *why = "the list could not be encoded";
                return false;
            }
        }
        length += text->size() + 1;
        texts.push_back(std::move(*text));
    }
    platform::PlistData bytes;
    bytes.reserve(length);
    bytes.push_back('[');
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) bytes.push_back(',');
        bytes.insert(bytes.end(), texts[i].begin(), texts[i].end());
    }
    bytes.push_back(']');
    defaults_->set(entriesKey, bytes);
    entriesCache_ = EntriesCache{std::move(bytes), entries, std::move(texts)};
    return true;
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
    for (const auto& entry : currentEntries()) {
        if (entry.isPreset()) {
            if (entry.presetValue().id == id) return entry.presetValue();
            continue;
        }
        for (const auto& p : entry.groupValue().presets)
            if (p.id == id) return p;
    }
    return std::nullopt;
}

void PresetManager::expandGroup(const platform::Uuid& presetID) {
    const auto& current = currentEntries();
    for (std::size_t i = 0; i < current.size(); ++i) {
        if (!current[i].isGroup() || !current[i].groupValue().collapsed) continue;
        for (const auto& p : current[i].groupValue().presets) {
            if (p.id != presetID) continue;
            std::vector<PresetListEntry> entries = current;
            entries[i].groupValue().collapsed = false;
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
