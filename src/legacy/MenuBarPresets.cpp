// Applying a legacy preset to the bar and the overlay, writing the bar's state under the settings'
// keys, and capturing it as a new legacy preset.
#include <algorithm>
#include <string>
#include <string_view>

#include "app/ApplicationHost.h"
#include "app/PresetDocumentReports.h"
#include "app/OverlayBridge.h"
#include "app/OverlayViewController.h"
#include "legacy/LegacyPresetCheck.h"
#include "legacy/MenuBarViewController.h"
#include "legacy/MenuContainerView.h"
#include "overlay/GuideTools.h"
#include "overlay/OverlayView.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/Uuid.h"
#include "presets/PresetData.h"
#include "presets/PresetManager.h"
#include "presets/Preset.h"
#include "settings/SettingsArchiving.h"

namespace nw {

using AS = MenuButton::ActivationState;

namespace {

// The curves and the precise angles: not stored means "none chosen" to the settings store (and to
// a preset applied in the panel), which the bar shows as the default curves and angles.
constexpr std::string_view kNoneWhenAbsentKeys[] = {"linearMapBreakPoints", "bezierMapBreakPoints", "graphMapValues",
                                                    "bezierMapHandles", "perspectivePreciseAnglesData"};

// Writes the state's keys that the defaults do not hold yet (but those whose absence says
// something); true when it wrote one.
bool writeAbsentBarKeys(platform::UserDefaults& d, const MenuBarViewController::BarState& state) {
    bool wrote = false;
    for (const auto& [key, value] : state) {
        // An empty value means "no such key" in a BarState, so there is nothing to add for it; a
        // key already stored keeps its exact bytes.
        if (!value || d.contains(key)) continue;
        if (std::find(std::begin(kNoneWhenAbsentKeys), std::end(kNoneWhenAbsentKeys), key) != std::end(kNoneWhenAbsentKeys))
            continue;
        d.set(key, *value);
        // The result lets applyPreset skip settingsDidChangeInDefaults when nothing was added.
        wrote = true;
    }
    return wrote;
}

// Only 1 counts as on: 0, 2 or a negative number from a stored preset all give Disabled.
AS toggleState(std::int64_t toggle) { return toggle == 1 ? AS::Enabled : AS::Disabled; }
std::int64_t toggleOf(const MenuButton& button) { return button.isOn() ? 1 : 0; }

// The values of one smoothing stage in a preset, in the order of the bar's stages.
struct StageValues {
    std::int64_t toggle;
    double slider;
};

// The rows must stand in the order of stages(), because applyPreset and refreshControls pair the
// two by index. A row out of place would give one stage another's toggle and slider without an
// error.
std::array<StageValues, 8> stageValues(const Preset& p) {
    return {{{p.positionPullToggle, p.positionPullSlider},
             {p.positionStringToggle, p.positionStringSlider},
             {p.positionGravityToggle, p.positionGravitySlider},
             {p.positionAverageToggle, p.positionAverageSlider},
             {p.pressureBufferToggle, p.pressureBufferSlider},
             {p.pressureAverageToggle, p.pressureAverageSlider},
             {p.rotationSmoothToggle, p.rotationSmoothSlider},
             {p.tiltSmoothToggle, p.tiltSmoothSlider}}};
}

// An unknown kind falls back to Linear: 1 gives Bezier, 2 gives Graph, 0 or 7 gives Linear.
// restorePressureMap in MenuBarSetters.cpp repeats this mapping, so a new kind has to be added in
// both places.
PressureMapTransferType curveKind(std::int64_t raw) {
    if (raw == 2) return PressureMapTransferType::Graph;
    if (raw == 1) return PressureMapTransferType::Bezier;
    return PressureMapTransferType::Linear;
}

// The eight slider keys and the eleven toggle keys, in writing order.
constexpr const char* kSliderKeys[] = {"positionPullSlider",    "positionStringSlider",  "positionGravitySlider",
                                       "positionAverageSlider", "pressureBufferSlider",  "pressureAverageSlider",
                                       "rotationSmoothSlider",  "tiltSmoothSlider"};
// Entry i belongs to stage i of stages(), as in kSliderKeys. The toggles of the pressure map,
// rulers and perspective are no stages; barState names their keys itself.
constexpr const char* kToggleKeys[] = {"positionPullToggle",    "positionStringToggle",  "positionGravityToggle",
                                       "positionAverageToggle", "pressureBufferToggle",  "pressureAverageToggle",
                                       "rotationSmoothToggle",  "tiltSmoothToggle"};

}  // namespace

// Values from 0 to 5 pass unchanged. Others are logged and clamped to 0 to 4: -3 becomes 0 and 9
// becomes 4.
RulersToolType MenuBarViewController::sanitizedRulersToolType(std::int64_t raw) {
    if (raw >= 0 && raw <= 5) return static_cast<RulersToolType>(raw);
    const std::int64_t chosen = std::clamp<std::int64_t>(raw, 0, 4);
    platform::Log::error("Unexpected rulers tool type raw value " + std::to_string(raw) + ". Using " +
                         std::to_string(chosen) + " instead.");
    return static_cast<RulersToolType>(chosen);
}

// Serves two cases. A preset the user chose is applied, stored whole and marked active. With
// fromStoredSettings the bar only shows what is stored already, adds keys that are absent and
// leaves no preset active. In both, the stages come first, then the curve, rulers and perspective,
// and the defaults are written once the overlay holds the new state.
void MenuBarViewController::applyPreset(const Preset& stored, bool fromStoredSettings) {
    // preset refers into checked, so checked has to live until the end of the method.
    const auto checked = checkedLegacyPreset(stored);
    const Preset& preset = *checked;
    auto* view = overlayView();
    auto* tools = guideTools();

    const auto values = stageValues(preset);
    const auto all = stages();
    // The stages go before the guide tools for two reasons: applying the pull slider ends in
    // resetSpring, which sets the display state to None, and a guide tool that is on parks the
    // stages it finds on.
    for (std::size_t i = 0; i < all.size(); ++i) {
        MenuButton& button = *all[i].button;
        button.activationState = toggleState(values[i].toggle);
        button.updateImage();
        runButtonFunction(button);
        if (auto* slider = all[i].slider) {
            slider->setDoubleValue(values[i].slider);
            // Passing false treats the value as released: the pull stage lowers the overlay window
            // and hides its mark instead of previewing the circle.
            applySliderValue(*slider, false);
        }
    }

    pressureMap->activationState = toggleState(preset.pressureMapToggle);
    pressureMap->updateImage();
    if (overlayViewController) {
        overlayViewController->pressureMapEnabled = preset.pressureMapToggle == 1;
        overlayViewController->setPressureMapType(curveKind(preset.pressureMapType));
    }
    restorePressureMap(preset);

    // Set before restoreRulers, which asks rulers->isOn() to decide whether the tool is enabled.
    rulers->activationState = toggleState(preset.rulersToggle);
    rulers->toolType = sanitizedRulersToolType(preset.rulersToolType.value_or(0));
    rulers->updateImageSet();
    rulers->updateImage();
    if (tools) tools->currentRulersEnabled = preset.rulersToggle == 1;
    if (view) view->rulerMagnetValue = preset.rulersMagnetSlider;
    restoreRulers(preset);

    perspective->activationState = toggleState(preset.perspectiveToggle.value_or(0));
    perspective->perspectiveType = static_cast<PerspectiveToolType>(preset.perspectiveToolType.value_or(0));
    perspective->updateImageSet();
    perspective->updateImage();
    if (tools) tools->currentPerspectiveEnabled = preset.perspectiveToggle.value_or(0) == 1;
    if (view) view->perspectiveMagnetValue = preset.perspectiveMagnetValue.value_or(1.0);
    // Enabling one guide family switches the other off, and this call comes last. A preset with
    // both toggles at 1 therefore ends with perspective on and rulers off, provided the guide
    // tools exist.
    restorePerspective(preset);

    // Coming on screen the bar shows the stored settings: writing them back would store nothing
    // new, yet the curves and angles come back from the older record in other bytes, and the
    // preset applied in the panel would look changed after every start. Only the bar's keys that
    // are not stored yet are written (its popovers read them).
    bool wroteAbsentKeys = false;
    if (fromStoredSettings) wroteAbsentKeys = writeAbsentBarKeys(defaults(), barState());
    else saveBarState();

    // The open popovers read the defaults, so they reload only after the keys above are written;
    // earlier they would show the previous preset.
    if (auto c = controllerOnScreen(pressureMapViewController)) c->loadStateFromDefaults();
    if (auto c = controllerOnScreen(rulersToolViewController)) c->loadStateFromDefaults();
    if (auto c = controllerOnScreen(perspectiveToolViewController)) c->loadStateFromDefaults();

    if (fromStoredSettings) {
        // The ray amount is not part of barState, so the rule of writing only absent keys is
        // repeated for it here.
        if (!defaults().contains("perspectiveRayAmount")) {
            defaults().setInteger("perspectiveRayAmount", preset.perspectiveRayAmount);
            wroteAbsentKeys = true;
        }
        markPresetActive(false);
        if (wroteAbsentKeys) settingsDidChangeInDefaults();
        return;
    }
    defaults().setInteger("perspectiveRayAmount", preset.perspectiveRayAmount);
    markPresetActive(true);
    // Comes after the last write, so that the settings are loaded from a complete set of keys.
    settingsDidChangeInDefaults();
}

// Collects the bar's and overlay's live state as a list of key and value, where an empty value
// means the key is to be removed. This is no pure read: asking for missing vanishing points
// creates them, even when a caller only wants a picture of the state before an edit.
MenuBarViewController::BarState MenuBarViewController::barState() {
    BarState state;
    auto put = [&state](const char* key, std::optional<platform::PropertyList> value) {
        state.emplace_back(key, std::move(value));
    };
    auto integer = [](std::int64_t v) { return platform::PropertyList(v); };
    const auto all = stages();
    // A stage without a slider adds no slider key, so positions in the list do not match stage
    // numbers.
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].slider) put(kSliderKeys[i], platform::PropertyList(all[i].slider->doubleValue()));
    for (std::size_t i = 0; i < all.size(); ++i) put(kToggleKeys[i], integer(toggleOf(*all[i].button)));
    put("pressureMapToggle", integer(toggleOf(*pressureMap)));
    put("rulersToggle", integer(toggleOf(*rulers)));
    put("perspectiveToggle", integer(toggleOf(*perspective)));
    // Without an overlay the list ends here, and below it ends early without tools or view. Keys
    // left off the list are neither written nor removed.
    if (!overlayViewController) return state;
    auto& controller = *overlayViewController;
    put("linearMapBreakPoints", archiveSetting(controller.linearMapBreakPoints()));
    put("bezierMapBreakPoints", archiveSetting(controller.bezierMapBreakPoints()));
    put("graphMapValues", archiveSetting(controller.graphMapValues()));
    put("bezierMapHandles", archiveSetting(controller.bezierMapHandles()));
    put("pressureMapType", integer(static_cast<int>(controller.pressureMapType())));

    auto* tools = guideTools();
    auto* view = overlayView();
    if (!tools || !view) return state;
    auto archivedOrNone = [](const std::optional<RulerPointList>& points) -> std::optional<platform::PropertyList> {
        if (points) return archiveSetting(*points);
        return std::nullopt;
    };
    put("rulersToolType", integer(static_cast<int>(tools->currentRulersToolType)));
    put("oneLockRulerPoint", tools->oneLockRuler.anchor
                                 ? std::optional<platform::PropertyList>(archiveSetting(tools->oneLockRuler.anchor))
                                 : std::nullopt);
    const auto& ends = tools->twoLockRuler.ends;
    // Both ends are needed; a single one is stored as no ruler at all. The stored list has three
    // entries, the third a newly made point.
    put("twoLockRulerPoints", archivedOrNone(ends[0] && ends[1] ? std::optional<RulerPointList>(RulerPointList{
                                                                      ends[0], ends[1], std::make_shared<RulerPoint>()})
                                                                : std::nullopt));
    put("bendyRulerPoints", archivedOrNone(tools->bendyRuler.legacyCurveRulerPoints()));
    put("circularRulerPoints", archivedOrNone(tools->circularRuler.points()));
    put("rulersMagnetSlider", platform::PropertyList(view->rulerMagnetValue));
    put("perspectiveMagnetSlider", platform::PropertyList(view->perspectiveMagnetValue));
    put("perspectiveToolType", integer(static_cast<int>(tools->currentPerspectiveToolType)));
    put("perspectivePreciseAnglesData", archiveSetting(tools->preciseAngles.angles));
    // Missing vanishing points are created around the active screen's centre (and shown).
    auto& g = tools->vanishingPoints;
    const auto screen = overlay_bridge::activeScreenRectInView(controller);
    put("perspectiveOnePointData", archiveSetting(g.onePointVanishingPoint ? RulerPointList{g.onePointVanishingPoint}
                                                                           : g.defaultOnePointPerspective(screen)));
    const auto& two = g.twoPointVanishingPoints;
    // One point alone counts as missing, and the default pair is used in its place.
    put("perspectiveTwoPointData",
        archiveSetting(two[0] && two[1] ? RulerPointList{two[0], two[1]} : g.defaultTwoPointPerspective(screen)));
    const auto three = g.threePointPerspectivePoints();
    put("perspectiveThreePointData", archiveSetting(three ? *three : g.defaultThreePointPerspective(screen)));
    return state;
}

namespace {

// Writes the state's keys, all of them or those whose value differs from `before` (and `always`).
void writeBarKeys(platform::UserDefaults& d, const MenuBarViewController::BarState& state,
                  const MenuBarViewController::BarState* before, std::string_view always = {}) {
    // Compares the lists position by position and checks the key as well. If `before` is shorter
    // or shifted, because the overlay came or went in between, the keys do not match and the value
    // is written.
    for (std::size_t i = 0; i < state.size(); ++i) {
        const auto& [key, value] = state[i];
        if (before && i < before->size() && std::string_view((*before)[i].first) == key &&
            (*before)[i].second == value && always != key)
            continue;
        // Removing the key, instead of leaving it, keeps an old ruler from coming back after it
        // was cleared.
        if (value) d.set(key, *value);
        else d.removeObjectForKey(key);
    }
}

}  // namespace

void MenuBarViewController::saveBarState() { writeBarKeys(defaults(), barState(), nullptr); }

// `before` has to come from barState() ahead of the edit, as only keys that differ from it are
// written. Untouched curves thus keep their stored bytes. The toggle of switchedButton is written
// even if it equals the earlier value.
void MenuBarViewController::commitBarEdit(const BarState& before, const MenuButton* switchedButton) {
    std::string_view always;
    const auto all = stages();
    // The view points into the constant key table, so it stays valid for the call below.
    for (std::size_t i = 0; i < all.size(); ++i)
        if (switchedButton && all[i].button == switchedButton) always = kToggleKeys[i];
    writeBarKeys(defaults(), barState(), &before, always);
    settingsDidChangeInDefaults();
}

// Writes the one key of this slider, not the whole bar state. A slider that belongs to no stage
// writes nothing, but the settings are still told of a change.
void MenuBarViewController::commitSliderValue(MenuSlider& slider) {
    const auto all = stages();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].slider == &slider) defaults().setDouble(kSliderKeys[i], slider.doubleValue());
    settingsDidChangeInDefaults();
}

// Makes the buttons and sliders show a preset and does no more: unlike applyPreset it writes no
// defaults and passes no stage or curve values to the overlay.
void MenuBarViewController::refreshControls(const Preset& stored) {
    const auto checked = checkedLegacyPreset(stored);
    const Preset& preset = *checked;
    const auto values = stageValues(preset);
    const auto all = stages();
    for (std::size_t i = 0; i < all.size(); ++i) {
        MenuButton& button = *all[i].button;
        button.activationState = toggleState(values[i].toggle);
        button.updateImage();
        if (auto* slider = all[i].slider) {
            slider->setDoubleValue(values[i].slider);
            sliderFollows(slider, button.activationState);
        }
    }
    pressureMap->activationState = toggleState(preset.pressureMapToggle);
    // Set by hand here; in applyPreset the button gets its curve type from restorePressureMap.
    pressureMap->pressureType = curveKind(preset.pressureMapType);
    pressureMap->updateImageSet();
    pressureMap->updateImage();
    rulers->activationState = toggleState(preset.rulersToggle);
    rulers->toolType = sanitizedRulersToolType(preset.rulersToolType.value_or(0));
    rulers->updateImageSet();
    rulers->updateImage();
    perspective->activationState = toggleState(preset.perspectiveToggle.value_or(0));
    perspective->perspectiveType = static_cast<PerspectiveToolType>(preset.perspectiveToolType.value_or(0));
    perspective->updateImageSet();
    perspective->updateImage();
    // The guide tool that parked the position stages went off elsewhere: nothing comes back.
    if ((parkedBy_ == GuideFamily::rulers && !rulers->isOn()) ||
        (parkedBy_ == GuideFamily::perspective && !perspective->isOn())) {
        // If the list stayed, a later setGuideToolEnabled with off for that family would press
        // those stages on again.
        parkedBy_.reset();
        nonRulerActivePositionModes.reset();
    }
}

// Builds the preset from the live controls and tools, not from the stored keys; only the ray
// amount is read from the defaults. Missing vanishing points stay missing here, while barState
// would create them.
std::shared_ptr<Preset> MenuBarViewController::capturePreset() {
    auto* view = overlayView();
    auto* tools = guideTools();
    auto slider = [&](MenufunctionalityType type) {
        auto* s = sliderFor(type);
        // A stage without a slider is stored with the middle value 0.5.
        return s ? s->doubleValue() : 0.5;
    };
    std::shared_ptr<RulerPoint> oneLock;
    std::optional<RulerPointList> bendy, circular, one, two, three, twoLock;
    std::optional<AngleList> angles;
    // The preset keeps copies of the tools' points and angles: the live ones go on moving.
    const auto copied = [](std::optional<RulerPointList> points) {
        return points ? std::optional<RulerPointList>(copiedPoints(*points)) : std::nullopt;
    };
    // Without tools the points and angles all stay unset. With tools but no angles, angles is an
    // empty list, which restorePerspective treats differently from an unset one.
    if (tools) {
        if (tools->oneLockRuler.anchor) oneLock = tools->oneLockRuler.anchor->copy();
        bendy = copied(tools->bendyRuler.legacyCurveRulerPoints());
        circular = copied(tools->circularRuler.points());
        auto& g = tools->vanishingPoints;
        if (g.onePointVanishingPoint) one = RulerPointList{g.onePointVanishingPoint->copy()};
        if (g.twoPointVanishingPoints[0] && g.twoPointVanishingPoints[1])
            two = RulerPointList{g.twoPointVanishingPoints[0]->copy(), g.twoPointVanishingPoints[1]->copy()};
        three = copied(g.threePointPerspectivePoints());
        AngleList copies;
        // Empty entries are dropped: three entries with one empty give two copies.
        for (const auto& a : tools->preciseAngles.angles)
            if (a) copies.push_back(a->copy());
        angles = std::move(copies);
        const auto& ends = tools->twoLockRuler.ends;
        if (ends[0] && ends[1])
            twoLock = RulerPointList{ends[0]->copy(), ends[1]->copy(), std::make_shared<RulerPoint>()};
    }
    std::int64_t rays = 0;
    // No stored amount gives 0, a stored 1 becomes 16, and other values pass as they are, so 8
    // stays 8.
    if (defaults().contains("perspectiveRayAmount")) {
        rays = defaults().integerForKey("perspectiveRayAmount");
        if (rays == 1) rays = 16;
    }
    auto& c = *overlayViewController;
    // The arguments go by position and many neighbours share a type, so two swapped sliders or
    // toggles would still compile and be stored under each other's names. Keep the order in step
    // with the constructor when adding a value.
    auto preset = std::make_shared<Preset>(
        slider(MenufunctionalityType::PositionPull), slider(MenufunctionalityType::PositionString),
        slider(MenufunctionalityType::PositionGravity), slider(MenufunctionalityType::PositionAverage),
        slider(MenufunctionalityType::PressureBuffer), slider(MenufunctionalityType::PressureAverage),
        slider(MenufunctionalityType::RotationSmooth), slider(MenufunctionalityType::TiltSmooth),
        toggleOf(*positionPull), toggleOf(*positionString), toggleOf(*positionGravity), toggleOf(*positionAverage),
        toggleOf(*pressureBuffer), toggleOf(*pressureAverage), toggleOf(*rotationSmooth), toggleOf(*tiltSmooth),
        toggleOf(*pressureMap), toggleOf(*rulers), view ? view->rulerMagnetValue : 1.0,
        static_cast<int>(c.pressureMapType()), c.linearMapBreakPoints(), c.bezierMapBreakPoints(), c.bezierMapHandles(),
        c.graphMapValues(), oneLock, bendy, circular, one, two, three, rays, toggleOf(*perspective),
        tools ? static_cast<int>(tools->currentPerspectiveToolType) : 0, view ? view->perspectiveMagnetValue : 1.0,
        angles, twoLock, tools ? static_cast<int>(tools->currentRulersToolType) : 0);
    return preset;
}

// Adds the captured state as a new preset and returns whether it was added. The report on
// set-aside presets does not depend on that result, so it can appear after a success too; the
// reason in `why` is reported only on failure.
bool MenuBarViewController::createPreset(const std::string& title) {
    std::string why;
    std::optional<SetAsideReport> setAside;
    const bool added = PresetManager(&defaults()).appendLegacyPreset(
        std::make_shared<PresetData>(title, platform::Uuid::random(), capturePreset()), &why, &setAside);
    if (setAside) reportSetAsidePresets({*setAside});
    if (!added) reportPresetsNotAdded(why);
    return added;
}

// A choice by the user, hence false: all the bar's keys are stored and the preset is marked
// active.
void MenuBarViewController::presetSelected(const Preset& preset) { applyPreset(preset, false); }

bool MenuBarViewController::newPresetRequested(const std::string& title) { return createPreset(title); }

}  // namespace nw
