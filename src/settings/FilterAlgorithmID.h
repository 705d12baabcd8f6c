#pragma once
// The smoothing algorithms a slot can run; the raw value of each is its case name.
#include <array>
#include <optional>
#include <string_view>

#include "settings/RawNames.h"

namespace nw {

enum class FilterAlgorithmID {
    oneEuro,
    kalman,
    emaHolt,
    savitzkyGolay,
    springDamper,
    pull,
    runningAverage,
    pressureBuffer,
    rotationAverage,
    tiltAverage,
    shoelaceA,
    shoelaceB,
};

inline constexpr std::array<FilterAlgorithmID, 12> allFilterAlgorithmIDs{
    FilterAlgorithmID::oneEuro,        FilterAlgorithmID::kalman,         FilterAlgorithmID::emaHolt,
    FilterAlgorithmID::savitzkyGolay,  FilterAlgorithmID::springDamper,   FilterAlgorithmID::pull,
    FilterAlgorithmID::runningAverage, FilterAlgorithmID::pressureBuffer, FilterAlgorithmID::rotationAverage,
    FilterAlgorithmID::tiltAverage,    FilterAlgorithmID::shoelaceA,      FilterAlgorithmID::shoelaceB,
};

inline constexpr std::array<std::string_view, 12> filterAlgorithmIDRawNames{
    "oneEuro",        "kalman",         "emaHolt",         "savitzkyGolay", "springDamper", "pull",
    "runningAverage", "pressureBuffer", "rotationAverage", "tiltAverage",   "shoelaceA",    "shoelaceB",
};

constexpr std::string_view rawValue(FilterAlgorithmID id) { return rawNameOf(filterAlgorithmIDRawNames, id); }

constexpr std::optional<FilterAlgorithmID> filterAlgorithmIDFromRawValue(std::string_view raw) {
    return enumFromRawName<FilterAlgorithmID>(filterAlgorithmIDRawNames, raw);
}

}  // namespace nw
