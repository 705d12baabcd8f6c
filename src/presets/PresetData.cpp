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

enum class Bound { single, list, file, overlong };

// The fields carried beside the records, in record order; empty when the archive has none.
using CarriedFields = std::vector<std::pair<std::string, std::string>>;

std::optional<ArchiveValue> unarchive(const platform::PlistData& data, std::string* error, Bound bound = Bound::single,
                                      CarriedFields* carried = nullptr) {
    platform::UnarchiveOptions options;
    options.allowedClasses = presetArchiveAllowedClasses();
    if (bound == Bound::list) {
        // A stored list of as many presets as it may hold, each as the program captures it.
        options.maxBytes = kMaxPresetListBytes;
    } else if (bound == Bound::file) {
        // A file holds as many presets as a list, each as large as the program makes it; the
        // objects they expand to stay within the default bound (about 400 for each of them).
        // What the file expands to stays near its own size (a file the program wrote expands to
        // what it was written from), so that a small file of many references to one large value
        // is refused before it takes the memory.
        if (data.size() > kMaxPresetFileBytes) {
            if (error)
                *error = "archive of " + std::to_string(data.size()) + " bytes exceeds the limit of " +
                         std::to_string(kMaxPresetFileBytes) + " bytes";
            return std::nullopt;
        }
        options.maxBytes = std::min(kMaxPresetFileBytes, std::max(options.maxBytes, 2 * data.size()));
    } else if (bound == Bound::overlong) {
        // Presets of an earlier build's list: as many as it holds, within the same reader's
        // bounds per preset (about 64 objects each, as the default bound allows at the limit).
        options.maxBytes = std::max(options.maxBytes, data.size());
        options.maxObjects = std::max(options.maxObjects, data.size());
    }
    if (data.size() > options.maxBytes) {
        if (error)
            *error = "archive of " + std::to_string(data.size()) + " bytes exceeds the limit of " +
                     std::to_string(options.maxBytes) + " bytes";
        return std::nullopt;
    }
    const auto plist = platform::PropertyList::fromBytes(data, options.maxBytes);
    if (!plist) {
        if (error) *error = "not a property list: " + plist.error;
        return std::nullopt;
    }
    auto result = platform::KeyedUnarchiver::unarchive(*plist, options);
    if (!result) {
        if (error) *error = result.error;
        return std::nullopt;
    }
    // What a reader of the container alone skips: taken only when it has the expected form.
    if (const auto* fields = plist->get(kPresetFieldsKey); carried && fields && fields->isArray()) {
        for (const auto& item : fields->asArray()) {
            const auto* id = item.get("identifier");
            const auto* text = item.get("fields");
            carried->emplace_back(id && id->isString() ? id->asString() : std::string(),
                                  text && text->isString() ? text->asString() : std::string());
        }
    }
    return std::move(result.value);
}

}  // namespace

platform::PlistData archivePresetList(const PresetDataList& presets) { return archive(ArchiveValue::arrayOf(presets)); }

platform::PlistData archivePresetFile(const PresetDataList& presets) {
    presetArchiveAllowedClasses();  // registers the classes
    try {
        platform::PropertyList file = platform::KeyedArchiver::archivedPropertyList(ArchiveValue::arrayOf(presets));
        platform::PlistArray fields;
        bool any = false;
        for (const auto& p : presets) {
            any = any || (p && !p->fieldsBeyondRecord.empty());
            fields.emplace_back(platform::PlistDictionary{
                {"identifier", p ? p->identifier.string() : std::string()},
                {"fields", p ? p->fieldsBeyondRecord : std::string()}});
        }
        if (any) file.set(kPresetFieldsKey, std::move(fields));
        return file.toBinary();
    } catch (const std::exception&) {
        return {};
    }
}

namespace {

std::optional<PresetDataList> unarchiveList(const platform::PlistData& data, std::string* error,
                                            PresetArchiveFailure* failure, Bound bound) {
    if (failure) *failure = PresetArchiveFailure::Unreadable;
    CarriedFields carried;
    const auto root = unarchive(data, error, bound, bound == Bound::file ? &carried : nullptr);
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
    // Fields carried beside a record belong to the record at their place with their identifier.
    if (carried.size() == list->size())
        for (std::size_t i = 0; i < carried.size(); ++i)
            if (carried[i].first == (*list)[i]->identifier.string()) (*list)[i]->fieldsBeyondRecord = carried[i].second;
    // Repeated references collapse to the first; the rest keep their order.
    std::unordered_set<const PresetData*> seen;
    seen.reserve(list->size());
    std::erase_if(*list, [&](const std::shared_ptr<PresetData>& p) { return !seen.insert(p.get()).second; });
    if (bound != Bound::overlong && list->size() > kMaxPresetRecords) {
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
    return unarchiveList(data, error, failure, Bound::list);
}

std::optional<PresetDataList> unarchivePresetFile(const platform::PlistData& data, std::string* error,
                                                  PresetArchiveFailure* failure) {
    return unarchiveList(data, error, failure, Bound::file);
}

std::optional<PresetDataList> unarchiveOverlongPresetList(const platform::PlistData& data, std::string* error) {
    return unarchiveList(data, error, nullptr, Bound::overlong);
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
