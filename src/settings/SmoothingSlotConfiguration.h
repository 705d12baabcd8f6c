#pragma once
// The user's smoothing set-up: the ordered position stages plus one stage each for pressure,
// tilt and rotation.
#include <optional>
#include <vector>

#include "platform/Json.h"
#include "settings/SlotAssignment.h"

namespace nw {

struct SmoothingSlotConfiguration {
    std::vector<SlotAssignment> positionSlots;
    std::optional<SlotAssignment> pressureSlot;
    std::optional<SlotAssignment> tiltSlot;
    std::optional<SlotAssignment> rotationSlot;

    // "positionSlots" is always written; the optional slots only when present. On reading a
    // missing or null optional slot is absent, and one bad slot fails the whole record.
    platform::JsonValue toJson() const;
    static SmoothingSlotConfiguration fromJson(const platform::JsonDecoder& d);

    friend bool operator==(const SmoothingSlotConfiguration&, const SmoothingSlotConfiguration&) = default;
};

}  // namespace nw
