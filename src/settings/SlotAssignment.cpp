#include "settings/SlotAssignment.h"

namespace nw {

platform::JsonValue SlotAssignment::toJson() const {
    platform::JsonValue j = platform::JsonValue::object();
    j["algorithmID"] = std::string(rawValue(algorithmID));
    j["sliderValue"] = sliderValue;
    j["enabled"] = enabled;
    return j;
}

SlotAssignment SlotAssignment::fromJson(const platform::JsonDecoder& d) {
    d.requireObject();
    SlotAssignment s;
    s.algorithmID = enumFromJson<FilterAlgorithmID>(filterAlgorithmIDRawNames, d.at("algorithmID"));
    s.sliderValue = d.requireDouble("sliderValue");
    s.enabled = d.requireBool("enabled");
    return s;
}

}  // namespace nw
