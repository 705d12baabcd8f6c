/*
 * Maps each modulation target to its optional slot and builds the rest on that mapping: the
 * enabled test and both JSON directions loop over allModulationTargets and go through slot(). A
 * target left out of that array would be neither saved, loaded nor tested.
 */
#include "settings/ModulationConfiguration.h"

#include <utility>

namespace nw {

const std::optional<ModulationSlot>& ModulationConfiguration::slot(ModulationTarget target) const {
    switch (target) {
    case ModulationTarget::positionX: return positionX;
    case ModulationTarget::positionY: return positionY;
    case ModulationTarget::positionXY: return positionXY;
    case ModulationTarget::pressure: return pressure;
    case ModulationTarget::tilt: return tilt;
    // Rotation leaves the switch and uses the final return, so a value outside the enumeration
    // also yields the rotation slot.
    case ModulationTarget::rotation: break;
    }
    return rotation;
}

std::optional<ModulationSlot>& ModulationConfiguration::slot(ModulationTarget target) {
    // as_const picks the const overload, without which this would call itself endlessly; casting
    // const away is allowed because *this is not const here.
    return const_cast<std::optional<ModulationSlot>&>(std::as_const(*this).slot(target));
}

bool ModulationConfiguration::hasEnabledSlot() const {
    for (ModulationTarget target : allModulationTargets) {
        const auto& s = slot(target);
        if (s && s->enabled) return true;
    }
    return false;
}

}  // namespace nw

namespace nw {

platform::JsonValue ModulationConfiguration::toJson() const {
    platform::JsonValue j = platform::JsonValue::object();
    for (ModulationTarget target : allModulationTargets)
        if (const auto& s = slot(target)) j[std::string(rawValue(target))] = s->toJson();
    return j;
}

ModulationConfiguration ModulationConfiguration::fromJson(const platform::JsonDecoder& d) {
    d.requireObject();
    ModulationConfiguration c;
    for (ModulationTarget target : allModulationTargets)
        if (auto member = d.optional(rawValue(target))) c.slot(target) = ModulationSlot::fromJson(*member);
    return c;
}

}  // namespace nw
