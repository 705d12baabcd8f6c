#pragma once
// The artwork of the older interface's buttons and knobs, drawn from the program's symbol icons:
// one image per pointer and on/off state (none, hover, pressed x on, off). On shows the symbol in
// blue, off in grey, both chosen for the appearance the image is drawn in so that they read on the
// bar's background; hover and pressed lay a light or darker rounded plate under it.
#include <string>

#include "legacy/MenuButton.h"
#include "platform/ui/Image.h"

namespace nw {

// The symbols of the ruler tools (Instant ... Circular) and of the perspective tools (precise
// angles ... three-point), on the bar's tool buttons and in their popovers.
namespace legacy_symbol {
inline constexpr const char* rulerTools[5] = {"ruler", "arrow.up.right", "arrow.left.and.right", "pencil.line", "circle"};
inline constexpr const char* perspectiveTools[4] = {"nw.precise-angles", "nw.perspective.one-point",
                                                    "nw.perspective.two-point", "nw.perspective.three-point"};
}  // namespace legacy_symbol

// `symbol` names an icon of the platform's set. The images draw each time they are shown (they
// keep copies of their arguments).
MenuButtonImageSet legacyButtonImages(const std::string& symbol, platform::Size size);
// A slider knob: a small rounded plate, pressed drawn darker.
platform::Image legacyKnobImage(platform::Size size, bool pressed);
// The magnet icon for a quarter (0...3) of the strength.
platform::Image legacyMagnetImage(int quarter, double side);

}  // namespace nw
