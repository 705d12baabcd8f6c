#pragma once
// The colours of the older menu-bar interface: the shared accent blue, the value blue of its
// active parts, and the named colour assets its views ask for by name (registered once with the
// platform's colour table, each with a light and a dark value).
#include <functional>
#include <string>

#include "platform/ui/Color.h"

namespace nw {

// Calibrated RGB 65/255, 165/255, 250/255: number boxes while edited, the default indicator colour.
const platform::Color& accentBlue();
// RGB 65/256, 155/256, 250/256: the value part of sliders and curves.
platform::Color valueBlue();
// What the value blue lies on where it must show: no lighter plate or canvas lets that blue stand
// out by 3:1 (on white 2.8:1), so in the light appearance the value parts (a slider's value piece,
// the curves' line, dots and bars) lie on a dark casing a point wider on every side; in the dark
// appearance the blue reads on its own (clear).
platform::Color valueCasing();
// Draws what `draw` draws with the fill and stroke colour set to `casing`, then to the value blue.
void drawOnValueCasing(const std::function<void(const platform::Color&, bool casing)>& draw);
// The plate of the new-preset and confirm buttons: darker than the value blue, so that their
// white titles keep 4.5:1 on it.
platform::Color buttonPlateBlue();
// The text of a number box while it is edited, and the blues that must carry a label or a glyph
// (a switched-on tool, the selected tab): the accent blue's hue, dark enough in the light
// appearance and light enough in the dark one for 4.5:1.
platform::Color editingTextBlue();
platform::Color readableBlue();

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
