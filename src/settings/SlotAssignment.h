#pragma once
// One smoothing slot: which algorithm it runs, how strong, and whether it is switched on.
#include "platform/Json.h"
#include "settings/FilterAlgorithmID.h"

namespace nw {

struct SlotAssignment {
    FilterAlgorithmID algorithmID = FilterAlgorithmID::oneEuro;
    double sliderValue = 0;  // strength 0...1; the filter factories clamp what they use
    bool enabled = false;

    // Field by field; a NaN strength never compares equal.
    // JSON object with exactly the field names as keys.
    platform::JsonValue toJson() const;
    static SlotAssignment fromJson(const platform::JsonDecoder& d);

    friend bool operator==(const SlotAssignment&, const SlotAssignment&) = default;
};

}  // namespace nw
