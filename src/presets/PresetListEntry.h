#pragma once
// One element of the preset list: a named preset or a folder.
//
// JSON: {"preset": {"_0": preset}} or {"group": {"_0": folder}}. On reading, keys other than
// "preset" and "group" are ignored, exactly one of the two must be there, and in its object "_0"
// is required while other keys are ignored.
#include <variant>
#include <vector>

#include "platform/Json.h"
#include "platform/Uuid.h"
#include "presets/PresetDataSnapshot.h"
#include "presets/PresetGroup.h"

namespace nw {

class PresetListEntry {
public:
    enum class Kind { preset, group };

    static PresetListEntry preset(PresetDataSnapshot p) { return PresetListEntry(std::move(p)); }
    static PresetListEntry group(PresetGroup g) { return PresetListEntry(std::move(g)); }

    Kind kind() const { return payload_.index() == 0 ? Kind::preset : Kind::group; }
    bool isPreset() const { return kind() == Kind::preset; }
    bool isGroup() const { return kind() == Kind::group; }

    // The payload; asking for the other case is a programming error (std::bad_variant_access).
    const PresetDataSnapshot& presetValue() const { return std::get<PresetDataSnapshot>(payload_); }
    PresetDataSnapshot& presetValue() { return std::get<PresetDataSnapshot>(payload_); }
    const PresetGroup& groupValue() const { return std::get<PresetGroup>(payload_); }
    PresetGroup& groupValue() { return std::get<PresetGroup>(payload_); }

    // The payload's id.
    const platform::Uuid& id() const;

    platform::JsonValue toJson() const;
    static PresetListEntry fromJson(const platform::JsonDecoder& d);

    // A list of entries is a JSON array in list order.
    static platform::JsonValue listToJson(const std::vector<PresetListEntry>& entries);
    static std::vector<PresetListEntry> listFromJson(const platform::JsonDecoder& d);

private:
    explicit PresetListEntry(PresetDataSnapshot p) : payload_(std::move(p)) {}
    explicit PresetListEntry(PresetGroup g) : payload_(std::move(g)) {}

    std::variant<PresetDataSnapshot, PresetGroup> payload_;
};

}  // namespace nw
