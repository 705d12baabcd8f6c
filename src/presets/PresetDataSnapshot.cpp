/*
 * Converts a named preset, or a list of them, to and from JSON; the list functions apply the
 * single ones to each element in order. The flat list, the last active preset and folder members
 * take this form.
 */
#include "presets/PresetDataSnapshot.h"

namespace nw {

platform::JsonValue PresetDataSnapshot::toJson() const {
    platform::JsonValue j = platform::JsonValue::object();
    j["id"] = id.string();
    j["title"] = title;
    j["preset"] = preset.toJson();
    return j;
}

PresetDataSnapshot PresetDataSnapshot::fromJson(const platform::JsonDecoder& d) {
    d.requireObject();
    PresetDataSnapshot p;
    p.id = platform::Uuid(d.requireUuid("id"));
    // There is no fallback title here: a legacy preset without one becomes "Untitled" in
    // PresetManager before it is encoded.
    p.title = d.requireString("title");
    p.preset = PresetSnapshot::fromJson(d.at("preset"));
    return p;
}

platform::JsonValue PresetDataSnapshot::listToJson(const std::vector<PresetDataSnapshot>& presets) {
    platform::JsonValue a = platform::JsonValue::array();
    for (const auto& p : presets) a.push_back(p.toJson());
    return a;
}

std::vector<PresetDataSnapshot> PresetDataSnapshot::listFromJson(const platform::JsonDecoder& d) {
    return d.map(PresetDataSnapshot::fromJson);
}

}  // namespace nw
