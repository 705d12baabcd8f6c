#pragma once
// The colours of the older menu-bar interface: the shared accent blue, the value blue of its
// active parts, and the named colour assets its views ask for by name (registered once with the
// platform's colour table, each with a light and a dark value).
#include <string>

#include "platform/ui/Color.h"

namespace nw {

// Calibrated RGB 65/255, 165/255, 250/255: number boxes while edited, the default indicator colour.
const platform::Color& accentBlue();
// RGB 65/256, 155/256, 250/256: the value part of sliders, curves and the new-preset and confirm
// buttons.
platform::Color valueBlue();

// The named colours of the older interface; registerLegacyColors() makes them known (idempotent).
namespace legacy_color {
inline constexpr const char* defaultColor = "NibwiseDefaultColor";
inline constexpr const char* defaultTextColor = "NibwiseDefaultTextColor";
inline constexpr const char* unselectedTextColor = "NibwiseUnselectedTextColor";
inline constexpr const char* pressureMapBackground = "NibwisePressureMapBackgroundColor";
inline constexpr const char* pressureMapInline = "NibwisePressureMapInlineColor";
inline constexpr const char* pressureMapLineOutside = "NibwisePressureMapLineOutsideColor";
inline constexpr const char* pressureMapHandleInner = "NibwisePressureMapHandleInnerColor";
inline constexpr const char* pressureMapHandleOuter = "NibwisePressureMapHandleOuterColor";
inline constexpr const char* sliderTop = "NibwiseSliderTopColor";
inline constexpr const char* sliderBottom = "NibwiseSliderBottomColor";
}  // namespace legacy_color

void registerLegacyColors();
// A named colour of the older interface (registered on first use).
platform::Color legacyColor(const std::string& name);

}  // namespace nw
