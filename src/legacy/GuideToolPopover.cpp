/*
 * Builds the buttons and magnet slider of the guide popovers and sets them from the stored
 * defaults. loadMagnet() works on a view from makeMagnetSliderView(): it reads the toggle, passes
 * the resulting state to the slider, then sets the stored strength.
 */
#include "legacy/GuideToolPopover.h"

#include "legacy/LegacyArtwork.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

namespace nw::guide_popover {

using platform::Rect;
using platform::Size;

std::shared_ptr<PopOverButton> makeToolButton(platform::Point origin, const std::string& symbol) {
    auto button = std::make_shared<PopOverButton>(Rect{origin, Size{kToolButtonSide, kToolButtonSide}});
    button->images = legacyButtonImages(symbol, Size{kToolButtonSide, kToolButtonSide});
    button->updateImage();
    return button;
}

std::shared_ptr<MagnetiserSliderView> makeMagnetSliderView(const Rect& frame) {
    auto view = std::make_shared<MagnetiserSliderView>(frame);
    for (int q = 0; q < 4; ++q) view->magnetImages[static_cast<std::size_t>(q)] = legacyMagnetImage(q, frame.size.height);
    const Size knob{HorizontalSliderCell::knobSize, HorizontalSliderCell::knobSize};
    view->magnetSlider->setKnobImages(legacyKnobImage(knob, false), legacyKnobImage(knob, true));
    view->magnetSlider->setMinValue(0);
    view->magnetSlider->setMaxValue(1);
    return view;
}

void switchOff(MenuButton& button) {
    button.activationState = MenuButton::ActivationState::Disabled;
    button.interactionState = MenuButton::InteractionState::None;
    button.updateImage();
}

void magnetSliderFollows(MagnetiserSliderView& view, MenuButton::ActivationState state) {
    // Two enums share the name ActivationState, the button's and the slider's, so the state is
    // translated; a button state other than Enabled counts as Disabled.
    const auto s = state == MenuButton::ActivationState::Enabled ? ActivationState::Enabled : ActivationState::Disabled;
    view.magnetSlider->activationState = s;
    // The cell keeps a state of its own, which would stay behind if only the slider's were set.
    view.magnetSlider->cell().activationState = s;
    view.magnetSlider->setNeedsDisplay();
}

bool storedToggleIsOn(const platform::UserDefaults& defaults, const std::string& key) {
    // Only a stored number counts (the store's true reads as 1): a text such as "1" is no switch.
    const auto value = defaults.objectForKey(key);
    if (!value || !(value->isNumber() || value->isBool())) return false;
    // Only exactly 1 is on: a stored 0.5 or 2 reads as off, as does a missing key.
    return defaults.doubleForKey(key) == 1.0;
}

void loadMagnet(MagnetiserSliderView& view, const platform::UserDefaults& defaults, const std::string& toggleKey,
                const std::string& magnetKey) {
    magnetSliderFollows(view, storedToggleIsOn(defaults, toggleKey) ? MenuButton::ActivationState::Enabled
                                                                    : MenuButton::ActivationState::Disabled);
    // Asking whether the key exists keeps a stored 0 apart from no value at all, which gives 1.0,
    // the top of the slider's range.
    view.magnetSlider->setDoubleValue(defaults.contains(magnetKey) ? defaults.doubleForKey(magnetKey) : 1.0);
    // Comes after the value is set, so that the view reacts to the loaded strength and not to the
    // one before it.
    view.magnetValueDidChange();
    view.setNeedsLayout();
}

}  // namespace nw::guide_popover
