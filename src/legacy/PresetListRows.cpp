/*
 * Maps flat row numbers to places in a nested list of presets and folders. Reads use the store's
 * flat allPresets; edits by row load the entries, find the row with slotsOf, change the loaded
 * entries and save them whole. Both ways must count rows in the same order, or a row read would
 * not be the row changed. Slots are plain indices and go stale once entries or members are
 * inserted or erased.
 */
#include "legacy/PresetListRows.h"

#include <vector>

#include "platform/Log.h"
#include "presets/PresetManager.h"
#include "presets/PresetSnapshot.h"

namespace nw {

namespace {

// Where a row's preset lives: a top-level entry, or a member of the folder at `entry`.
struct Slot {
    std::size_t entry;
    std::optional<std::size_t> member;
};

// For the entries A, a folder holding B and C, then D, the rows are {0}, {1, 0}, {1, 1} and {2}.
// An empty folder gives no row.
std::vector<Slot> slotsOf(const std::vector<PresetListEntry>& entries) {
    std::vector<Slot> slots;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].isPreset()) {
            slots.push_back({i, std::nullopt});
            continue;
        }
        for (std::size_t m = 0; m < entries[i].groupValue().presets.size(); ++m) slots.push_back({i, m});
    }
    return slots;
}

PresetDataSnapshot& presetAt(std::vector<PresetListEntry>& entries, const Slot& slot) {
    // The test asks whether a member index is present, so index 0 still means a folder's first
    // preset. The reference lasts only until the list around it changes.
    return slot.member ? entries[slot.entry].groupValue().presets[*slot.member] : entries[slot.entry].presetValue();
}

// Erasing the last member leaves its folder in the list, empty.
void erase(std::vector<PresetListEntry>& entries, const Slot& slot) {
    if (slot.member) {
        auto& members = entries[slot.entry].groupValue().presets;
        members.erase(members.begin() + std::ptrdiff_t(*slot.member));
    } else {
        entries.erase(entries.begin() + std::ptrdiff_t(slot.entry));
    }
}

std::shared_ptr<PresetData> recordOf(const PresetDataSnapshot& preset) {
    return std::make_shared<PresetData>(preset.title, preset.id, preset.preset.makeLegacyPreset());
}

// Without settings there is no snapshot, which append refuses and replaceAll skips; a missing
// title becomes an empty one.
std::optional<PresetDataSnapshot> snapshotOf(const PresetData& record) {
    if (!record.preset) return std::nullopt;
    PresetDataSnapshot preset;
    preset.id = record.identifier;
    preset.title = record.title.value_or("");
    preset.preset = PresetSnapshot::fromLegacyPreset(*record.preset);
    return preset;
}

}  // namespace

std::size_t PresetListRows::count() const { return store_.allPresets().size(); }

PresetDataList PresetListRows::records() const {
    PresetDataList out;
    for (const auto& preset : store_.allPresets()) out.push_back(recordOf(preset));
    return out;
}

std::shared_ptr<PresetData> PresetListRows::record(std::size_t row) const {
    const auto all = store_.allPresets();
    return row < all.size() ? recordOf(all[row]) : nullptr;
}

std::optional<std::size_t> PresetListRows::rowOf(const platform::Uuid& id) const {
    const auto all = store_.allPresets();
    for (std::size_t row = 0; row < all.size(); ++row)
        if (all[row].id == id) return row;
    return std::nullopt;
}

bool PresetListRows::append(const PresetData& record) {
    auto preset = snapshotOf(record);
    if (!preset) {
        platform::Log::error("[Presets] Ein Preset ohne Einstellungen wird nicht angelegt");
        return false;
    }
    auto entries = store_.loadEntries();
    entries.push_back(PresetListEntry::preset(std::move(*preset)));
    return store_.saveEntries(entries);
}

bool PresetListRows::rename(std::size_t row, const std::string& title) {
    auto entries = store_.loadEntries();
    const auto slots = slotsOf(entries);
    if (row >= slots.size()) return false;
    presetAt(entries, slots[row]).title = title;
    return store_.saveEntries(entries);
}

bool PresetListRows::remove(std::size_t row) {
    auto entries = store_.loadEntries();
    const auto slots = slotsOf(entries);
    if (row >= slots.size()) return false;
    erase(entries, slots[row]);
    return store_.saveEntries(entries);
}

bool PresetListRows::move(std::size_t from, std::size_t to) {
    auto entries = store_.loadEntries();
    const auto before = slotsOf(entries);
    if (from >= before.size() || to > before.size()) return false;
    // A copy, because erase destroys the element in the list.
    PresetDataSnapshot moving = presetAt(entries, before[from]);
    // Taken out first; the gap then counts in the shorter list.
    erase(entries, before[from]);
    // With rows A B C D, moving 0 to 2 gives index 1, which is C once A is out: B A C D. Moving 3
    // to 1 keeps index 1, which is B: A D B C.
    const std::size_t index = from < to ? to - 1 : to;
    // Taking the preset out shifted the places behind it, so the slots are counted again. Even a
    // move to the gap right below can matter: the last member of a folder lands before the next
    // top-level preset and so leaves the folder.
    const auto after = slotsOf(entries);
    // Below the last row the preset becomes a top-level entry, even when the last row belongs to a
    // folder.
    if (index >= after.size()) {
        entries.push_back(PresetListEntry::preset(std::move(moving)));
    } else if (const Slot& target = after[index]; target.member) {
        auto& members = entries[target.entry].groupValue().presets;
        members.insert(members.begin() + std::ptrdiff_t(*target.member), std::move(moving));
    } else {
        entries.insert(entries.begin() + std::ptrdiff_t(target.entry), PresetListEntry::preset(std::move(moving)));
    }
    return store_.saveEntries(entries);
}

// Null records are skipped too, and an empty input stores an empty list.
bool PresetListRows::replaceAll(const PresetDataList& records) {
    std::vector<PresetListEntry> entries;
    for (const auto& record : records)
        if (auto preset = record ? snapshotOf(*record) : std::nullopt) entries.push_back(PresetListEntry::preset(std::move(*preset)));
    return store_.saveEntries(entries);
}

std::optional<platform::Uuid> PresetListRows::activeID() const {
    const auto active = store_.lastActivePresetSnapshot();
    return active ? std::optional<platform::Uuid>(active->id) : std::nullopt;
}

bool PresetListRows::setActive(std::size_t row) {
    const auto all = store_.allPresets();
    if (row >= all.size()) return false;
    // Both forms come from the same read of the list, so they name the same preset.
    store_.setLastActivePreset(recordOf(all[row]));
    return store_.setLastActivePresetSnapshot(all[row]);
}

bool PresetListRows::setApplied(std::size_t row, const SettingsStore& settings) {
    if (!setActive(row)) return false;
    // The identifier is read back after setActive, so the baseline belongs to the preset the store
    // now reports as active; if it reports none, no baseline is set and the answer is still true.
    if (const auto id = activeID()) store_.setActivePresetBaseline(*id, settings);
    return true;
}

}  // namespace nw
