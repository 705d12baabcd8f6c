#pragma once
// One smoothing slot: which algorithm it runs, how strong, and whether it is switched on.
#include "engine/FilterAlgorithmID.h"

namespace nw {

struct SlotAssignment {
    FilterAlgorithmID algorithmID = FilterAlgorithmID::oneEuro;
    double sliderValue = 0;  // strength 0...1; the filter factories clamp what they use
    bool enabled = false;

    // Field by field; a NaN strength never compares equal.
    friend bool operator==(const SlotAssignment&, const SlotAssignment&) = default;
};

}  // namespace nw
