#pragma once
// One modulation: a noise or grain signal of some depth combined with one pen quantity.
#include "engine/ModulationKinds.h"

namespace nw {

struct ModulationSlot {
    ModulationSource source = ModulationSource::noise;
    ModulationMode mode = ModulationMode::add;
    double amount = 0;  // depth 0...1; the chain clamps it when it uses it
    bool enabled = false;

    friend bool operator==(const ModulationSlot&, const ModulationSlot&) = default;
};

}  // namespace nw
