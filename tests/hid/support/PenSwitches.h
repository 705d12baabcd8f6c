#pragma once
// The switch bytes of the pen reports the tests send: in range, touching, out of range.
#include <cstdint>
#include <vector>

#include "hid/WacomPenReport.h"

namespace nw::test {

using Bytes = std::vector<std::uint8_t>;
inline constexpr std::uint8_t kHover = WacomPenReport::inRange;
inline constexpr std::uint8_t kTip = WacomPenReport::inRange | WacomPenReport::tip;
inline constexpr std::uint8_t kOut = 0;

}  // namespace nw::test
