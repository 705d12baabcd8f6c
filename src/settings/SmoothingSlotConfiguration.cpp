#include "settings/SmoothingSlotConfiguration.h"

namespace nw {

namespace {
constexpr const char* kPressureSlot = "pressureSlot";
constexpr const char* kTiltSlot = "tiltSlot";
constexpr const char* kRotationSlot = "rotationSlot";

void putSlot(platform::JsonValue& j, const char* key, const std::optional<SlotAssignment>& slot) {
    if (slot) j[key] = slot->toJson();
}

std::optional<SlotAssignment> readSlot(const platform::JsonDecoder& d, const char* key) {
    if (auto member = d.optional(key)) return SlotAssignment::fromJson(*member);
    return std::nullopt;
}
}  // namespace

platform::JsonValue SmoothingSlotConfiguration::toJson() const {
    platform::JsonValue j = platform::JsonValue::object();
    platform::JsonValue slots = platform::JsonValue::array();
    for (const auto& s : positionSlots) slots.push_back(s.toJson());
    j["positionSlots"] = std::move(slots);
    putSlot(j, kPressureSlot, pressureSlot);
    putSlot(j, kTiltSlot, tiltSlot);
    putSlot(j, kRotationSlot, rotationSlot);
    return j;
}

SmoothingSlotConfiguration SmoothingSlotConfiguration::fromJson(const platform::JsonDecoder& d) {
    d.requireObject();
    SmoothingSlotConfiguration c;
    c.positionSlots = d.at("positionSlots").map(SlotAssignment::fromJson);
    c.pressureSlot = readSlot(d, kPressureSlot);
    c.tiltSlot = readSlot(d, kTiltSlot);
    c.rotationSlot = readSlot(d, kRotationSlot);
    return c;
}

}  // namespace nw
