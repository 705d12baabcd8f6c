// Applying a legacy preset to the bar and the overlay, writing the bar's state under the settings'
// keys, and capturing it as a new legacy preset.
#include <algorithm>
#include <string>

#include "app/AppDelegate.h"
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

AS toggleState(std::int64_t toggle) { return toggle == 1 ? AS::Enabled : AS::Disabled; }
std::int64_t toggleOf(const MenuButton& button) { return button.isOn() ? 1 : 0; }

// The values of one smoothing stage in a preset, in the order of the bar's stages.
struct StageValues {
    std::int64_t toggle;
    double slider;
};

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

PressureMapTransferType curveKind(std::int64_t raw) {
    if (raw == 2) return PressureMapTransferType::Graph;
    if (raw == 1) return PressureMapTransferType::Bezier;
    return PressureMapTransferType::Linear;
}

// The eight slider keys and the eleven toggle keys, in writing order.
constexpr const char* kSliderKeys[] = {"positionPullSlider",    "positionStringSlider",  "positionGravitySlider",
                                       "positionAverageSlider", "pressureBufferSlider",  "pressureAverageSlider",
                                       "rotationSmoothSlider",  "tiltSmoothSlider"};
constexpr const char* kToggleKeys[] = {"positionPullToggle",    "positionStringToggle",  "positionGravityToggle",
                                       "positionAverageToggle", "pressureBufferToggle",  "pressureAverageToggle",
                                       "rotationSmoothToggle",  "tiltSmoothToggle"};

}  // namespace

RulersToolType MenuBarViewController::sanitizedRulersToolType(std::int64_t raw) {
    if (raw >= 0 && raw <= 5) return static_cast<RulersToolType>(raw);
    const std::int64_t chosen = std::clamp<std::int64_t>(raw, 0, 4);
    platform::Log::error("Unexpected rulers tool type raw value " + std::to_string(raw) + ". Using " +
                         std::to_string(chosen) + " instead.");
    return static_cast<RulersToolType>(chosen);
}

void MenuBarViewController::applyPreset(const Preset& stored, bool fromStoredSettings) {
    const auto checked = checkedLegacyPreset(stored);
    const Preset& preset = *checked;
    auto* view = overlayView();
    auto* tools = guideTools();

    const auto values = stageValues(preset);
    const auto all = stages();
    for (std::size_t i = 0; i < all.size(); ++i) {
        MenuButton& button = *all[i].button;
        button.activationState = toggleState(values[i].toggle);
        button.updateImage();
        runButtonFunction(button);
        if (auto* slider = all[i].slider) {
            slider->setDoubleValue(values[i].slider);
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
    restorePerspective(preset);

    saveBarState();

    if (auto c = controllerOnScreen(pressureMapViewController)) c->loadStateFromDefaults();
    if (auto c = controllerOnScreen(rulersToolViewController)) c->loadStateFromDefaults();
    if (auto c = controllerOnScreen(perspectiveToolViewController)) c->loadStateFromDefaults();

    defaults().setInteger("perspectiveRayAmount", preset.perspectiveRayAmount);
    markPresetActive(!fromStoredSettings);
    settingsDidChangeInDefaults();
}

void MenuBarViewController::saveBarState() {
    auto& d = defaults();
    const auto all = stages();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].slider) d.setDouble(kSliderKeys[i], all[i].slider->doubleValue());
    for (std::size_t i = 0; i < all.size(); ++i) d.setInteger(kToggleKeys[i], toggleOf(*all[i].button));
    d.setInteger("pressureMapToggle", toggleOf(*pressureMap));
    d.setInteger("rulersToggle", toggleOf(*rulers));
    d.setInteger("perspectiveToggle", toggleOf(*perspective));
    if (!overlayViewController) return;
    auto& controller = *overlayViewController;
    d.set("linearMapBreakPoints", archiveSetting(controller.linearMapBreakPoints()));
    d.set("bezierMapBreakPoints", archiveSetting(controller.bezierMapBreakPoints()));
    d.set("graphMapValues", archiveSetting(controller.graphMapValues()));
    d.set("bezierMapHandles", archiveSetting(controller.bezierMapHandles()));
    d.setInteger("pressureMapType", static_cast<int>(controller.pressureMapType()));

    auto* tools = guideTools();
    auto* view = overlayView();
    if (!tools || !view) return;
    auto setOrRemove = [&](const char* key, const std::optional<RulerPointList>& points) {
        if (points) d.set(key, archiveSetting(*points));
        else d.removeObjectForKey(key);
    };
    d.setInteger("rulersToolType", static_cast<int>(tools->currentRulersToolType));
    if (tools->oneLockRuler.anchor) d.set("oneLockRulerPoint", archiveSetting(tools->oneLockRuler.anchor));
    else d.removeObjectForKey("oneLockRulerPoint");
    const auto& ends = tools->twoLockRuler.ends;
    setOrRemove("twoLockRulerPoints", ends[0] && ends[1] ? std::optional<RulerPointList>(RulerPointList{
                                                               ends[0], ends[1], std::make_shared<RulerPoint>()})
                                                         : std::nullopt);
    setOrRemove("bendyRulerPoints", tools->bendyRuler.legacyCurveRulerPoints());
    setOrRemove("circularRulerPoints", tools->circularRuler.points());
    d.setDouble("rulersMagnetSlider", view->rulerMagnetValue);
    d.setDouble("perspectiveMagnetSlider", view->perspectiveMagnetValue);
    d.setInteger("perspectiveToolType", static_cast<int>(tools->currentPerspectiveToolType));
    d.set("perspectivePreciseAnglesData", archiveSetting(tools->preciseAngles.angles));
    // Missing vanishing points are created around the active screen's centre (and shown).
    auto& g = tools->vanishingPoints;
    const auto screen = overlay_bridge::activeScreenRectInView(controller);
    d.set("perspectiveOnePointData",
          archiveSetting(g.onePointVanishingPoint ? RulerPointList{g.onePointVanishingPoint}
                                                  : g.defaultOnePointPerspective(screen)));
    const auto& two = g.twoPointVanishingPoints;
    d.set("perspectiveTwoPointData",
          archiveSetting(two[0] && two[1] ? RulerPointList{two[0], two[1]} : g.defaultTwoPointPerspective(screen)));
    const auto three = g.threePointPerspectivePoints();
    d.set("perspectiveThreePointData", archiveSetting(three ? *three : g.defaultThreePointPerspective(screen)));
}

std::shared_ptr<Preset> MenuBarViewController::capturePreset() {
    auto* view = overlayView();
    auto* tools = guideTools();
    auto slider = [&](MenufunctionalityType type) {
        auto* s = sliderFor(type);
        return s ? s->doubleValue() : 0.5;
    };
    std::shared_ptr<RulerPoint> oneLock;
    std::optional<RulerPointList> bendy, circular, one, two, three, twoLock;
    std::optional<AngleList> angles;
    if (tools) {
        oneLock = tools->oneLockRuler.anchor;
        bendy = tools->bendyRuler.legacyCurveRulerPoints();
        circular = tools->circularRuler.points();
        auto& g = tools->vanishingPoints;
        if (g.onePointVanishingPoint) one = RulerPointList{g.onePointVanishingPoint};
        if (g.twoPointVanishingPoints[0] && g.twoPointVanishingPoints[1])
            two = RulerPointList{g.twoPointVanishingPoints[0], g.twoPointVanishingPoints[1]};
        three = g.threePointPerspectivePoints();
        AngleList copies;
        for (const auto& a : tools->preciseAngles.angles)
            if (a) copies.push_back(a->copy());
        angles = std::move(copies);
        const auto& ends = tools->twoLockRuler.ends;
        if (ends[0] && ends[1]) twoLock = RulerPointList{ends[0], ends[1], std::make_shared<RulerPoint>()};
    }
    std::int64_t rays = 0;
    if (defaults().contains("perspectiveRayAmount")) {
        rays = defaults().integerForKey("perspectiveRayAmount");
        if (rays == 1) rays = 16;
    }
    auto& c = *overlayViewController;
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

void MenuBarViewController::createPreset(const std::string& title) {
    PresetManager(&defaults()).appendLegacyPreset(
        std::make_shared<PresetData>(title, platform::Uuid::random(), capturePreset()));
}

void MenuBarViewController::presetSelected(const Preset& preset) { applyPreset(preset, false); }

void MenuBarViewController::newPresetRequested(const std::string& title) { createPreset(title); }

}  // namespace nw
