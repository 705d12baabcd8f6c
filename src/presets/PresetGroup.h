#pragma once
// A folder of the preset list. It holds named presets only, never folders.
#include <string>
#include <vector>

#include "platform/Json.h"
#include "platform/Uuid.h"
#include "presets/PresetDataSnapshot.h"

namespace nw {

struct PresetGroup {
    platform::Uuid id;
    std::string name;
    bool collapsed = false;  // shown closed
    std::vector<PresetDataSnapshot> presets;

    // {"id", "name", "collapsed", "presets"}; all four keys required.
    platform::JsonValue toJson() const;
    static PresetGroup fromJson(const platform::JsonDecoder& d);
};

}  // namespace nw
