// The bar's slider handling and the setters the popovers call: the stage sliders' values into the
// overlay's stage settings (the pull slider also previews the pull circle at its knob), the ruler
// and perspective tools (which park the position stages while they are on), the vanishing points,
// the pressure curve, and restoring the guide tools and the curve from a legacy preset.
#include <algorithm>
#include <cmath>

#include "app/AppCoordinator.h"
#include "app/ApplicationHost.h"
#include "app/OverlayBridge.h"
#include "app/OverlayViewController.h"
#include "legacy/MenuBarViewController.h"
#include "legacy/MenuContainerView.h"
#include "legacy/PullRadiusMark.h"
#include "overlay/GuideTools.h"
#include "overlay/OverlayView.h"
#include "platform/UserDefaults.h"
#include "presets/Preset.h"
#include "settings/SettingsArchiving.h"

namespace nw {

using platform::Point;
using platform::Rect;
using AS = MenuButton::ActivationState;
using IS = MenuButton::InteractionState;
using T = MenufunctionalityType;
using State = RulerPoint::State;

// ---- sliders -------------------------------------------------------------------------------------

void MenuBarViewController::didChangeMenuSlider(MenuSlider& sender, InteractionState state) {
    // Any touch of a slider departs from the chosen preset, so the mark goes at the first step of
    // a drag and not at its end.
    markPresetActive(false);
    const bool pressed = state == InteractionState::Pressed;
    applySliderValue(sender, pressed);
    // While the knob is held the value reaches the overlay only; the defaults are written on
    // release. A drag from 0.2 to 0.7 therefore stores 0.7 and none of the steps between.
    if (!pressed) commitSliderValue(sender);
}

void MenuBarViewController::didMoveMenuSlider(MenuSlider& sender, InteractionState state, double value) {
    markPresetActive(false);
    // Only the pull slider has a preview to move. A slider whose type is unset also returns here.
    if (sender.type != T::PositionPull) return;
    const bool pressed = state == InteractionState::Pressed;
    // Called for both states, so the window raised during the drag comes down again on release.
    setOverlayWindowRaised(pressed);
    auto* view = overlayView();
    if (!view) return;
    if (!pressed) {
        resetSpring();
        return;
    }
    // Maps the slider's range to a radius that stays above zero: 0 gives 1, 0.5 gives 250.5 and 1
    // gives 500.
    view->maxCircleRadius = value * 499 + 1;
    if (overlayViewController) overlayViewController->setPositionPullAmount(sender.doubleValue());
    showPullIndicator(sender);
}

// Marks the pull circle twice: in the overlay view, with coordinates relative to its screen, and
// through pullRadiusMark, with screen coordinates. resetSpring takes both away again.
void MenuBarViewController::showPullIndicator(MenuSlider& slider) {
    auto* view = overlayView();
    if (!view) return;
    // Around the knob where it stands now (its next drawing puts it there).
    slider.cell().placeKnob(slider.knobRect());
    // drawnKnobRect is read after placeKnob; before it, the rectangle would still be that of the
    // last drawing.
    const Rect knob = slider.convertRectToScreen(slider.drawnKnobRect);
    Point origin{};
    if (const auto& screen = view->activeScreen()) origin = screen->frame().origin;
    view->isDrawMenuIndicator = true;
    // On a screen whose origin is at x 1440, a knob centred at x 1500 is marked at x 60 in the
    // view. Without an active screen the origin stays 0, 0 and the coordinates are passed
    // unchanged.
    view->menuIndicatorLocation = Point{knob.midX() - origin.x, knob.midY() - origin.y};
    redrawOverlay();
    pullRadiusMark->show(Point{knob.midX(), knob.midY()}, view->_circleRadius);
}

// Ends the preview and clears the spring's motion. It also sets the display state to None, which
// blanks a guide tool's drawing; applyPreset for that reason applies the stages before it restores
// the guides.
void MenuBarViewController::resetSpring() {
    // Hidden ahead of the view test, so the mark goes away even when there is no overlay view.
    pullRadiusMark->hide();
    auto* view = overlayView();
    if (!view) return;
    view->isDrawMenuIndicator = false;
    view->currentSpringVelocity = Point{0, 0};
    view->currentDeltaPosition = Point{1, 1};
    view->startpoint = Point{0, 0};
    view->endpoint = Point{0, 0};
    view->displayState = OverlayViewDisplayState::None;
    view->setNeedsDisplay();
}

// Raised means the platform's maximum level, otherwise two below its overlay level. Whoever raises
// the window has to call again with false, as nothing here lowers it by itself.
void MenuBarViewController::setOverlayWindowRaised(bool raised) {
    auto* view = overlayView();
    auto* window = view ? view->window() : nullptr;
    if (!window) return;
    window->setLevel(raised ? platform::windowLevelForKey(platform::WindowLevelKey::maximum)
                            : platform::windowLevelForKey(platform::WindowLevelKey::overlay) - 2);
}

// Turns a slider position into the setting of its stage. It touches the overlay only; storing the
// value is left to commitSliderValue or saveBarState. A slider without a type does nothing, and
// stages whose view or controller is absent are skipped.
void MenuBarViewController::applySliderValue(MenuSlider& slider, bool isPressed) {
    if (!slider.type) return;
    auto* controller = overlayViewController.get();
    auto* view = overlayView();
    const float v = static_cast<float>(slider.doubleValue());
    // The fifth root makes the low end of the slider act strongly: 0.1 gives about 0.63 and 0.5
    // about 0.87. From about 0.951 upwards the cap holds it at 0.99, so the smoothing amounts do
    // not reach 1. The pull, string and buffer stages use v instead.
    const float a = std::min(std::pow(v, 0.2f), 0.99f);
    switch (*slider.type) {
    case T::PositionPull:
        setOverlayWindowRaised(isPressed);
        // The floor keeps the amount above zero: a slider at 0 still pulls with 0.01.
        if (controller) controller->setPositionPullAmount(std::max(static_cast<double>(v), 0.01));
        if (isPressed) showPullIndicator(slider);
        else resetSpring();
        break;
    case T::PositionString:
        // Keeps the amount off both 0 and 1, even with the slider at an end.
        if (view) view->springAmount = std::clamp(v, 0.001f, 0.999f);
        break;
    case T::PositionGravity:
        if (view) {
            // With the slider at 0 this gives 0.401, at 0.5 about 0.922 and at 1 about 0.994.
            view->stiffness = static_cast<double>(std::clamp(a * 0.6f, 0.001f, 0.599f) + 0.4f);
            // Stays within 0.951 and 0.999: at slider 1 the product 0.0495 is cut to 0.049, so the
            // damping remains below 1.
            view->damping = static_cast<double>(std::clamp(a * 0.05f, 0.001f, 0.049f) + 0.95f);
        }
        break;
    case T::PositionAverage:
        if (controller) controller->setPositionAverageAmount(a);
        break;
    case T::PressureBuffer:
        // The cast drops the fraction: 0.5 gives 25 and 1 gives 50, while 0.01 would give 0 and is
        // lifted to 1, so the buffer holds at least one entry.
        if (controller) controller->pressureBufferSize = std::max<std::int64_t>(1, static_cast<std::int64_t>(v * 50));
        break;
    case T::PressureAverage:
        if (controller) controller->pressureAverageAmount = a;
        break;
    case T::RotationSmooth:
        if (controller) controller->rotationSmoothingAmount = a;
        break;
    case T::TiltSmooth:
        if (controller) controller->tiltSmoothingAmount = a;
        break;
    default: break;
    }
}

// ---- rulers and perspective ----------------------------------------------------------------------

void MenuBarViewController::applyRulersDisplayState() {
    auto* view = overlayView();
    auto* tools = guideTools();
    if (!view || !tools) return;
    switch (tools->currentRulersToolType) {
    case RulersToolType::Instant: view->displayState = OverlayViewDisplayState::None; break;
    case RulersToolType::OnePoint: view->displayState = OverlayViewDisplayState::OneLockedRulers; break;
    case RulersToolType::TwoPoint: view->displayState = OverlayViewDisplayState::TwoLockedRulers; break;
    case RulersToolType::Bendy: view->displayState = OverlayViewDisplayState::BendyRulers; break;
    case RulersToolType::Circular: view->displayState = OverlayViewDisplayState::CircularRulers; break;
    case RulersToolType::Form: view->displayState = OverlayViewDisplayState::FormRulers; break;
    }
}

void MenuBarViewController::applyPerspectiveDisplayState() {
    auto* view = overlayView();
    auto* tools = guideTools();
    if (!view || !tools) return;
    // The bar cannot choose the four-point perspective, but the panel can: the bar's power button
    // and restores must bring it back as the panel shows it, not blank it.
    view->displayState = overlay_bridge::perspectiveDisplayState(tools->currentPerspectiveToolType);
}

// The order matters: the state is recorded before anything changes, the tools and button are set,
// the guide is enabled, and the difference is stored last. Recording later would hide the edit
// from commitBarEdit.
void MenuBarViewController::rulersToolSelected(RulersToolType tool, AS state) {
    const auto before = barState();
    markPresetActive(false);
    const bool on = state == AS::Enabled;
    if (auto* tools = guideTools()) {
        tools->currentRulersToolType = tool;
        tools->currentRulersEnabled = on;
    }
    applyRulersDisplayState();
    rulers->toolType = tool;
    rulers->updateImageSet();
    rulers->activationState = state;
    rulers->updateImage();
    // Written directly, so the key is stored even if commitBarEdit finds the toggle equal to the
    // earlier one, as when only the tool type changes.
    defaults().setInteger("rulersToggle", on ? 1 : 0);
    // Runs before commitBarEdit so that the stages it parks are stored in the same go: a string
    // stage that was on in `before` is now off, and its toggle is written as 0.
    setRulersEnabled(on);
    commitBarEdit(before);
}

// Follows the same order as rulersToolSelected, for the same reasons; a change to one usually
// belongs in the other too.
void MenuBarViewController::perspectiveToolSelected(PerspectiveToolType tool, AS state) {
    const auto before = barState();
    markPresetActive(false);
    const bool on = state == AS::Enabled;
    if (auto* tools = guideTools()) {
        tools->currentPerspectiveToolType = tool;
        tools->currentPerspectiveEnabled = on;
    }
    applyPerspectiveDisplayState();
    perspective->activationState = state;
    perspective->perspectiveType = tool;
    perspective->updateImageSet();
    perspective->updateImage();
    defaults().setInteger("perspectiveToggle", on ? 1 : 0);
    setPerspectiveEnabled(on);
    commitBarEdit(before);
}

void MenuBarViewController::setRulersEnabled(bool on) { setGuideToolEnabled(true, on); }
void MenuBarViewController::setPerspectiveEnabled(bool on) { setGuideToolEnabled(false, on); }

// Keeps the guide tools and the position stages from being on together. Switching a family on
// remembers the stages that were on, turns all four off and turns the other family off. Switching
// it off presses the remembered stages on again. parkedBy_ names the family the list belongs to,
// so the other family's off leaves the list alone.
void MenuBarViewController::setGuideToolEnabled(bool rulersFamily, bool on) {
    const GuideFamily family = rulersFamily ? GuideFamily::rulers : GuideFamily::perspective;
    if (!on) {
        // What this tool parked comes back once, when the tool really goes from on to off, through
        // the whole press handling of each stage. Switching a tool off that parked nothing (it was
        // off, or a stage or preset switched it off before) brings nothing back: that would switch
        // on a stage the user switched off since.
        if (parkedBy_ == family && nonRulerActivePositionModes) {
            // Copied out and cleared before the loop: should a press lead back into this method,
            // the list is not played a second time.
            const std::vector<MenuButton*> parked = *nonRulerActivePositionModes;
            parkedBy_.reset();
            nonRulerActivePositionModes.reset();
            for (auto* button : parked) {
                button->activationState = AS::Enabled;
                button->updateImage();
                didPressMenuButton(*button);
            }
        }
        refreshOverlayToolState();
        return;
    }
    auto* controller = overlayViewController.get();
    // Has to be gathered before the switchOff calls below, since isOn() is what tells which stages
    // were active. The list may be empty; it is still recorded, and switching the guide off then
    // brings nothing back.
    std::vector<MenuButton*> parked;
    for (auto* b : {static_cast<MenuButton*>(positionString.get()), static_cast<MenuButton*>(positionGravity.get()),
                    positionPull.get(), positionAverage.get()})
        if (b->isOn()) parked.push_back(b);
    nonRulerActivePositionModes = parked;
    parkedBy_ = family;
    // Here button, overlay flag and slider are each set by hand instead of through
    // didPressMenuButton. A further position stage needs all three steps, plus a place in the list
    // above.
    switchOff(*positionString);
    if (controller) controller->positionStringEnabled = false;
    if (auto* view = overlayView()) view->physicsIsEnabled = false;
    sliderFollows(sliderFor(T::PositionString), AS::Disabled);
    switchOff(*positionGravity);
    sliderFollows(sliderFor(T::PositionGravity), AS::Disabled);
    switchOff(*positionPull);
    if (controller) controller->positionPullEnabled = false;
    sliderFollows(sliderFor(T::PositionPull), AS::Disabled);
    switchOff(*positionAverage);
    if (controller) controller->setPositionAverageEnabled(false);
    sliderFollows(sliderFor(T::PositionAverage), AS::Disabled);

    // The other guide tool goes off.
    switchOff(rulersFamily ? static_cast<MenuButton&>(*perspective) : static_cast<MenuButton&>(*rulers));
    // Stored at once, because showing the stored settings adds only absent keys and would leave an
    // old 1 in place.
    defaults().setInteger(rulersFamily ? "perspectiveToggle" : "rulersToggle", 0);
    // The conditional yields the flag itself, not a copy, so the assignment clears the one of the
    // other family.
    if (auto* tools = guideTools()) (rulersFamily ? tools->currentPerspectiveEnabled : tools->currentRulersEnabled) = false;
    // An open popover of the other tool is told too, or its buttons would still show a tool as on.
    if (auto other = controllerOnScreen(rulersFamily ? perspectiveToolViewController : rulersToolViewController))
        other->setToolButtonsEnabled(false);
    refreshOverlayToolState();
}

void MenuBarViewController::rulersMagnetValueChanged(double value) {
    if (auto* view = overlayView()) view->rulerMagnetValue = value;
    settingsDidChangeInDefaults();
}

void MenuBarViewController::perspectiveMagnetValueChanged(double value) {
    if (auto* view = overlayView()) view->perspectiveMagnetValue = value;
    settingsDidChangeInDefaults();
}

// The popover's working set itself: its later edits reach the tool without another call.
void MenuBarViewController::preciseAnglesChanged(const AngleList& angles) {
    markPresetActive(false);
    preciseAnglesShown(angles);
}

// Opening the perspective popover shows the stored set again: the tool takes the popover's set,
// the active preset stays (a look at a popover is no edit).
void MenuBarViewController::preciseAnglesShown(const AngleList& angles) {
    // This copies the list, but its entries are pointers, so popover and tool share the same
    // angles. Presets differ: restorePerspective copies each angle.
    if (auto* tools = guideTools()) tools->preciseAngles.angles = angles;
    redrawOverlay();
    settingsDidChangeInDefaults();
}

// ---- vanishing points ----------------------------------------------------------------------------

namespace {

// A dragged point is Calculating and becomes Locked with the last, non-dragging report. A point
// that does not exist is ignored and not created.
void placePoint(const std::shared_ptr<RulerPoint>& point, Point to, bool dragging) {
    if (!point) return;
    point->position = to;
    point->state = dragging ? State::Calculating : State::Locked;
    point->updateAppearance();
}

void highlightPoint(const std::shared_ptr<RulerPoint>& point, IS interaction, AS activation) {
    if (!point) return;
    // Activation is tested first, so for an enabled point the pointer makes no difference;
    // hovering counts only while it is not enabled.
    point->state = activation == AS::Enabled    ? State::RepositionHover
                   : interaction == IS::Hover ? State::RepositionDrag
                                              : State::Locked;
    point->updateAppearance();
}

}  // namespace

// Moves the point, derives its edge handle, saves and redraws, in that order, at every step of a
// drag. Without tools, controller or appDelegate the move is dropped whole, so a point is not
// moved without being saved.
void MenuBarViewController::onePointVanishingPointMoved(Point to, bool dragging) {
    auto* tools = guideTools();
    if (!tools || !overlayViewController || !appDelegate) return;
    auto& g = tools->vanishingPoints;
    placePoint(g.onePointVanishingPoint, to, dragging);
    // Worked out from the new position, so it has to follow placePoint.
    VanishingPointState::updateOffscreenHandle(g.onePointVanishingPoint, g.onePointEdgeHandle,
                                               overlay_bridge::activeScreenRectInView(*overlayViewController));
    g.saveOnePointPerspective(defaults(), appDelegate->coordinator.settings);
    redrawOverlay();
}

void MenuBarViewController::twoPointVanishingPointMoved(Point to, int index, bool dragging) {
    auto* tools = guideTools();
    // The index is checked while still signed: -1 cast to std::size_t would be a huge index into
    // the array.
    if (!tools || !overlayViewController || !appDelegate || index < 0 || index > 1) return;
    auto& g = tools->vanishingPoints;
    placePoint(g.twoPointVanishingPoints[static_cast<std::size_t>(index)], to, dragging);
    // Moving either point recomputes the handles of the pair, so no index is passed.
    g.updateTwoPointEdgeHandles(overlay_bridge::activeScreenRectInView(*overlayViewController));
    g.saveTwoPointPerspective(defaults(), appDelegate->coordinator.settings);
    redrawOverlay();
}

void MenuBarViewController::threePointVanishingPointMoved(Point to, int index, bool dragging) {
    auto* tools = guideTools();
    // Here 0, 1 and 2 are valid; other indexes leave points, handles and stored data as they were.
    if (!tools || !overlayViewController || !appDelegate || index < 0 || index > 2) return;
    auto& g = tools->vanishingPoints;
    placePoint(g.threePointVanishingPoints[static_cast<std::size_t>(index)], to, dragging);
    g.updateThreePointEdgeHandles(overlay_bridge::activeScreenRectInView(*overlayViewController));
    g.saveThreePointPerspective(defaults(), appDelegate->coordinator.settings);
    redrawOverlay();
}

// Highlighting changes the look only. Unlike the move methods, these three save nothing and leave
// the active preset marked.
void MenuBarViewController::onePointVanishingPointHighlighted(IS interaction, AS activation) {
    if (auto* tools = guideTools()) highlightPoint(tools->vanishingPoints.onePointVanishingPoint, interaction, activation);
    redrawOverlay();
}

void MenuBarViewController::twoPointVanishingPointHighlighted(IS interaction, AS activation, int index) {
    auto* tools = guideTools();
    if (!tools || index < 0 || index > 1) return;
    highlightPoint(tools->vanishingPoints.twoPointVanishingPoints[static_cast<std::size_t>(index)], interaction,
                   activation);
    redrawOverlay();
}

void MenuBarViewController::threePointVanishingPointHighlighted(IS interaction, AS activation, int index) {
    auto* tools = guideTools();
    if (!tools || index < 0 || index > 2) return;
    highlightPoint(tools->vanishingPoints.threePointVanishingPoints[static_cast<std::size_t>(index)], interaction,
                   activation);
    redrawOverlay();
}

// ---- the pressure curve --------------------------------------------------------------------------

void MenuBarViewController::pressureMapTypeSelected(PressureMapTransferType type, AS state) {
    const auto before = barState();
    markPresetActive(false);
    if (overlayViewController) {
        overlayViewController->setPressureMapType(type);
        overlayViewController->pressureMapEnabled = state == AS::Enabled;
    }
    pressureMap->pressureType = type;
    pressureMap->updateImageSet();
    pressureMap->activationState = state;
    pressureMap->updateImage();
    // Stored directly, so the toggle key is written even when only the type changed.
    defaults().setInteger("pressureMapToggle", state == AS::Enabled ? 1 : 0);
    commitBarEdit(before);
}

// A curve drag reports every step: only that curve's keys are written, then the store loads them.
void MenuBarViewController::linearMapDidChange(const BreakpointList& points) {
    markPresetActive(false);
    // Without a controller there is no curve to keep, so nothing is written; the preset has lost
    // its active mark by then all the same.
    if (!overlayViewController) return;
    overlayViewController->setLinearMapBreakPoints(points);
    // The value is read back from the controller and not taken from the argument, so the defaults
    // hold the curve as the controller keeps it.
    defaults().set("linearMapBreakPoints", archiveSetting(overlayViewController->linearMapBreakPoints()));
    settingsDidChangeInDefaults();
}

// Points and handles describe one curve: both are set and both keys written before the settings
// are told, so a new set of points is not loaded with old handles.
void MenuBarViewController::bezierMapDidChange(const BreakpointList& points, const HandleList& handles) {
    markPresetActive(false);
    if (!overlayViewController) return;
    overlayViewController->setBezierMapBreakPoints(points);
    overlayViewController->setBezierMapHandles(handles);
    defaults().set("bezierMapBreakPoints", archiveSetting(overlayViewController->bezierMapBreakPoints()));
    defaults().set("bezierMapHandles", archiveSetting(overlayViewController->bezierMapHandles()));
    settingsDidChangeInDefaults();
}

void MenuBarViewController::graphMapDidChange(const std::vector<double>& values) {
    markPresetActive(false);
    if (!overlayViewController) return;
    overlayViewController->setGraphMapValues(values);
    defaults().set("graphMapValues", archiveSetting(overlayViewController->graphMapValues()));
    settingsDidChangeInDefaults();
}

// ---- restoring from a legacy preset -------------------------------------------------------------

void MenuBarViewController::restoreRulers(const Preset& preset) {
    auto* tools = guideTools();
    auto* view = overlayView();
    if (!tools || !view) return;
    tools->currentRulersToolType = sanitizedRulersToolType(preset.rulersToolType.value_or(0));
    // The tools take copies of the preset's points: moving a ruler afterwards leaves the preset
    // as it was chosen.
    tools->oneLockRuler.clear();
    if (preset.oneLockRulerPoint) {
        auto anchor = preset.oneLockRulerPoint->copy();
        // The copy may have been taken while the point was being dragged or highlighted; a
        // restored anchor starts locked.
        anchor->state = State::Locked;
        anchor->updateAppearance();
        tools->oneLockRuler.anchor = std::move(anchor);
    }
    tools->twoLockRuler.clear();
    if (preset.twoLockRulerPoints) tools->twoLockRuler.restore(*view, copiedPoints(*preset.twoLockRulerPoints));
    // There is no clear() for this one: a preset without a bendy ruler passes an empty list
    // instead.
    tools->bendyRuler.restoreLegacyCurveRuler(*view, copiedPoints(preset.bendyRulerPoints.value_or(RulerPointList{})));
    tools->circularRuler.clear();
    if (preset.circularRulerPoints) tools->circularRuler.restore(*view, copiedPoints(*preset.circularRulerPoints));
    applyRulersDisplayState();
    // Comes last, with tool type, rulers and display state in place. When on, it parks the
    // position stages, which applyPreset has set from the preset by then.
    setRulersEnabled(rulers->isOn());
}

// The counterpart of restoreRulers, and it likewise expects the perspective button to be set
// beforehand. With neither tools nor controller there is nothing to restore.
void MenuBarViewController::restorePerspective(const Preset& preset) {
    auto* tools = guideTools();
    if (!tools || !overlayViewController) return;
    tools->currentPerspectiveToolType = static_cast<PerspectiveToolType>(preset.perspectiveToolType.value_or(0));
    tools->preciseAngles.reset(*overlayView());
    // An unset list leaves the angles as reset() made them, while a stored empty list replaces
    // them with none. Empty entries keep their place here, though capturePreset drops them.
    if (preset.perspectivePreciseAnglesData) {
        AngleList angles;
        for (const auto& a : *preset.perspectivePreciseAnglesData)
            angles.push_back(a ? a->copy() : nullptr);
        tools->preciseAngles.angles = std::move(angles);
    }
    // Copies, as for the rulers: moving a vanishing point leaves the preset as it was.
    auto& g = tools->vanishingPoints;
    const Rect screen = overlay_bridge::activeScreenRectInView(*overlayViewController);
    // Cleared first, so a preset without this data leaves no point behind. In applyPreset the
    // barState() call that follows then creates default points, as long as a view exists. The pair
    // and the triple below work the same way.
    g.onePointVanishingPoint = nullptr;
    if (preset.perspectiveOnePointData)
        g.restoreOnePointPerspective(copiedPoints(*preset.perspectiveOnePointData), screen);
    g.twoPointVanishingPoints = {};
    if (preset.perspectiveTwoPointData)
        g.restoreTwoPointPerspective(copiedPoints(*preset.perspectiveTwoPointData), screen);
    g.threePointVanishingPoints = {};
    if (preset.perspectiveThreePointData)
        g.restoreThreePointPerspective(copiedPoints(*preset.perspectiveThreePointData), screen);
    applyPerspectiveDisplayState();
    // Enabling perspective switches the rulers off, so this has to run after restoreRulers for
    // perspective to win when a preset has both on.
    setPerspectiveEnabled(perspective->isOn());
}

// Restores the linear, bezier and graph curves whichever type is in use, so switching the type
// later shows the preset's other curves and not those of an earlier one.
void MenuBarViewController::restorePressureMap(const Preset& preset) {
    if (!overlayViewController) return;
    auto& c = *overlayViewController;
    // The controller derives the left and right point and the slope from the first two points.
    c.setLinearMapBreakPoints(preset.linearMapBreakPoints);
    c.setBezierMapBreakPoints(preset.bezierMapBreakPoints);
    c.setBezierMapHandles(preset.bezierMapHandles);
    c.setGraphMapValues(preset.graphMapValues);
    // The same mapping as curveKind in MenuBarPresets.cpp, which is local to that file: values
    // other than 1 and 2 mean Linear. The two must stay in step, since applyPreset uses both.
    const auto type = preset.pressureMapType == 2   ? PressureMapTransferType::Graph
                      : preset.pressureMapType == 1 ? PressureMapTransferType::Bezier
                                                    : PressureMapTransferType::Linear;
    c.setPressureMapType(type);
    // applyPreset relies on this for the button's curve type and does not set it itself.
    pressureMap->pressureType = type;
    pressureMap->updateImageSet();
}

}  // namespace nw
