/*
 * Converts a folder to and from JSON, leaving its members to the list functions of
 * PresetDataSnapshot.
 */
#include "presets/PresetGroup.h"

namespace nw {

platform::JsonValue PresetGroup::toJson() const {
    platform::JsonValue j = platform::JsonValue::object();
    j["id"] = id.string();
    j["name"] = name;
    j["collapsed"] = collapsed;
    j["presets"] = PresetDataSnapshot::listToJson(presets);
    return j;
}

PresetGroup PresetGroup::fromJson(const platform::JsonDecoder& d) {
    d.requireObject();
    PresetGroup g;
    g.id = platform::Uuid(d.requireUuid("id"));
    g.name = d.requireString("name");
    g.collapsed = d.requireBool("collapsed");
    // Members are bare presets without the "preset" and "_0" wrapping of PresetListEntry, so a
    // nested folder has no form here.
    g.presets = PresetDataSnapshot::listFromJson(d.at("presets"));
    return g;
}

}  // namespace nw
