#pragma once
// A named preset of the preset list: identity, title and the settings it restores.
#include <string>
#include <vector>

#include "platform/Json.h"
#include "platform/Uuid.h"
#include "presets/PresetSnapshot.h"

namespace nw {

struct PresetDataSnapshot {
    platform::Uuid id;
    std::string title;
    PresetSnapshot preset;

    // {"id": UUID text (upper case), "title": ..., "preset": {...}}; all three keys required.
    platform::JsonValue toJson() const;
    static PresetDataSnapshot fromJson(const platform::JsonDecoder& d);

    // A list of presets is a JSON array in list order.
    static platform::JsonValue listToJson(const std::vector<PresetDataSnapshot>& presets);
    static std::vector<PresetDataSnapshot> listFromJson(const platform::JsonDecoder& d);
};

}  // namespace nw
