#pragma once
// The user's smoothing set-up: the ordered position stages plus one stage each for pressure,
// tilt and rotation.
#include <optional>
#include <vector>

#include "engine/SlotAssignment.h"

namespace nw {

struct SmoothingSlotConfiguration {
    std::vector<SlotAssignment> positionSlots;
    std::optional<SlotAssignment> pressureSlot;
    std::optional<SlotAssignment> tiltSlot;
    std::optional<SlotAssignment> rotationSlot;

    friend bool operator==(const SmoothingSlotConfiguration&, const SmoothingSlotConfiguration&) = default;
};

}  // namespace nw
