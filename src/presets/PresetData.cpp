#include "presets/PresetData.h"

#include <unordered_set>

#include "platform/KeyedArchive.h"

namespace nw {

using platform::ArchiveValue;

namespace {

platform::PlistData archive(const ArchiveValue& root) {
    presetArchiveAllowedClasses();  // registers the classes
    auto result = platform::KeyedArchiver::archivedData(root);
    return result.data.value_or(platform::PlistData{});
}

std::optional<ArchiveValue> unarchive(const platform::PlistData& data, std::string* error) {
    platform::UnarchiveOptions options;
    options.allowedClasses = presetArchiveAllowedClasses();
    auto result = platform::KeyedUnarchiver::unarchive(data, options);
    if (!result) {
        if (error) *error = result.error;
        return std::nullopt;
    }
    return std::move(result.value);
}

}  // namespace

platform::PlistData archivePresetList(const PresetDataList& presets) { return archive(ArchiveValue::arrayOf(presets)); }

std::optional<PresetDataList> unarchivePresetList(const platform::PlistData& data, std::string* error,
                                                  PresetArchiveFailure* failure) {
    if (failure) *failure = PresetArchiveFailure::Unreadable;
    const auto root = unarchive(data, error);
    if (!root) return std::nullopt;
    if (failure) *failure = PresetArchiveFailure::WrongRoot;
    auto list = root->asArrayOf<PresetData>();
    bool complete = list.has_value();
    if (list)
        for (const auto& p : *list) complete = complete && p != nullptr;
    if (!complete) {
        if (error) *error = "the archive's root is not an array of PresetData";
        return std::nullopt;
    }
    // Repeated references collapse to the first; the rest keep their order.
    std::unordered_set<const PresetData*> seen;
    seen.reserve(list->size());
    std::erase_if(*list, [&](const std::shared_ptr<PresetData>& p) { return !seen.insert(p.get()).second; });
    if (list->size() > kMaxPresetRecords) {
        if (failure) *failure = PresetArchiveFailure::TooManyRecords;
        if (error)
            *error = "the archive holds " + std::to_string(list->size()) + " presets, more than the " +
                     std::to_string(kMaxPresetRecords) + " a preset list may hold";
        return std::nullopt;
    }
    if (failure) *failure = PresetArchiveFailure::None;
    return list;
}

platform::PlistData archivePresetData(const std::shared_ptr<PresetData>& preset) { return archive(ArchiveValue(preset)); }

std::shared_ptr<PresetData> unarchivePresetData(const platform::PlistData& data, std::string* error) {
    const auto root = unarchive(data, error);
    if (!root) return nullptr;
    auto preset = root->asObject<PresetData>();
    if (!preset && error) *error = "the archive's root is not a PresetData";
    return preset;
}

}  // namespace nw
