#pragma once
// The small enumerations naming the guide tools and their modes.
#include <array>
#include <cstdint>
#include <optional>

#include "settings/IntegerEnum.h"

namespace nw {

// Which ruler the ruler tools run.
enum class RulersToolType : int { Instant = 0, OnePoint = 1, TwoPoint = 2, Bendy = 3, Circular = 4, Form = 5 };

// Which perspective tool runs.
enum class PerspectiveToolType : int { PreciseAngles = 0, OnePoint = 1, TwoPoint = 2, ThreePoint = 3, FourPoint = 4 };

// State of one precise-angle ray.
enum class GridRulersAngleState : int { None = 0, Disabled = 1, Enabled = 2, Editing = 3 };

// The French-curve template of the Form ruler.
enum class BurmesterForm : int { one = 0, two = 1, three = 2 };
inline constexpr std::array<BurmesterForm, 3> allBurmesterForms{BurmesterForm::one, BurmesterForm::two,
                                                                BurmesterForm::three};

template <>
struct IntegerEnumCount<RulersToolType> {
    static constexpr int value = 6;
};
template <>
struct IntegerEnumCount<PerspectiveToolType> {
    static constexpr int value = 5;
};
template <>
struct IntegerEnumCount<GridRulersAngleState> {
    static constexpr int value = 4;
};
template <>
struct IntegerEnumCount<BurmesterForm> {
    static constexpr int value = 3;
};

// Numbers of guide rays offered for a vanishing point; the raw value is the count itself.
enum class RayCount : int { r16 = 16, r48 = 48, r64 = 64, r92 = 92, r184 = 184, r360 = 360 };
inline constexpr std::array<RayCount, 6> allRayCounts{RayCount::r16, RayCount::r48,  RayCount::r64,
                                                      RayCount::r92, RayCount::r184, RayCount::r360};

// Identity of a ray-count case for pickers: the count.
constexpr int rayCountId(RayCount value) { return static_cast<int>(value); }

// The case whose count is exactly `raw`, or none.
std::optional<RayCount> rayCountFromRawValue(std::int64_t raw);

// The case nearest to `count`; ties keep the smaller case.
RayCount nearestRayCount(std::int64_t count);

}  // namespace nw
