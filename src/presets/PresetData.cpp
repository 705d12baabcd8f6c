#include "presets/PresetData.h"

#include <algorithm>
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

std::optional<ArchiveValue> unarchive(const platform::PlistData& data, std::string* error, bool overlong = false) {
    platform::UnarchiveOptions options;
    options.allowedClasses = presetArchiveAllowedClasses();
    if (overlong) {
        // Presets of an earlier build's list: as many as it holds, within the same reader's
        // bounds per preset (about 64 objects each, as the default bound allows at the limit).
        options.maxBytes = std::max(options.maxBytes, data.size());
        options.maxObjects = std::max(options.maxObjects, data.size());
    }
    auto result = platform::KeyedUnarchiver::unarchive(data, options);
    if (!result) {
        if (error) *error = result.error;
        return std::nullopt;
    }
    return std::move(result.value);
}

}  // namespace

platform::PlistData archivePresetList(const PresetDataList& presets) { return archive(ArchiveValue::arrayOf(presets)); }

namespace {

std::optional<PresetDataList> unarchiveList(const platform::PlistData& data, std::string* error,
                                            PresetArchiveFailure* failure, bool overlong) {
    if (failure) *failure = PresetArchiveFailure::Unreadable;
    const auto root = unarchive(data, error, overlong);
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
    if (!overlong && list->size() > kMaxPresetRecords) {
        if (failure) *failure = PresetArchiveFailure::TooManyRecords;
        if (error)
            *error = "the archive holds " + std::to_string(list->size()) + " presets, more than the " +
                     std::to_string(kMaxPresetRecords) + " a preset list may hold";
        return std::nullopt;
    }
    if (failure) *failure = PresetArchiveFailure::None;
    return list;
}

}  // namespace

std::optional<PresetDataList> unarchivePresetList(const platform::PlistData& data, std::string* error,
                                                  PresetArchiveFailure* failure) {
    return unarchiveList(data, error, failure, false);
}

std::optional<PresetDataList> unarchiveOverlongPresetList(const platform::PlistData& data, std::string* error) {
    return unarchiveList(data, error, nullptr, true);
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
