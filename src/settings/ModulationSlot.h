#pragma once
// One modulation: a noise or grain signal of some depth combined with one pen quantity.
#include "platform/Json.h"
#include "settings/ModulationKinds.h"

namespace nw {

struct ModulationSlot {
    ModulationSource source = ModulationSource::noise;
    ModulationMode mode = ModulationMode::add;
    double amount = 0;  // depth 0...1; the chain clamps it when it uses it
    bool enabled = false;

    // JSON object with exactly the field names as keys.
    platform::JsonValue toJson() const;
    static ModulationSlot fromJson(const platform::JsonDecoder& d);

    friend bool operator==(const ModulationSlot&, const ModulationSlot&) = default;
};

}  // namespace nw
