#pragma once
// Which pressure curve the engine applies.
#include "settings/IntegerEnum.h"

namespace nw {

enum class PressureMapTransferType : int { Linear = 0, Bezier = 1, Graph = 2 };

template <>
struct IntegerEnumCount<PressureMapTransferType> {
    static constexpr int value = 3;
};

}  // namespace nw
