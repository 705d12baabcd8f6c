#pragma once
// The bar's three tool buttons: they open a tool popover and show in their icon which tool of
// their family is chosen. Each holds one image set per tool and copies the chosen tool's set into
// the six state images when asked (updateImageSet).
//
// A tool button reports the click on the press, without a state change; its release only
// restores the hover highlight. (Letting the release flip the on/off state and report again, as a
// plain button does, opened the popover and flipped the tool's on/off state with one click, and
// the flipped state was saved.)
#include <array>

#include "legacy/MenuButton.h"
#include "settings/PressureMapTransferType.h"
#include "settings/ToolTypes.h"

namespace nw {

class MenuToolButton : public MenuButton {
public:
    using MenuButton::MenuButton;
    void onPress() override;
    void onRelease() override;
};

class MenuRulersToolButton final : public MenuToolButton {
public:
    using MenuToolButton::MenuToolButton;
    // Instant, OnePoint, TwoPoint, Bendy, Circular (Form has no images).
    std::array<MenuButtonImageSet, 5> toolImageSets;
    RulersToolType toolType = RulersToolType::Instant;
    // Form keeps the images it has; the shown image still follows the states.
    void updateImageSet();
};

class MenuPressureMapButton final : public MenuToolButton {
public:
    using MenuToolButton::MenuToolButton;
    // Linear, Bezier, drawn.
    std::array<MenuButtonImageSet, 3> curveImageSets;
    PressureMapTransferType pressureType = PressureMapTransferType::Linear;
    void applyImageSet(const MenuButtonImageSet& set);
    void updateImageSet();
};

class MenuPerspectiveToolButton final : public MenuToolButton {
public:
    using MenuToolButton::MenuToolButton;
    // PreciseAngles, OnePoint, TwoPoint, ThreePoint (FourPoint has no images).
    std::array<MenuButtonImageSet, 4> toolImageSets;
    PerspectiveToolType perspectiveType = PerspectiveToolType::PreciseAngles;
    void applyImageSet(const MenuButtonImageSet& set);
    // FourPoint leaves the button exactly as it is.
    void updateImageSet();
};

}  // namespace nw
