/*
 * Codes one slot as a JSON object with source and mode as their raw names; decoding needs all four
 * keys and fails on an unknown name.
 */
#include "settings/ModulationSlot.h"

namespace nw {

platform::JsonValue ModulationSlot::toJson() const {
    platform::JsonValue j = platform::JsonValue::object();
    j["source"] = std::string(rawValue(source));
    j["mode"] = std::string(rawValue(mode));
    j["amount"] = amount;
    j["enabled"] = enabled;
    return j;
}

ModulationSlot ModulationSlot::fromJson(const platform::JsonDecoder& d) {
    d.requireObject();
    ModulationSlot s;
    s.source = enumFromJson<ModulationSource>(modulationSourceRawNames, d.at("source"));
    s.mode = enumFromJson<ModulationMode>(modulationModeRawNames, d.at("mode"));
    // There is no range check here: a stored amount of 1.5 loads as 1.5.
    s.amount = d.requireDouble("amount");
    s.enabled = d.requireBool("enabled");
    return s;
}

}  // namespace nw
