#pragma once
// What the rulers and the perspective popovers share: their tool buttons, the magnet slider that
// follows the tool family's on/off state, and reading that state from the user defaults.
#include <memory>
#include <string>

#include "legacy/MagnetiserSliderView.h"
#include "legacy/MenuButton.h"
#include "platform/Geometry.h"

namespace nw::platform {
class UserDefaults;
}

namespace nw::guide_popover {

// Side of a tool button (points).
inline constexpr double kToolButtonSide = 40;

std::shared_ptr<PopOverButton> makeToolButton(platform::Point origin, const std::string& symbol);
// A magnet slider from 0 to 1 with its icons and knob.
std::shared_ptr<MagnetiserSliderView> makeMagnetSliderView(const platform::Rect& frame);

// Disabled and not hovered, showing its off image.
void switchOff(MenuButton& button);
// The slider (and its cell) take the on/off state of the tool button; it is redrawn.
void magnetSliderFollows(MagnetiserSliderView& view, MenuButton::ActivationState state);

// A stored switch is on only when it holds the number 1 (a text or anything else is off).
bool storedToggleIsOn(const platform::UserDefaults& defaults, const std::string& key);
// Step by step as a load does it: the slider follows the stored switch, takes the stored strength
// (1.0 when absent) and reports it, which stores it again and passes it to the overlay.
void loadMagnet(MagnetiserSliderView& view, const platform::UserDefaults& defaults, const std::string& toggleKey,
                const std::string& magnetKey);

}  // namespace nw::guide_popover
