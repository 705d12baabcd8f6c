// The bar's buttons: hover, press handling, the active preset on the presets button, and the
// function of every button type. The position stages exclude each other (pull against string and
// gravity, which are one stage) and switch the guide tools off; the power, rulers and perspective
// buttons decide what the overlay draws and which guide tool follows the pen.
#include "app/AppCoordinator.h"
#include "app/ApplicationHost.h"
#include "app/OverlayViewController.h"
#include "legacy/MenuBarViewController.h"
#include "overlay/GuideTools.h"
#include "overlay/OverlayView.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Window.h"
#include "presets/PresetManager.h"

namespace nw {

using AS = MenuButton::ActivationState;
using IS = MenuButton::InteractionState;
using T = MenufunctionalityType;

// Runs after the button has flipped its own state. Buttons that open something, close the window
// or switch the power leave the active preset marked; a changed stage means the bar no longer
// matches the preset, so the mark goes first.
void MenuBarViewController::didPressMenuButton(MenuButton& sender) {
    const bool keepsPreset = sender.type && (*sender.type == T::CloseWindow || *sender.type == T::Preferences ||
                                             *sender.type == T::PowerToggle || *sender.type == T::Presets ||
                                             *sender.type == T::PressureMap || *sender.type == T::Rulers ||
                                             *sender.type == T::PerspectivePreciseAngles ||
                                             *sender.type == T::ExpandWindow);
    // A stage switched on or off is written at once, so the settings and the pen follow.
    const bool writes = !keepsPreset && sender.type != T::InfoSheet;
    // The state has to be taken before the button's function runs, because that can switch other
    // stages as well: pull, for one, switches off string and gravity. The sender's own flip is
    // already in this state, which is why commitBarEdit is given the sender too.
    const auto before = writes ? barState() : BarState{};
    if (!keepsPreset) markPresetActive(false);
    runButtonFunction(sender);
    // The pressed button switched itself before it told the bar.
    if (writes) commitBarEdit(before, &sender);
}

// String and gravity are one stage, so pointing at either button highlights both. A button without
// a type matches neither comparison and has no partner.
void MenuBarViewController::didEnterMenuButton(MenuButton& sender) {
    MenuButton* partner = sender.type == T::PositionString    ? positionGravity.get()
                          : sender.type == T::PositionGravity ? positionString.get()
                                                              : nullptr;
    if (!partner) return;
    partner->interactionState = IS::Hover;
    partner->updateImage();
}

// Undoes the partner's highlight for string and gravity. For the four popover buttons it passes
// the exit on to the popover's own handler.
void MenuBarViewController::didExitMenuButton(MenuButton& sender) {
    if (!sender.type) return;
    switch (*sender.type) {
    case T::PositionString:
        positionGravity->interactionState = IS::None;
        positionGravity->updateImage();
        break;
    case T::PositionGravity:
        positionString->interactionState = IS::None;
        positionString->updateImage();
        break;
    case T::Presets: presetsPopoverMouseExited(); break;
    case T::PressureMap: pressureMapPopoverMouseExited(); break;
    case T::Rulers: rulersToolPopoverMouseExited(); break;
    case T::PerspectivePreciseAngles: perspectiveToolPopoverMouseExited(); break;
    default: break;
    }
}

// Switching the mark on changes the button alone. Switching it off also removes the stored key of
// the last active preset, and does so before the list reloads, so that the list does not find the
// old key.
void MenuBarViewController::markPresetActive(bool active) {
    presetsButton->activationState = active ? AS::Enabled : AS::Disabled;
    presetsButton->updateImage();
    if (active) return;
    defaults().removeObjectForKey(PresetManager::legacyLastActivePresetKey);
    // The list is held weakly, so it may be gone by now; then there is nothing to reload.
    if (auto presets = presetsViewController.lock()) presets->reloadPresetList();
}

void MenuBarViewController::presetListChanged() {
    if (auto presets = presetsViewController.lock()) presets->presetListChanged();
}

void MenuBarViewController::switchOff(MenuButton& button) {
    button.activationState = AS::Disabled;
    button.updateImage();
}

// The state is kept twice, in the slider and in its cell, and both have to change together before
// the redraw. Without the plate, or without a slider for the stage, nothing happens.
void MenuBarViewController::sliderFollows(MenuSlider* slider, AS state) {
    if (!menuSlidersViewController || !slider) return;
    slider->activationState = state == AS::Enabled ? ActivationState::Enabled : ActivationState::Disabled;
    slider->cell().activationState = slider->activationState;
    slider->setNeedsDisplay();
}

// Switches rulers and perspective off in turn, bringing the overlay up to date after each. If
// perspective was on, the first refresh finds the rulers off and takes the perspective branch; the
// second finds both off and clears the overlay's display state.
void MenuBarViewController::switchGuideToolsOff() {
    // A position stage was switched on: the stages parked by a guide tool are not brought back.
    parkedBy_.reset();
    nonRulerActivePositionModes.reset();
    switchOff(*rulers);
    refreshOverlayToolState();
    switchOff(*perspective);
    if (auto* tools = guideTools()) tools->currentPerspectiveEnabled = false;
    defaults().setInteger("perspectiveToggle", 0);
    refreshOverlayToolState();
}

// Expects the button's activation state to be the new one already, and carries it over to the
// controller, the overlay view and the sliders. The controller and the view may each be null, so
// every use of them is guarded and the buttons and sliders still change without them.
void MenuBarViewController::runButtonFunction(MenuButton& button) {
    if (!button.type) return;
    const AS s = button.activationState;
    const bool on = s == AS::Enabled;
    auto* controller = overlayViewController.get();
    auto* view = overlayView();
    switch (*button.type) {
    case T::CloseWindow:
        if (auto* w = this->view()->window()) w->close();
        if (controller && controller->systemActions().terminateApplication)
            controller->systemActions().terminateApplication();
        break;
    case T::InfoSheet:
        openLegacyLink(controller, kGuidePageURL);
        break;
    case T::Preferences: showPreferencesWindow(); break;
    case T::PowerToggle:
        // The power button is the program's power switch: the panel and the shortcuts show the same.
        if (appDelegate) {
            // The new state is set before the save, so that the save stores it.
            appDelegate->coordinator.settings.setPowerEnabled(on);
            appDelegate->coordinator.settings.savePersistedSettings();
        }
        // The pen stays unfiltered while the bar has the keyboard (the panel following the power
        // has just switched the tap): the press takes effect when the bar gives the keyboard up.
        if (auto* w = this->view()->window(); w && w->isKeyWindow()) applyTapState(false);
        // The power button comes first in the choice of what the overlay shows, so the choice is
        // made again after each press.
        refreshOverlayToolState();
        break;
    case T::Presets: showPresetsPopover(button); break;
    case T::PressureMap: showPressureMapPopover(button); break;
    case T::Rulers: showRulersToolPopover(button); break;
    case T::PerspectivePreciseAngles: showPerspectiveToolPopover(button); break;
    case T::PositionPull:
        // Switching pull on clears string and gravity with their shared flag, their physics and
        // both sliders, then the guide tools. Switching pull off skips all this and brings none of
        // them back.
        if (on) {
            switchOff(*positionString);
            if (controller) controller->positionStringEnabled = false;
            if (view) view->physicsIsEnabled = false;
            sliderFollows(sliderFor(T::PositionString), AS::Disabled);
            switchOff(*positionGravity);
            sliderFollows(sliderFor(T::PositionGravity), AS::Disabled);
            switchGuideToolsOff();
        }
        if (controller) controller->positionPullEnabled = on;
        sliderFollows(sliderFor(T::PositionPull), s);
        break;
    case T::PositionString:
    // Both buttons drive the same flag and the same physics switch, so the partner copies the new
    // state whether it is on or off. Pressing gravity on, for example, switches pull and the guide
    // tools off, lights the string button, enables both sliders and sets positionStringEnabled and
    // physicsIsEnabled.
    case T::PositionGravity: {
        const bool isString = *button.type == T::PositionString;
        MenuButton& partner = isString ? static_cast<MenuButton&>(*positionGravity) : *positionString;
        if (on) {
            switchOff(*positionPull);
            if (controller) controller->positionPullEnabled = false;
            sliderFollows(sliderFor(T::PositionPull), AS::Disabled);
            switchGuideToolsOff();
        }
        partner.activationState = s;
        partner.updateImage();
        sliderFollows(sliderFor(isString ? T::PositionGravity : T::PositionString), s);
        if (controller) controller->positionStringEnabled = on;
        if (view) view->physicsIsEnabled = on;
        sliderFollows(sliderFor(*button.type), s);
        break;
    }
    // Averaging excludes the guide tools but not the other position stages, so it can run together
    // with pull or with string and gravity.
    case T::PositionAverage:
        if (on) switchGuideToolsOff();
        if (controller) controller->setPositionAverageEnabled(on);
        sliderFollows(sliderFor(T::PositionAverage), s);
        break;
    // This stage and the three after it change just their own flag and slider; position stages and
    // guide tools stay as they are.
    case T::PressureBuffer:
        if (controller) controller->pressureBufferEnabled = on;
        sliderFollows(sliderFor(T::PressureBuffer), s);
        break;
    case T::PressureAverage:
        if (controller) controller->pressureAverageEnabled = on;
        sliderFollows(sliderFor(T::PressureAverage), s);
        break;
    case T::RotationSmooth:
        if (controller) controller->rotationSmoothingEnabled = on;
        sliderFollows(sliderFor(T::RotationSmooth), s);
        break;
    case T::TiltSmooth:
        if (controller) controller->tiltSmoothingEnabled = on;
        sliderFollows(sliderFor(T::TiltSmooth), s);
        break;
    // The spelling of this key is part of the stored settings; another spelling would no longer
    // find the value saved under this one.
    case T::ExpandWindow: defaults().setBool("autoColapseMenu", on); break;
    default: break;
    }
}

// Derives the overlay's display and both guide flags from three buttons, in a fixed order: power,
// then rulers, then perspective. If both guide buttons are on, the rulers win. With power off both
// flags become false but the guide buttons keep their state, so a refresh after power returns
// brings the same tool back.
void MenuBarViewController::refreshOverlayToolState() {
    auto* view = overlayView();
    auto* tools = guideTools();
    bool rulersOn = false, perspectiveOn = false;
    if (!powerToggle->isOn()) {
        if (view) view->displayState = OverlayViewDisplayState::None;
    } else if (rulers->isOn()) {
        applyRulersDisplayState();
        rulersOn = true;
    } else if (perspective->isOn()) {
        applyPerspectiveDisplayState();
        perspectiveOn = true;
    } else if (view) {
        view->displayState = OverlayViewDisplayState::None;
    }
    redrawOverlay();
    // Both flags are written on each refresh, whichever branch ran, so at most one guide tool is
    // enabled afterwards.
    if (tools) {
        tools->currentRulersEnabled = rulersOn;
        tools->currentPerspectiveEnabled = perspectiveOn;
    }
}

}  // namespace nw
