#include "presets/PresetManager.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "platform/ArchivedArrayEditor.h"
#include "platform/DispatchQueue.h"
#include "platform/Json.h"
#include "platform/KeyedArchive.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "presets/PresetSnapshot.h"

namespace nw {

namespace {

platform::PlistData bytesOf(std::string_view text) { return platform::PlistData(text.begin(), text.end()); }

// The data stored under the key, shared with the defaults (no copy); null when absent or no data.
std::shared_ptr<const platform::PropertyList> storedData(const platform::UserDefaults& defaults, const char* key) {
    auto value = defaults.sharedObjectForKey(key);
    return value && value->isData() ? value : nullptr;
}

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

std::string_view textView(std::string_view text) { return text; }
std::string_view textView(const std::shared_ptr<const std::string>& text) { return *text; }

// A JSON array of the element texts.
template <class Text>
platform::PlistData jsonArray(const std::vector<Text>& texts) {
    std::size_t length = 2;
    for (const auto& t : texts) length += textView(t).size() + 1;
    platform::PlistData bytes;
    bytes.reserve(length);
    bytes.push_back('[');
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) bytes.push_back(',');
        const std::string_view text = textView(texts[i]);
        bytes.insert(bytes.end(), text.begin(), text.end());
    }
    bytes.push_back(']');
    return bytes;
}

// The texts of the elements of a JSON array, as they stand in it (whitespace between them left
// out); empty when the text is no array. Strings are skipped whole, escapes included.
std::vector<std::string_view> topLevelTextViews(std::string_view json) {
    std::vector<std::string_view> out;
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

// The entries of a list from their texts, each nothing where it does not decode. A long list is
// decoded on a few threads at once: at the start the panel waits for it.
std::vector<std::optional<PresetListEntry>> decodeEntries(const std::vector<std::string_view>& texts) {
    if (texts.empty()) return {};
    std::vector<std::optional<PresetListEntry>> decoded(texts.size());
    auto decodeRange = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) decoded[i] = platform::decodeJson(texts[i], PresetListEntry::fromJson);
    };
    constexpr std::size_t kEntriesPerThread = 512;
    const std::size_t threads =
        std::min<std::size_t>({4, std::max(1u, std::thread::hardware_concurrency()),
                               (texts.size() + kEntriesPerThread - 1) / kEntriesPerThread});
    const std::size_t share = (texts.size() + threads - 1) / threads;
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(decodeRange, t * share, std::min(texts.size(), (t + 1) * share));
    decodeRange(0, std::min(texts.size(), share));
    for (auto& h : helpers) h.join();
    return decoded;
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

void logReport(const SetAsideReport& r) {
    if (r.files && r.unreadable > 0)
        platform::Log::error("[PresetManager] Gespeicherte Presetliste (" + r.list + ") nicht ganz geladen (" + r.reason +
                             "): " + std::to_string(r.unreadable) +
                             (r.unreadable == 1 ? " unlesbarer Eintrag" : " unlesbare Einträge") + " beiseitegelegt in " +
                             PresetSetAside::describe(r.files) + ", " + std::to_string(r.kept) + " Presets geladen");
    else if (r.files)
        platform::Log::error("[PresetManager] Gespeicherte Presetliste (" + r.list + ") nicht ganz geladen (" + r.reason +
                             "): " + std::to_string(r.presets) + " Presets beiseitegelegt in " +
                             PresetSetAside::describe(r.files));
    else if (r.unreadable > 0)
        platform::Log::error("[PresetManager] Gespeicherte Presetliste (" + r.list + ") nicht ganz geladen (" + r.reason +
                             "): " + std::to_string(r.unreadable) +
                             (r.unreadable == 1 ? " unlesbarer Eintrag" : " unlesbare Einträge") +
                             " nicht beiseitelegbar, bleibt mit der Liste gespeichert (" + r.files.error + "), " +
                             std::to_string(r.kept) + " Presets geladen");
    else
        platform::Log::error("[PresetManager] Gespeicherte Presetliste (" + r.list + ") nicht ganz ladbar (" + r.reason +
                             ") und nicht beiseitelegbar, sie bleibt gespeichert: " + r.files.error);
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
                             "\" nicht geschrieben: " + error);
        return false;
    }
    defaults_->set(key, bytesOf(*text));
    return true;
}

// ---- the current list ----------------------------------------------------------------------------------

const std::vector<PresetListEntry>& PresetManager::currentEntries() const {
    static const std::vector<PresetListEntry> none;
    // While the key's change count stays, the stored bytes are the cached ones: no copy of them.
    const std::uint64_t changeCount = defaults_->changeCountForKey(entriesKey);
    if (entriesCache_ && entriesCache_->changeCount == changeCount) return entriesCache_->entries;
    auto stored = storedData(*defaults_, entriesKey);
    if (!stored) return none;
    if (entriesCache_ && entriesCache_->stored &&
        (entriesCache_->stored == stored || entriesCache_->stored->asData() == stored->asData())) {
        entriesCache_->changeCount = changeCount;
        entriesCache_->stored = std::move(stored);
        return entriesCache_->entries;
    }
    const std::string_view json = textOf(stored->asData());
    const auto views = topLevelTextViews(json);
    std::vector<std::shared_ptr<const std::string>> texts;
    texts.reserve(views.size());
    for (const auto& view : views) texts.push_back(std::make_shared<const std::string>(view));
    auto decoded = decodeEntries(views);
    const bool whole = !views.empty() && std::all_of(decoded.begin(), decoded.end(), [](auto& e) { return e.has_value(); });
    std::vector<PresetListEntry> entries;
    std::vector<std::shared_ptr<const std::string>> unreadable;
    if (whole) {
        entries.reserve(decoded.size());
        for (auto& e : decoded) entries.push_back(std::move(*e));
    } else if (auto list = platform::decodeJson(json, PresetListEntry::listFromJson)) {
        // Read whole, as the list's own decoder reads it.
        entries = std::move(*list);
        if (texts.size() != entries.size()) texts.clear();
    } else if (views.empty()) {
        return none;  // no list at all
    } else {
        // Entries that do not read (a field null or of another kind): the others are the list,
        // and the stored texts of these stay with it until they are set aside.
        std::vector<std::shared_ptr<const std::string>> readable;
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            if (decoded[i]) {
                entries.push_back(std::move(*decoded[i]));
                readable.push_back(std::move(texts[i]));
            } else {
                unreadable.push_back(std::move(texts[i]));
            }
        }
        texts = std::move(readable);
    }
    entriesCache_ = EntriesCache{changeCount, std::move(stored), std::move(entries), std::move(texts), std::move(unreadable)};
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
    // What of the stored list does not read is never written over before it is set aside: its
    // entries that do not read stay at the end of the list, a value of which nothing reads goes
    // aside first.
    std::vector<std::shared_ptr<const std::string>> carried;
    switch (storedDamage()) {
    case StoredDamage::none:
        break;
    case StoredDamage::entries:
        carried = entriesCache_->unreadable;
        break;
    case StoredDamage::whole: {
        auto report = setAsideValueOfAnotherKind(entriesKey, "panel", "Panel presets (unreadable)", "json");
        if (!report) {
            const auto stored = storedData(*defaults_, entriesKey);
            std::string error;
            platform::decodeJson(textOf(stored->asData()), PresetListEntry::listFromJson, &error);
            report = setAsideListBytes(stored->asData(), error);
        }
        logReport(*report);
        if (!report->files) {
            setAsideFailedAt_ = defaults_->changeCountForKey(entriesKey);
            std::string reason = "the stored list does not read and could not be saved aside (" + report->files.error + ")";
            platform::Log::error(std::string("[PresetManager] Presetliste nicht gespeichert, \"") + entriesKey +
                                 "\" bleibt unverändert: " + reason);
            if (why) *why = std::move(reason);
            return false;
        }
        break;
    }
    }
    // Each entry's text: the stored one where the entry is still what it was, else encoded anew.
    // Ids may repeat (the list's records allow it): an id found more than once, before or now,
    // names no single entry, and its entries are encoded anew.
    constexpr std::size_t kRepeated = static_cast<std::size_t>(-1);
    std::unordered_map<platform::Uuid, std::size_t> before;
    const bool reuse = settingsChanged && entriesCache_ && !entriesCache_->texts.empty();
    if (reuse) {
        before.reserve(entriesCache_->entries.size());
        for (std::size_t i = 0; i < entriesCache_->entries.size(); ++i) {
            const auto [at, added] = before.emplace(entriesCache_->entries[i].id(), i);
            if (!added) at->second = kRepeated;
        }
        std::unordered_set<platform::Uuid> now;
        now.reserve(entries.size());
        for (const auto& entry : entries)
            if (!now.insert(entry.id()).second)
                if (const auto at = before.find(entry.id()); at != before.end()) at->second = kRepeated;
    }
    std::vector<std::shared_ptr<const std::string>> texts;
    texts.reserve(entries.size());
    for (const auto& entry : entries) {
        std::shared_ptr<const std::string> text;
        if (reuse)
            if (const auto found = before.find(entry.id()); found != before.end() && found->second != kRepeated) {
                const auto& old = entriesCache_->entries[found->second];
                if (sameOutline(old, entry) && !touches(entry, *settingsChanged)) text = entriesCache_->texts[found->second];
            }
        if (!text) {
            std::string error;
            std::optional<std::string> encoded;
            try {
                encoded = platform::tryEncodeJsonCanonical(entry.toJson(), &error);
            } catch (const std::exception& e) {
                error = e.what();
            }
            if (!encoded) {
                platform::Log::error(std::string("[PresetManager] Presetliste konnte nicht kodiert werden, \"") +
                                     entriesKey + "\" bleibt unverändert: " + error);
                if (why) *why = "the list could not be encoded";
                return false;
            }
            text = std::make_shared<const std::string>(std::move(*encoded));
        }
        texts.push_back(std::move(text));
    }
    // Stored as one shared value, not copied: the cache keeps the same object.
    std::shared_ptr<const platform::PropertyList> value;
    if (carried.empty()) {
        value = std::make_shared<const platform::PropertyList>(jsonArray(texts));
    } else {
        auto all = texts;
        all.insert(all.end(), carried.begin(), carried.end());
        value = std::make_shared<const platform::PropertyList>(jsonArray(all));
    }
    const std::uint64_t countBefore = defaults_->changeCountForKey(entriesKey);
    defaults_->set(entriesKey, value);
    // A write that changed nothing (or was held) leaves the count: the next read compares bytes.
    const std::uint64_t after = defaults_->changeCountForKey(entriesKey);
    // The entries that could not be set aside are stored again as they were: not tried again at
    // the next read.
    if (!carried.empty() && setAsideFailedAt_ == countBefore) setAsideFailedAt_ = after;
    entriesCache_ =
        EntriesCache{after != countBefore ? after : 0, std::move(value), entries, std::move(texts), std::move(carried)};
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

namespace {

// The first key of an entry's text ("preset" or "group"), read without decoding the entry.
std::string_view firstKey(std::string_view text) {
    const auto open = text.find('"');
    if (open == std::string_view::npos) return {};
    const auto close = text.find('"', open + 1);
    if (close == std::string_view::npos) return {};
    return text.substr(open + 1, close - open - 1);
}

}  // namespace

// The presets beyond the bound, already taken out of the stored list and kept as their JSON text
// in a file: made into preset documents that import again. Pure work on its own data and files:
// it may run on any thread.
void PresetManager::convertSetAside(PendingSetAside& pending) {
    const auto entries = platform::decodeJson(textOf(pending.json), PresetListEntry::listFromJson);
    if (!entries) return;  // the text file stays: nothing is lost
    PresetDataList aside;
    aside.reserve(pending.report.presets);
    auto add = [&](const PresetDataSnapshot& p) {
        aside.push_back(std::make_shared<PresetData>(p.title, p.id, p.preset.makeLegacyPreset()));
        aside.back()->fieldsBeyondRecord = p.preset.fieldsBeyondLegacy();
    };
    for (const auto& e : *entries) {
        if (e.isPreset()) add(e.presetValue());
        else
            for (const auto& p : e.groupValue().presets) add(p);
    }
    SetAsideResult documents = PresetSetAside::writeDocuments(aside, "Panel presets not loaded");
    if (!documents) {
        platform::Log::error("[PresetManager] Beiseitegelegte Presets bleiben als Text in " +
                             PresetSetAside::describe(pending.report.files) + ": " + documents.error);
        return;
    }
    // The text stays beside them: preset files carry what an export carries, the text also the
    // folders.
    pending.report.files = std::move(documents);
}

std::vector<SetAsideReport> PresetManager::prepareSetAside(std::optional<PendingSetAside>& pending) {
    std::vector<SetAsideReport> reports;
    presetArchiveAllowedClasses();  // the archive's classes registered here, before any other thread archives
    if (auto report = setAsideValueOfAnotherKind(entriesKey, "panel", "Panel presets (unreadable)", "json"))
        reports.push_back(std::move(*report));
    if (const auto stored = storedData(*defaults_, entriesKey)) {
        // Counted from the entries' texts (views into the stored value, which is shared, not
        // copied): only folders are decoded, so that a list of any length is measured quickly;
        // the panel decodes what it keeps.
        const platform::PlistData* data = &stored->asData();
        const std::string_view json = textOf(*data);
        std::vector<std::string_view> texts = topLevelTextViews(json);
        std::vector<std::optional<PresetGroup>> groups(texts.size());
        std::size_t count = 0;
        bool readable = !texts.empty() || json.find_first_not_of(" \t\r\n[]") == std::string_view::npos;
        for (std::size_t i = 0; readable && i < texts.size(); ++i) {
            const auto key = firstKey(texts[i]);
            if (key == "preset") {
                ++count;
                continue;
            }
            auto entry = platform::decodeJson(texts[i], PresetListEntry::fromJson);
            if (!entry) continue;  // an entry that does not read goes aside on its own, below
            if (entry->isPreset()) {
                ++count;  // written with its keys in another order
                continue;
            }
            count += entry->groupValue().presets.size();
            groups[i] = std::move(entry->groupValue());
        }
        std::string error;
        if (readable && count <= kMaxPresetRecords) {
            // Nothing beyond the bound; entries that do not read go aside below.
            readable = count > 0 || platform::decodeJson(json, PresetListEntry::listFromJson, &error).has_value();
            if (readable) texts.clear();
        }
        if (!readable) {
            if (error.empty()) platform::decodeJson(json, PresetListEntry::listFromJson, &error);
            reports.push_back(setAsideListBytes(*data, error));
        } else if (!texts.empty()) {
            SetAsideReport report;
            report.list = "panel";
            // The first kMaxPresetRecords presets in list order stay (a folder cut through keeps
            // its first members), the rest go aside; folders emptied by the cut go too.
            std::vector<std::string_view> kept, rest;
            std::deque<std::string> made;  // texts of the parts of a folder cut through
            auto madeText = [&](const PresetListEntry& entry) -> std::string_view {
                return made.emplace_back(platform::encodeJsonCanonical(entry.toJson()));
            };
            std::size_t room = kMaxPresetRecords;
            for (std::size_t i = 0; i < texts.size(); ++i) {
                if (!groups[i]) {
                    (room > 0 ? kept : rest).push_back(texts[i]);
                    if (room > 0) --room;
                    continue;
                }
                auto& members = groups[i]->presets;
                if (room >= members.size() || members.empty()) {
                    room -= members.size();
                    kept.push_back(texts[i]);
                    continue;
                }
                for (std::size_t m = room; m < members.size(); ++m)
                    rest.push_back(madeText(PresetListEntry::preset(members[m])));
                if (room > 0) {
                    members.resize(room);
                    kept.push_back(madeText(PresetListEntry::group(*groups[i])));
                }
                room = 0;
            }
            report.presets = count - kMaxPresetRecords;
            report.kept = kMaxPresetRecords;
            report.reason = "the stored list holds " + std::to_string(count) + " presets, more than the " +
                            std::to_string(kMaxPresetRecords) + " a list holds";
            // First kept as text (quick, and nothing is lost from here on), then made into
            // documents by convertSetAside.
            PendingSetAside aside{jsonArray(rest), std::move(report)};
            aside.report.files = PresetSetAside::writeBytes(aside.json, "Panel presets not loaded", "json");
            if (!aside.report.files) {
                reports.push_back(std::move(aside.report));
            } else {
                defaults_->set(entriesKey, jsonArray(kept));
                entriesCache_.reset();
                pending = std::move(aside);
            }
        }
    }
    if (auto report = setAsideUnreadableEntries()) reports.push_back(std::move(*report));
    giveRepeatedIdsTheirOwn();
    // The older bar's list is read only when it is used (it may be long to read); one larger than
    // its reader takes cannot be read at all, and would slow every save of the defaults.
    if (const auto value = defaults_->sharedObjectForKey(legacyPresetsKey);
        value && (!value->isData() || value->asData().size() > kMaxPresetListBytes)) {
        std::optional<SetAsideReport> report;
        setAsideUnreadableLegacyList(report);
        if (report) reports.push_back(std::move(*report));
    }
    for (const auto& r : reports)
        if (r.list == "panel" && !r.files) setAsideFailedAt_ = defaults_->changeCountForKey(entriesKey);
    return reports;
}

SetAsideReport PresetManager::setAsideListBytes(const platform::PlistData& data, const std::string& error) {
    SetAsideReport report;
    report.list = "panel";
    report.reason = "the stored list could not be read: " + error;
    report.files = PresetSetAside::writeBytes(data, "Panel presets (unreadable)", "json");
    if (report.files) defaults_->removeObjectForKey(entriesKey);
    return report;
}

PresetManager::StoredDamage PresetManager::storedDamage() const {
    currentEntries();
    const auto value = defaults_->sharedObjectForKey(entriesKey);
    if (!value) return StoredDamage::none;
    // Read (whole or in part): the cache holds the stored value now.
    if (entriesCache_ && entriesCache_->changeCount == defaults_->changeCountForKey(entriesKey))
        return entriesCache_->unreadable.empty() ? StoredDamage::none : StoredDamage::entries;
    if (value->isData() && textOf(value->asData()).find_first_not_of(" \t\r\n[]") == std::string_view::npos)
        return StoredDamage::none;  // an empty list
    return StoredDamage::whole;
}

std::optional<SetAsideReport> PresetManager::setAsideUnreadableEntries() {
    const auto stored = storedData(*defaults_, entriesKey);
    if (!stored) return std::nullopt;
    const std::vector<std::string_view> texts = topLevelTextViews(textOf(stored->asData()));
    // Read whole first: a list that reads is then decoded once, for the panel too.
    if (texts.empty() || currentEntries().size() == texts.size()) return std::nullopt;
    std::vector<std::string_view> kept, unreadable;
    std::vector<PresetListEntry> keptEntries;
    std::string firstError;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::string error;
        if (auto entry = platform::decodeJson(texts[i], PresetListEntry::fromJson, &error)) {
            kept.push_back(texts[i]);
            keptEntries.push_back(std::move(*entry));
            continue;
        }
        if (firstError.empty()) firstError = "entry " + std::to_string(i + 1) + ": " + error;
        unreadable.push_back(texts[i]);
    }
    if (unreadable.empty()) return std::nullopt;
    SetAsideReport report;
    report.list = "panel";
    report.unreadable = unreadable.size();
    report.kept = presetCount(keptEntries);
    report.reason = unreadable.size() == 1 ? firstError
                                           : firstError + ", and " + std::to_string(unreadable.size() - 1) + " more";
    report.files = PresetSetAside::writeBytes(jsonArray(unreadable), "Panel presets (unreadable)", "json");
    if (report.files) {
        defaults_->set(entriesKey, jsonArray(kept));
        entriesCache_.reset();
    }
    return report;
}

void PresetManager::giveRepeatedIdsTheirOwn() {
    const auto& stored = currentEntries();
    std::unordered_set<platform::Uuid> seen;
    seen.reserve(stored.size());
    bool repeated = false;
    for (const auto& e : stored) {
        repeated = !seen.insert(e.id()).second;
        if (e.isGroup())
            for (const auto& p : e.groupValue().presets) repeated = !seen.insert(p.id).second || repeated;
        if (repeated) break;
    }
    if (!repeated) return;
    std::vector<PresetListEntry> entries = stored;
    seen.clear();
    std::size_t renewed = 0;
    auto own = [&](platform::Uuid& id) {
        if (seen.insert(id).second) return;
        do id = platform::Uuid::random();
        while (!seen.insert(id).second);
        ++renewed;
    };
    for (auto& e : entries) {
        own(e.isPreset() ? e.presetValue().id : e.groupValue().id);
        if (e.isGroup())
            for (auto& p : e.groupValue().presets) own(p.id);
    }
    if (saveEntries(entries))
        platform::Log::info("[PresetManager] " + std::to_string(renewed) +
                            " Presets und Ordner der gespeicherten Liste trugen eine schon vergebene ID und haben "
                            "eine eigene bekommen");
}

std::vector<SetAsideReport> PresetManager::setAsideAtOnce() {
    std::optional<PendingSetAside> pending;
    auto reports = prepareSetAside(pending);
    if (pending) {
        convertSetAside(*pending);
        reports.insert(reports.begin(), std::move(pending->report));
    }
    for (const auto& r : reports) logReport(r);
    return reports;
}

std::vector<SetAsideReport> PresetManager::setAsideWhatCannotBeLoaded() { return setAsideAtOnce(); }

void PresetManager::setAsideWhatCannotBeLoaded(std::function<void(std::vector<SetAsideReport>)> done) {
    std::optional<PendingSetAside> pending;
    auto reports = prepareSetAside(pending);
    if (!pending) {
        for (const auto& r : reports) logReport(r);
        if (!reports.empty() && done) platform::MainQueue::async([done, reports] { done(reports); });
        return;
    }
    // Making thousands of presets into documents takes a while: off the main thread, so that
    // the program starts at once; the report follows when the documents are there.
    auto work = std::make_shared<PendingSetAside>(std::move(*pending));
    platform::DispatchQueue::global().async([work, reports = std::move(reports), done]() mutable {
        convertSetAside(*work);
        reports.insert(reports.begin(), std::move(work->report));
        platform::MainQueue::async([reports = std::move(reports), done] {
            for (const auto& r : reports) logReport(r);
            if (done) done(reports);
        });
    });
}

std::vector<PresetListEntry> PresetManager::loadEntries(std::function<void(std::vector<SetAsideReport>)> setAside) {
    if (storedDamage() == StoredDamage::none) return currentEntries();
    // What this store read or saved last: the cache outlives a stored value that does not decode.
    std::vector<PresetListEntry> held;
    if (entriesCache_) held = entriesCache_->entries;
    // Tried already for this stored value, and the user told.
    if (setAsideFailedAt_ == defaults_->changeCountForKey(entriesKey)) return heldOrRead(held);
    auto reports = setAsideAtOnce();
    if (!held.empty() && !defaults_->sharedObjectForKey(entriesKey) && saveEntries(held)) {
        for (auto& r : reports)
            if (r.list == "panel" && r.files) {
                r.restored = presetCount(held);
                break;
            }
        platform::Log::info("[PresetManager] Die zuletzt gelesene Presetliste (" + std::to_string(presetCount(held)) +
                            " Presets) ist wieder gespeichert");
    }
    if (!reports.empty() && setAside) platform::MainQueue::async([setAside, reports] { setAside(reports); });
    return heldOrRead(held);
}

std::vector<PresetListEntry> PresetManager::heldOrRead(const std::vector<PresetListEntry>& held) const {
    // A stored value of which nothing reads, still stored: the list as this store held it shows
    // (its saves are refused until the value is set aside).
    return storedDamage() == StoredDamage::whole ? held : currentEntries();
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
    if (storeJson(lastActivePresetSnapshotKey, [&] { return preset->toJson(); }, "Aktives Preset")) return true;
    // The preset stored before is not the one now active: kept, it would be taken for it.
    defaults_->removeObjectForKey(lastActivePresetSnapshotKey);
    return false;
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

struct PresetManager::LegacyArchiveEdits {
    platform::ArchivedArrayEditor editor;
    std::size_t wholeSize = 0;  // bytes of the archive as last written whole
};

namespace {

// The editor of a stored archive, its memory made ready: opened where the list is read or after
// it was stored whole, on another thread than the one that edits, so that the first change costs
// no more than the next. Null when the archive cannot be edited in place.
std::shared_ptr<PresetManager::LegacyArchiveEdits> openLegacyEdits(platform::PlistData data) {
    const std::size_t size = data.size();
    auto editor = platform::ArchivedArrayEditor::open(std::move(data));
    if (!editor) return nullptr;
    editor->prepareForEdits();
    return std::make_shared<PresetManager::LegacyArchiveEdits>(PresetManager::LegacyArchiveEdits{std::move(*editor), size});
}

// A reading of the older list on another thread: its result once there, and who waits for it.
struct LegacyReading {
    std::uint64_t changeCount = 0;
    std::shared_future<std::shared_ptr<const PresetManager::LegacyCache>> result;
    std::vector<std::function<void()>> whenRead;  // run on the main queue once read
};

// The latest decoded older list of each defaults domain (domains live as long as the program),
// and the reading under way of each.
struct SharedLegacyCaches {
    std::mutex mutex;
    std::unordered_map<const platform::UserDefaults*, std::shared_ptr<const PresetManager::LegacyCache>> latest;
    std::unordered_map<const platform::UserDefaults*, std::shared_ptr<LegacyReading>> reading;
};

SharedLegacyCaches& sharedLegacyCaches() {
    static SharedLegacyCaches& caches = *new SharedLegacyCaches();
    return caches;
}

std::shared_ptr<const PresetManager::LegacyCache> latestLegacyCache(const platform::UserDefaults* defaults) {
    auto& caches = sharedLegacyCaches();
    std::lock_guard lock(caches.mutex);
    const auto it = caches.latest.find(defaults);
    return it == caches.latest.end() ? nullptr : it->second;
}

void publishLegacyCache(const platform::UserDefaults* defaults, std::shared_ptr<const PresetManager::LegacyCache> cache) {
    auto& caches = sharedLegacyCaches();
    std::lock_guard lock(caches.mutex);
    auto& slot = caches.latest[defaults];
    if (!slot || slot->changeCount <= cache->changeCount) slot = std::move(cache);
}

// The reading under way of the stored value at this change count, if there is one.
std::shared_ptr<LegacyReading> legacyReadingOf(const platform::UserDefaults* defaults, std::uint64_t changeCount) {
    auto& caches = sharedLegacyCaches();
    std::lock_guard lock(caches.mutex);
    const auto it = caches.reading.find(defaults);
    return it != caches.reading.end() && it->second->changeCount == changeCount ? it->second : nullptr;
}

}  // namespace

const PresetDataList& PresetManager::legacyPresetList() const {
    // The count is read before the value: a change between the two reads makes the next read
    // decode again rather than keep a stale list.
    const std::uint64_t changeCount = defaults_->changeCountForKey(legacyPresetsKey);
    if (legacyCache_ && legacyCache_->changeCount == changeCount) return legacyCache_->presets;
    if (auto latest = latestLegacyCache(defaults_); latest && latest->changeCount == changeCount) {
        legacyCache_ = std::move(latest);
        return legacyCache_->presets;
    }
    // Being read on another thread: its result, not a second reading (on that thread's queue the
    // reading waits behind this caller).
    const auto reading = legacyReadingOf(defaults_, changeCount);
    if (reading && !platform::DispatchQueue::global().isCurrent()) {
        legacyCache_ = reading->result.get();
        return legacyCache_->presets;
    }
    legacyCache_ = std::make_shared<const LegacyCache>(decodeLegacyList(changeCount, defaults_->dataForKey(legacyPresetsKey)));
    publishLegacyCache(defaults_, legacyCache_);
    return legacyCache_->presets;
}

namespace {
std::atomic<std::uint64_t> gLegacyListsRead{0};
}  // namespace

std::uint64_t PresetManager::legacyListsRead() { return gLegacyListsRead.load(); }

PresetManager::LegacyCache PresetManager::decodeLegacyList(std::uint64_t changeCount,
                                                           const std::optional<platform::PlistData>& data) {
    LegacyCache cache{changeCount, {}, {}, nullptr};
    if (!data) return cache;
    ++gLegacyListsRead;
    if (data->size() > kMaxPresetListBytes)
        cache.error = "the archived list takes " + std::to_string(data->size()) + " bytes, more than the " +
                      std::to_string(kMaxPresetListBytes) + " its reader takes";
    else if (auto list = unarchivePresetList(*data, &cache.error)) {
        cache.presets = std::move(*list);
        if (!cache.presets.empty()) cache.edits = openLegacyEdits(*data);
    } else if (cache.error.empty())
        cache.error = "the archive could not be read";
    return cache;
}

const PresetDataList& PresetManager::legacyPresetListWithoutWaiting(std::function<void()> whenRead,
                                                                   bool& current) const {
    current = true;
    const std::uint64_t changeCount = defaults_->changeCountForKey(legacyPresetsKey);
    if (legacyCache_ && legacyCache_->changeCount == changeCount) return legacyCache_->presets;
    if (auto latest = latestLegacyCache(defaults_); latest && latest->changeCount == changeCount) {
        legacyCache_ = std::move(latest);
        return legacyCache_->presets;
    }
    if (!legacyReadingOf(defaults_, changeCount)) {
        auto data = defaults_->dataForKey(legacyPresetsKey);
        if (!data || data->size() <= kLegacyListReadAtOnceBytes) return legacyPresetList();
        startReadingLegacyList(changeCount, std::move(data));
    }
    {
        auto& caches = sharedLegacyCaches();
        std::lock_guard lock(caches.mutex);
        const auto it = caches.reading.find(defaults_);
        if (it != caches.reading.end() && it->second->changeCount == changeCount) {
            if (whenRead) it->second->whenRead.push_back(std::move(whenRead));
            current = false;
        }
    }
    if (current) return legacyPresetList();  // read meanwhile
    // The list as it was: this store's, else the one last read over these defaults.
    if (!legacyCache_) legacyCache_ = latestLegacyCache(defaults_);
    static const PresetDataList none;
    return legacyCache_ ? legacyCache_->presets : none;
}

void PresetManager::readLegacyListAhead() const {
    const std::uint64_t changeCount = defaults_->changeCountForKey(legacyPresetsKey);
    if (legacyCache_ && legacyCache_->changeCount == changeCount) return;
    if (const auto latest = latestLegacyCache(defaults_); latest && latest->changeCount == changeCount) return;
    if (legacyReadingOf(defaults_, changeCount)) return;
    if (auto data = defaults_->dataForKey(legacyPresetsKey)) startReadingLegacyList(changeCount, std::move(data));
}

void PresetManager::startReadingLegacyList(std::uint64_t changeCount, std::optional<platform::PlistData> data) const {
    const platform::UserDefaults* defaults = defaults_;
    auto done = std::make_shared<std::promise<std::shared_ptr<const LegacyCache>>>();
    auto reading = std::make_shared<LegacyReading>(LegacyReading{changeCount, done->get_future().share(), {}});
    {
        auto& caches = sharedLegacyCaches();
        std::lock_guard lock(caches.mutex);
        caches.reading[defaults] = reading;
    }
    // Only the bytes go to the other thread; the defaults are named by address, never reached.
    platform::DispatchQueue::global().async([defaults, changeCount, done, reading, data = std::move(data)] {
        auto cache = std::make_shared<const LegacyCache>(decodeLegacyList(changeCount, data));
        publishLegacyCache(defaults, cache);
        std::vector<std::function<void()>> whenRead;
        {
            auto& caches = sharedLegacyCaches();
            std::lock_guard lock(caches.mutex);
            if (const auto it = caches.reading.find(defaults); it != caches.reading.end() && it->second == reading)
                caches.reading.erase(it);
            whenRead = std::move(reading->whenRead);
            done->set_value(std::move(cache));
        }
        // Those waiting for an older value are told too: they read the list again.
        for (auto& f : whenRead) platform::MainQueue::async(std::move(f));
    });
}

namespace {

// An edited archive is written whole again once it has grown by half over its whole size (what
// the list no longer holds stays in it), or near the reader's bound.
bool editedArchiveTooLarge(std::size_t size, std::size_t wholeSize) {
    return size > wholeSize + wholeSize / 2 + 64 * 1024 || size > kMaxPresetListBytes / 10 * 9;
}

}  // namespace

std::shared_ptr<const platform::PropertyList> PresetManager::editedLegacyArchive(
    const PresetDataList& presets, std::shared_ptr<LegacyArchiveEdits>& edits) {
    const PresetDataList& stored = legacyPresetList();
    if (!legacyCache_->error.empty() || stored.empty()) return nullptr;
    edits = legacyCache_->edits;
    if (!edits) {
        const auto data = defaults_->dataForKey(legacyPresetsKey);
        if (!data) return nullptr;
        const std::size_t size = data->size();
        auto editor = platform::ArchivedArrayEditor::open(std::move(*data));
        if (!editor) return nullptr;
        edits = std::make_shared<LegacyArchiveEdits>(LegacyArchiveEdits{std::move(*editor), size});
    }
    // The stored presets by the UIDs of their archived objects (a preset listed twice is read
    // once, as the reader does).
    // (Sorted lists rather than hash tables: a node for each of 5,000 presets costs more than
    // the rest of the edit's own work.)
    const auto& uids = edits->editor.elements();
    std::vector<std::uint64_t> sorted(uids);
    std::sort(sorted.begin(), sorted.end());
    const bool repeated = std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
    std::vector<std::pair<const PresetData*, std::uint64_t>> archived;
    archived.reserve(stored.size());
    if (!repeated) {
        if (uids.size() != stored.size()) return nullptr;
        for (std::size_t i = 0; i < uids.size(); ++i) archived.emplace_back(stored[i].get(), uids[i]);
    } else {
        std::unordered_set<std::uint64_t> seen;
        seen.reserve(stored.size());
        std::size_t next = 0;
        for (const std::uint64_t uid : uids) {
            if (!seen.insert(uid).second) continue;
            if (next == stored.size()) return nullptr;
            archived.emplace_back(stored[next++].get(), uid);
        }
        if (next != stored.size()) return nullptr;
    }
    std::sort(archived.begin(), archived.end());
    std::vector<platform::ArchivedArrayEditor::Element> elements;
    elements.reserve(presets.size());
    for (const auto& p : presets) {
        if (!p) return nullptr;
        const auto it = std::lower_bound(archived.begin(), archived.end(), std::pair<const PresetData*, std::uint64_t>(p.get(), 0));
        if (it != archived.end() && it->first == p.get())
            elements.emplace_back(it->second);
        else
            elements.emplace_back(platform::ArchiveValue(p));
    }
    presetArchiveAllowedClasses();  // registers the classes
    auto archive = edits->editor.edit(elements);
    if (!archive || editedArchiveTooLarge(archive->asData().size(), edits->wholeSize)) return nullptr;
    return archive;
}

bool PresetManager::saveLegacyPresets(const PresetDataList& presets, std::string* why) {
    std::string reason;
    std::shared_ptr<const platform::PropertyList> archive;
    std::shared_ptr<LegacyArchiveEdits> edits;
    if (presets.size() > kMaxPresetRecords) {
        reason = "the list would hold " + std::to_string(presets.size()) + " presets, more than " +
                 std::to_string(kMaxPresetRecords);
    } else if (const PresetDataList& stored = legacyPresetList();
               legacyCache_->error.empty() && !stored.empty() && presets == stored &&
               defaults_->sharedObjectForKey(legacyPresetsKey)) {
        // The list as stored (a row dropped where it was): its bytes stay as they are.
        return true;
    } else {
        // A change of a long list archives only the presets it adds; the list is archived whole
        // when the stored archive cannot be edited or has grown too much.
        archive = editedLegacyArchive(presets, edits);
        if (!archive) {
            edits.reset();
            archive = std::make_shared<const platform::PropertyList>(archivePresetList(presets));
        }
        if (const std::size_t size = archive->asData().size(); size > kMaxPresetListBytes)
            reason = "the archived list would take " + std::to_string(size) + " bytes, more than the " +
                     std::to_string(kMaxPresetListBytes) + " its reader takes";
    }
    // The editor may have changed its file: it belongs to no stored value until this one is.
    if (legacyCache_) legacyCache_->edits.reset();
    if (!reason.empty()) {
        platform::Log::error("[PresetManager] Preset-Liste nicht gespeichert, die gespeicherte bleibt: " + reason);
        if (why) *why = std::move(reason);
        return false;
    }
    const std::uint64_t before = defaults_->changeCountForKey(legacyPresetsKey);
    defaults_->set(legacyPresetsKey, std::move(archive));
    // What was stored is this list: the next read needs no decoding. (A held or unchanged write
    // leaves the count, and the cache stays what it was.)
    if (const std::uint64_t after = defaults_->changeCountForKey(legacyPresetsKey); after != before) {
        const bool whole = !edits;
        legacyCache_ = std::make_shared<const LegacyCache>(LegacyCache{after, presets, {}, std::move(edits)});
        publishLegacyCache(defaults_, legacyCache_);
        if (whole && !presets.empty()) openEditsAhead(after);
    }
    return true;
}

void PresetManager::openEditsAhead(std::uint64_t changeCount) const {
    // Only the stored value goes to the other thread (shared, not copied here); the defaults are
    // named by address, never reached there.
    auto stored = defaults_->sharedObjectForKey(legacyPresetsKey);
    if (!stored || !stored->isData()) return;
    const platform::UserDefaults* defaults = defaults_;
    platform::DispatchQueue::global().async([defaults, changeCount, stored = std::move(stored)] {
        auto edits = openLegacyEdits(stored->asData());
        if (!edits) return;
        platform::MainQueue::async([defaults, changeCount, edits = std::move(edits)] {
            // Still the stored value it was opened from, and no editor made meanwhile.
            const auto latest = latestLegacyCache(defaults);
            if (latest && latest->changeCount == changeCount && !latest->edits) latest->edits = edits;
        });
    });
}

bool PresetManager::appendLegacyPreset(std::shared_ptr<PresetData> preset, std::string* why,
                                       std::optional<SetAsideReport>* setAside) {
    return appendLegacyPresets(PresetDataList{std::move(preset)}, why, setAside);
}

std::optional<SetAsideReport> PresetManager::setAsideValueOfAnotherKind(const char* key, const char* list,
                                                                       std::string_view stem,
                                                                       std::string_view textExtension) {
    const auto value = defaults_->sharedObjectForKey(key);
    if (!value || value->isData()) return std::nullopt;
    SetAsideReport report;
    report.list = list;
    report.reason = std::string("the stored value is a property-list ") + value->kindName() + ", not the list's data";
    if (value->isString()) {
        const std::string& text = value->asString();
        PendingSetAside pending{platform::PlistData(text.begin(), text.end()), std::move(report)};
        pending.report.files = PresetSetAside::writeBytes(pending.json, stem, textExtension);
        // The current list's JSON written as text: its presets go aside as preset files too, so
        // that they import again.
        if (pending.report.files && std::string_view(key) == entriesKey)
            if (const auto entries = platform::decodeJson(text, PresetListEntry::listFromJson)) {
                pending.report.presets = presetCount(*entries);
                if (pending.report.presets > 0) convertSetAside(pending);
            }
        report = std::move(pending.report);
    } else {
        const std::string xml = value->toXml();
        report.files = PresetSetAside::writeBytes(platform::PlistData(xml.begin(), xml.end()), stem, "plist");
    }
    if (report.files) defaults_->removeObjectForKey(key);
    return report;
}

bool PresetManager::setAsideUnreadableLegacyList(std::optional<SetAsideReport>& report, PresetDataList* readable) {
    if ((report = setAsideValueOfAnotherKind(legacyPresetsKey, "menuBar", "Menu bar presets (unreadable)", "txt")))
        return static_cast<bool>(report->files);  // the key is empty now: the list starts afresh
    const auto& list = legacyPresetList();
    if (legacyCache_->error.empty()) {
        if (readable) *readable = list;
        return true;
    }
    const auto data = defaults_->dataForKey(legacyPresetsKey);
    if (!data) return true;
    const std::string error = legacyCache_->error;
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
    PresetDataList list;  // the stored list, read once
    if (!setAsideUnreadableLegacyList(report, &list)) {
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
    const PresetDataList& list = legacyPresetList();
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
    if (!legacyCache_->error.empty())
        platform::Log::error(std::string("[PresetManager] Gespeicherte Preset-Liste \"") + legacyPresetsKey +
                             "\" nicht lesbar, nicht übernommen; sie bleibt gespeichert: " + legacyCache_->error);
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
    // A value of another kind goes aside first, as the start would set it aside.
    if (const auto report = setAsideValueOfAnotherKind(entriesKey, "panel", "Panel presets (unreadable)", "json")) {
        logReport(*report);
        if (!report->files) return;  // it stays, and so does the flat list: the next start tries again
    }
    // Whether a list is stored is told from its text, not by decoding it (a long list takes a
    // while); a stored list that does not decode is not replaced either: the start sets it aside.
    bool stored = false;
    if (const auto value = storedData(*defaults_, entriesKey))
        stored = textOf(value->asData()).find_first_not_of(" \t\r\n[]") != std::string_view::npos;
    if (!stored) {
        std::vector<PresetDataSnapshot> flat;
        if (const auto data = defaults_->dataForKey(flatPresetsKey)) {
            std::string error;
            if (auto read = platform::decodeJson(textOf(*data), PresetDataSnapshot::listFromJson, &error))
                flat = std::move(*read);
            else
                platform::Log::error(std::string("[PresetManager] Gespeicherte Preset-Liste \"") + flatPresetsKey +
                                     "\" nicht lesbar, nicht übernommen; sie bleibt gespeichert: " + error);
        }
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
