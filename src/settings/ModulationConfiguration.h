#pragma once
// The modulation set-up: at most one modulation slot per target.
#include <optional>

#include "platform/Json.h"
#include "settings/ModulationSlot.h"

namespace nw {

struct ModulationConfiguration {
    std::optional<ModulationSlot> positionX;
    std::optional<ModulationSlot> positionY;
    std::optional<ModulationSlot> positionXY;
    std::optional<ModulationSlot> pressure;
    std::optional<ModulationSlot> tilt;
    std::optional<ModulationSlot> rotation;

    // One key per target, written only when present; missing or null reads as absent.
    platform::JsonValue toJson() const;
    static ModulationConfiguration fromJson(const platform::JsonDecoder& d);

    friend bool operator==(const ModulationConfiguration&, const ModulationConfiguration&) = default;

    // The slot of one target.
    const std::optional<ModulationSlot>& slot(ModulationTarget target) const;
    std::optional<ModulationSlot>& slot(ModulationTarget target);

    // True when some present slot is switched on.
    bool hasEnabledSlot() const;
};

}  // namespace nw
