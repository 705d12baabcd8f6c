/*
 * Writes and reads a list entry as a tagged object, whose outer key tells a preset from a folder.
 * PresetManager also decodes entries one by one through fromJson, so that one failing entry does
 * not cost the others.
 */
#include "presets/PresetListEntry.h"

namespace nw {

namespace {
// PresetManager::prepareSetAside compares an entry's first key with the literal "preset" to count
// without decoding, so the spelling must agree there.
constexpr const char* kPresetKey = "preset";
constexpr const char* kGroupKey = "group";
constexpr const char* kPayloadKey = "_0";
}  // namespace

const platform::Uuid& PresetListEntry::id() const {
    // Being const, this picks the const accessors, so reading an id does not copy a shared
    // payload.
    return isPreset() ? presetValue().id : groupValue().id;
}

platform::JsonValue PresetListEntry::toJson() const {
    platform::JsonValue payload = platform::JsonValue::object();
    payload[kPayloadKey] = isPreset() ? presetValue().toJson() : groupValue().toJson();
    platform::JsonValue j = platform::JsonValue::object();
    j[isPreset() ? kPresetKey : kGroupKey] = std::move(payload);
    return j;
}

PresetListEntry PresetListEntry::fromJson(const platform::JsonDecoder& d) {
    d.requireObject();
    // A present key counts even when its value is null; that value then fails below.
    const bool hasPreset = d.value().contains(kPresetKey);
    const bool hasGroup = d.value().contains(kGroupKey);
    // Equal means both or neither: {} fails, and so does an object with both keys.
    if (hasPreset == hasGroup) d.fail("Invalid number of keys found, expected one.");
    const platform::JsonDecoder payload = d.at(hasPreset ? kPresetKey : kGroupKey);
    payload.requireObject();
    const platform::JsonDecoder value = payload.at(kPayloadKey);
    if (hasPreset) return PresetListEntry::preset(PresetDataSnapshot::fromJson(value));
    return PresetListEntry::group(PresetGroup::fromJson(value));
}

platform::JsonValue PresetListEntry::listToJson(const std::vector<PresetListEntry>& entries) {
    platform::JsonValue a = platform::JsonValue::array();
    for (const auto& e : entries) a.push_back(e.toJson());
    return a;
}

std::vector<PresetListEntry> PresetListEntry::listFromJson(const platform::JsonDecoder& d) {
    return d.map(PresetListEntry::fromJson);
}

}  // namespace nw
